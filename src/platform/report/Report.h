#pragma once
// A banded report as declared data: page set-up, data pipelines, bands with their elements and
// events, groups, child reports. Generation (ReportGenerator) reads this declaration; the devices
// (viewer, printer, PDF and XLSX files) take a report and paint the pages it produces; ReportOutput
// sends a report to the device it names. The report knows none of them.
#include "platform/report/DataPipeline.h"
#include "platform/report/PdfSignature.h"
#include "platform/report/ReportElements.h"

#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Report;
class ReportScreen;

// One generation of a report's pages at a time. The band events keep run state (the previous row's
// values, re-opened queries) and each dataset has one cursor, so two generations taking turns would
// mix their rows. The screen's page cache and every device (printer, PDF file, spreadsheet) hold this
// lock while they generate; asking for it while another generation holds it raises an error instead.
class ReportGenerationLock {
public:
    enum class Holder { None, Screen, Device };
    // A device tells the report first (Report::deviceGenerationStarting), so that a search through
    // the screen's pages stops before the device's generation begins.
    ReportGenerationLock(Report &report, Holder holder);
    ~ReportGenerationLock();
    ReportGenerationLock(const ReportGenerationLock &) = delete;
    ReportGenerationLock &operator=(const ReportGenerationLock &) = delete;

private:
    Report &m_report;
    Holder m_holder;
};

// A band that is a node of the report's outline: each time it prints for a row (not when it is
// reprinted at the top of a further page) the page records the node, so the outline grows with the
// pages. The text is formed from what the named elements show for that row.
struct ReportOutlineEntry {
    int level = -1;    // 0: the outermost; -1: no node
    QString text;      // "%1 %2": the elements' texts in order
    QStringList elements;
    bool enabled() const { return level >= 0; }
};

// The report's table as a spreadsheet: a row each time the band prints (over every row of the data,
// without laying out pages), its columns read from what the named elements show for that row or
// from the open outline nodes, each with its type.
struct ReportSheetColumn {
    // Code: a whole number that identifies (an order, a product): no group separator.
    enum class Type { Text, Integer, Code, Decimal3, Date };
    QString caption;
    QString element;       // a text element's name; empty: outlineLevel's node text (or a blank column)
    int outlineLevel = -1;
    Type type = Type::Text;
};

struct ReportSheet {
    const class ReportBand *band = nullptr;
    QString name = QStringLiteral("Relatório"); // the sheet's name and the document's subject
    QString author = QStringLiteral("ReportBuilder");
    std::vector<ReportSheetColumn> columns;
    bool enabled() const { return band && !columns.empty(); }
};

class ReportBand {
public:
    enum class Kind { PageHeader, PageFooter, Detail, GroupHeader, GroupFooter };
    using Event = std::function<void(ReportBand &)>;

    ReportBand(Kind kind, QString name, Report *root) : m_kind(kind), m_name(std::move(name)), m_root(root) {}
    ReportBand(const ReportBand &) = delete;
    ReportBand &operator=(const ReportBand &) = delete;

    Kind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    Report *report() const { return m_root; }

    int height() const { return m_height; } // micrometres
    void setHeight(int micrometres) { m_height = micrometres; }
    void setHeightMm(double mm) { m_height = ReportUnits::mm(mm); }
    // A fixed band keeps its height; otherwise it is a minimum and the band grows with its
    // content (wrapped texts, child reports).
    bool fixedHeight = false;
    bool visible = true;
    ReportOutlineEntry outline;

    Event beforePrint;
    Event afterPrint;

    // Adds an element at the end of the drawing order; the band owns it.
    template <class T, class... Args>
    T *add(Args &&...args)
    {
        auto element = std::make_unique<T>(std::forward<Args>(args)...);
        T *raw = element.get();
        adopt(std::move(element));
        return raw;
    }
    const std::vector<std::unique_ptr<ReportElement>> &elements() const { return m_elements; }
    ReportElement *findElement(const QString &name) const;
    ReportSubReport *subReport() const; // the first child report of the band, if any

private:
    void adopt(std::unique_ptr<ReportElement> element);

    Kind m_kind;
    QString m_name;
    Report *m_root;
    int m_height = 0;
    std::vector<std::unique_ptr<ReportElement>> m_elements;
};

class ReportGroup {
public:
    ReportGroup(QString name, DataPipeline *pipeline, QString breakField, Report *root);
    const QString &name() const { return m_name; }
    DataPipeline *pipeline() const { return m_pipeline; }
    const QString &breakField() const { return m_breakField; }
    ReportBand &header() { return m_header; }
    ReportBand &footer() { return m_footer; }

    bool newPage = false;                 // every group starts on a page of its own
    bool reprintOnSubsequentPage = false; // the header again at the top of each further page

private:
    QString m_name;
    DataPipeline *m_pipeline;
    QString m_breakField;
    ReportBand m_header;
    ReportBand m_footer;
};

