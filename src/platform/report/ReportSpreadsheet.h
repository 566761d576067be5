#pragma once
// The report's declared table (Report::sheet) as rows of typed cells, and the XLSX file device.
#include "platform/report/Report.h"

#include <QDate>
#include <functional>

struct ReportSheetCell {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDate date;

    // A cell of the column's type from the text the report shows; a text that is no value of that
    // type (the report's "-" for nothing) stays a text.
    static ReportSheetCell fromShown(const QString &shown, ReportSheetColumn::Type type);
};

// Walks the report's data the way its pages do (the group headers' and the rows' events run, the
// child report reads every row from the first under each main row) without laying out any page,
// and hands over one row of cells each time the sheet's band prints.
class ReportSheetRows {
public:
    using Sink = std::function<void(const std::vector<ReportSheetCell> &cells)>;
    explicit ReportSheetRows(Report &report) : m_report(report) {}
    // Returns the rows handed over.
    int run(const Sink &sink);

private:
    void runEvent(ReportBand &band, const ReportBand::Event &event);
    void openNode(const ReportBand &band);
    void emitRow(const Sink &sink);

    Report &m_report;
    std::vector<const ReportTextElement *> m_columns; // each column's element, found once
    std::vector<QString> m_open; // the outline nodes' texts by level
    int m_rows = 0;
};

// An XLSX file of the sheet: a header row (frozen, with an autofilter), one row per table row.
class ReportXlsxDevice {
public:
    explicit ReportXlsxDevice(QString fileName) : m_fileName(std::move(fileName)) {}
    // Returns the rows written; raises EInOutError when the file cannot be written, leaving an earlier
    // file of that name untouched. An existing file that is not a spreadsheet (XLSX) is refused.
    int print(Report &report);

private:
    QString m_fileName;
};