// A report printed inside a band of its parent, over its own pipeline, one detail band per row,
// all its rows from the first each time the parent band prints.
class ChildReport {
public:
    ChildReport(QString name, Report *root);
    const QString &name() const { return m_name; }
    DataPipeline *pipeline = nullptr;
    ReportBand &detail() { return m_detail; }
    const ReportBand &detail() const { return m_detail; }

private:
    QString m_name;
    ReportBand m_detail;
};

struct ReportPageSetup {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int marginLeft = 6350; // micrometres
    int marginTop = 6350;
    int marginRight = 6350;
    int marginBottom = 6350;
    QString documentName = QStringLiteral("Report");

    QSize pageSize() const; // micrometres, oriented
    QRect printableArea() const;
    QPageLayout pageLayout() const; // for printers and PDF writers: no margins, we place everything
};

class Report : public QObject {
    Q_OBJECT
public:
    enum class Device { Screen, Printer };

    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    ReportPageSetup pageSetup;
    // Unit of positions set at run time (ReportElement::setLeft etc.).
    ReportUnit unit = ReportUnit::Inch;
    // The engine's word for page, used by page-number system variables.
    QString pageWord = QStringLiteral("Página");

    DataPipeline *addPipeline(const QString &name, DataSet *dataSet = nullptr);
    DataPipeline *pipeline(const QString &name) const;
    void setMainPipeline(DataPipeline *pipeline) { m_mainPipeline = pipeline; }
    DataPipeline *mainPipeline() const { return m_mainPipeline; }

    ReportBand &pageHeader() { return m_pageHeader; }
    ReportBand &pageFooter() { return m_pageFooter; }
    const ReportBand &pageFooter() const { return m_pageFooter; }
    ReportBand &detail() { return m_detail; }
    // Groups nest in the order they are added (the first is the outermost).
    ReportGroup *addGroup(const QString &name, const QString &breakField);
    const std::vector<std::unique_ptr<ReportGroup>> &groups() const { return m_groups; }
    // Searches every band, child reports included.
    ReportElement *findElement(const QString &name) const;

    // Printer settings.
    // Runs each time a generation of the pages starts: on screen, for the printer, for a PDF file.
    std::function<void()> beforeGenerate;

    bool showPrintDialog = true;
    bool showCancelDialog = true;
    bool allowPrintToFile = true;
    // The certificate printing to a PDF file may sign with: the print dialog then offers "Assinar
    // digitalmente", ticked. Empty: no certificate configured, nothing offered.
    std::optional<PdfSignature::Settings> printSigning;
    // The name proposed for the report's files, without folder or extension (safe characters only).
    QString fileBaseName = QStringLiteral("Relatorio");
    // fileBaseName.pdf in the folder the user last wrote to, else the home folder.
    QString defaultPrintFile() const;
    // The page range printed last from this run of the report's data, offered again by the print
    // dialog; from 0: every page. Whoever runs the data afresh clears it, so a new run's print
    // dialog starts at every page.
    struct PageRange {
        int from = 0;
        int to = 0; // 0: to the end
    };
    PageRange printRange;

    // Output (ReportOutput::print): the screen (the attached viewer) or the printer (print dialog first).
    Device device = Device::Screen;
    // The viewer attaches itself; it is not owned and detaches before it goes.
    void setScreen(ReportScreen *screen) { m_screen = screen; }
    ReportScreen *screen() const { return m_screen; }

    // The title of the documents written (PDF, spreadsheet); empty: the document name.
    QString documentTitle;
    QString title() const { return documentTitle.isEmpty() ? pageSetup.documentName : documentTitle; }
    // Said beside the page status when the run found nothing to print ("Nenhum registro para ...");
    // empty when there are rows.
    QString noRowsText;
    ReportSheet sheet;

    // Who is generating the pages now.
    ReportGenerationLock::Holder generationHolder() const { return m_generationHolder; }
    // Device generations finished so far: pages the screen had not generated before the latest of
    // them come from a fresh run, since that one moved the datasets and ran the events.
    quint64 deviceGenerations() const { return m_deviceGenerations; }

    // Some band is a node of the outline.
    bool hasOutline() const;
    QString defaultSpreadsheetFile() const; // fileBaseName.xlsx, in the same folder
    // The text of a band's outline node for the current rows.
    QString outlineText(const ReportOutlineEntry &entry) const;
    // The outermost group that changes between two rows of the main data; groups().size() when none.
    int groupBreakLevel(int row, int nextRow) const;

signals:
    // A device (printer, PDF file, spreadsheet) is about to generate the pages.
    void deviceGenerationStarting();

private:
    friend class ReportGenerationLock;
    std::vector<std::unique_ptr<DataPipeline>> m_pipelines;
    DataPipeline *m_mainPipeline = nullptr;
    ReportBand m_pageHeader;
    ReportBand m_pageFooter;
    ReportBand m_detail;
    std::vector<std::unique_ptr<ReportGroup>> m_groups;
    ReportScreen *m_screen = nullptr;
    ReportGenerationLock::Holder m_generationHolder = ReportGenerationLock::Holder::None;
    quint64 m_deviceGenerations = 0;
};
