#include "platform/report/ReportSpreadsheet.h"

#include "platform/Errors.h"
#include "platform/app/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

// ---- cells

ReportSheetCell ReportSheetCell::fromShown(const QString &shown, ReportSheetColumn::Type type)
{
    ReportSheetCell cell;
    const QString text = shown.trimmed();
    if (text.isEmpty())
        return cell;
    cell.kind = Kind::Text;
    cell.text = text;
    switch (type) {
    case ReportSheetColumn::Type::Text:
        break;
    case ReportSheetColumn::Type::Integer:
    case ReportSheetColumn::Type::Code:
    case ReportSheetColumn::Type::Decimal3: {
        // Digits with the locale's group and decimal separators, whichever they are; a weight always
        // shows three decimals.
        const bool negative = text.startsWith(u'-');
        QString digits;
        bool number = text.size() > (negative ? 1 : 0);
        for (qsizetype i = negative ? 1 : 0; i < text.size() && number; ++i) {
            const QChar c = text.at(i);
            if (c.isDigit())
                digits += c;
            else if (c != u'.' && c != u',' && !c.isSpace())
                number = false;
        }
        if (!number || digits.isEmpty() || !text.back().isDigit())
            break;
        const qsizetype n = text.size();
        const bool threeDecimals = type == ReportSheetColumn::Type::Decimal3 && n >= 5
                                   && (text.at(n - 4) == u',' || text.at(n - 4) == u'.');
        const bool whole = type == ReportSheetColumn::Type::Integer || type == ReportSheetColumn::Type::Code;
        if (whole && n >= 3 && (text.at(n - 3) == u',' || text.at(n - 2) == u','))
            break; // a fraction in a column of whole numbers: kept as shown
        cell.number = digits.toDouble() / (threeDecimals ? 1000.0 : 1.0) * (negative ? -1 : 1);
        cell.kind = Kind::Number;
        break;
    }
    case ReportSheetColumn::Type::Date: {
        const QString day = text.left(10);
        QDate date = QDate::fromString(day, QStringLiteral("dd/MM/yyyy"));
        if (!date.isValid() && text.size() == 8) {
            date = QDate::fromString(text, QStringLiteral("dd/MM/yy"));
            if (date.isValid() && date.year() < 1950)
                date = date.addYears(100);
        }
        if (date.isValid()) {
            cell.kind = Kind::Date;
            cell.date = date;
        }
        break;
    }
    }
    return cell;
}

// ---- rows

void ReportSheetRows::runEvent(ReportBand &band, const ReportBand::Event &event)
{
    if (event)
        event(band);
}

void ReportSheetRows::openNode(const ReportBand &band)
{
    if (!band.outline.enabled())
        return;
    const size_t level = size_t(band.outline.level);
    m_open.resize(level + 1);
    m_open[level] = m_report.outlineText(band.outline);
}

void ReportSheetRows::emitRow(const Sink &sink)
{
    std::vector<ReportSheetCell> cells;
    cells.reserve(m_report.sheet.columns.size());
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const ReportSheetColumn &column = m_report.sheet.columns[c];
        QString shown;
        if (m_columns[c]) {
            shown = m_columns[c]->text(); // hidden or not
        } else if (column.outlineLevel >= 0 && size_t(column.outlineLevel) < m_open.size()) {
            shown = m_open[size_t(column.outlineLevel)];
        }
        cells.push_back(ReportSheetCell::fromShown(shown, column.type));
    }
    ++m_rows;
    sink(cells);
}

int ReportSheetRows::run(const Sink &sink)
{
    m_rows = 0;
    m_open.clear();
    if (!m_report.sheet.enabled())
        return 0;
    const ReportGenerationLock generating(m_report, ReportGenerationLock::Holder::Device);
    m_columns.clear();
    for (const ReportSheetColumn &column : m_report.sheet.columns) {
        const ReportElement *element = column.element.isEmpty() ? nullptr : m_report.findElement(column.element);
        const bool printsText = element && (element->kind() == ReportElement::Kind::Label
                                            || element->kind() == ReportElement::Kind::DBText);
        m_columns.push_back(printsText ? static_cast<const ReportTextElement *>(element) : nullptr);
    }
    if (m_report.beforeGenerate)
        m_report.beforeGenerate();
    DataPipeline *main = m_report.mainPipeline();
    if (!main)
        return 0;
    main->ensureOpen();
    const int rowCount = main->recordCount();
    const auto &groups = m_report.groups();
    const ReportBand *tableBand = m_report.sheet.band;
    for (int row = 0; row < rowCount; ++row) {
        main->moveTo(row);
        const int breakLevel = row == 0 ? 0 : m_report.groupBreakLevel(row - 1, row);
        for (size_t level = size_t(breakLevel); level < groups.size(); ++level) {
            ReportBand &header = groups[level]->header();
            runEvent(header, header.beforePrint);
            main->moveTo(row);
            openNode(header);
            if (&header == tableBand)
                emitRow(sink);
        }
        ReportBand &detail = m_report.detail();
        runEvent(detail, detail.beforePrint);
        main->moveTo(row);
        openNode(detail);
        if (&detail == tableBand)
            emitRow(sink);
        ReportSubReport *sub = detail.subReport();
        if (sub && sub->visible() && sub->child().pipeline) {
            DataPipeline &pipeline = *sub->child().pipeline;
            ReportBand &band = sub->child().detail();
            pipeline.ensureOpen();
            for (int childRow = 0; childRow < pipeline.recordCount(); ++childRow) {
                pipeline.moveTo(childRow);
                runEvent(band, band.beforePrint);
                main->moveTo(row);
                pipeline.ensureOpen();
                pipeline.moveTo(childRow);
                openNode(band);
                if (&band == tableBand)
                    emitRow(sink);
                runEvent(band, band.afterPrint);
            }
        }
        runEvent(detail, detail.afterPrint);
    }
    return m_rows;
}

// ---- XLSX file

namespace {

// Frees what libxlsxwriter made when the writing stops half-way, without writing the file.
struct Workbook {
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            lxw_workbook_free(book);
    }
};

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

int ReportXlsxDevice::print(Report &report)
{
    refuseForeignFile(m_fileName, FileKind::xlsx());
    if (!report.sheet.enabled())
        throw Error(QStringLiteral("Este relatório não tem tabela para gerar uma planilha."));
    const QFileInfo target(m_fileName);
    // A temporary file beside the target, renamed over it only once complete: a failure at any point
    // leaves the earlier file as it was.
    QTemporaryFile temporary(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2. Verifique a pasta e as "
                                         "permissões.").arg(m_fileName, temporary.errorString()), 5);
    // The file keeps the permissions of the one it replaces; a new one is readable by all, as a PDF is.
    temporary.setPermissions(target.exists() ? QFile::permissions(m_fileName)
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                                   | QFile::ReadGroup | QFile::ReadOther);
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());
    const auto writeError = [this](const QString &reason) {
        return EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2. Verifique o espaço livre em disco; o "
                                          "arquivo anterior foi mantido.").arg(m_fileName, reason), 28);
    };

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they come
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    Workbook workbook;
    workbook.book = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook.book)
        throw writeError(QStringLiteral("a planilha não pôde ser iniciada"));
    const ReportSheet &sheet = report.sheet;
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook.book, utf8(sheet.name.left(31)).constData());
    if (!worksheet)
        throw writeError(QStringLiteral("a folha da planilha não pôde ser criada"));

    const QByteArray title = utf8(report.title());
    const QByteArray subject = utf8(sheet.name);
    const QByteArray author = utf8(sheet.author);
    lxw_doc_properties properties{};
    properties.title = const_cast<char *>(title.constData());
    properties.subject = const_cast<char *>(subject.constData());
    properties.author = const_cast<char *>(author.constData());
    workbook_set_properties(workbook.book, &properties);

    lxw_format *headerFormat = workbook_add_format(workbook.book);
    format_set_bold(headerFormat);
    format_set_text_wrap(headerFormat);
    format_set_align(headerFormat, LXW_ALIGN_VERTICAL_TOP);
    format_set_bg_color(headerFormat, 0xD9D9D9);
    lxw_format *dateFormat = workbook_add_format(workbook.book);
    format_set_num_format(dateFormat, "dd/mm/yyyy");
    lxw_format *integerFormat = workbook_add_format(workbook.book);
    format_set_num_format(integerFormat, "#,##0");
    lxw_format *decimalFormat = workbook_add_format(workbook.book);
    format_set_num_format(decimalFormat, "#,##0.000");
    lxw_format *codeFormat = workbook_add_format(workbook.book);
    format_set_num_format(codeFormat, "0"); // order numbers and codes print as the report prints them
    const auto numberFormat = [&](ReportSheetColumn::Type type) {
        switch (type) {
        case ReportSheetColumn::Type::Decimal3:
            return decimalFormat;
        case ReportSheetColumn::Type::Code:
            return codeFormat;
        default:
            return integerFormat;
        }
    };

    const auto &columns = sheet.columns;
    const lxw_col_t lastColumn = lxw_col_t(columns.size() - 1);
    // A header that cannot be written (a caption too long for a cell) fails the file like a row does.
    const auto check = [&](lxw_error result) {
        if (result != LXW_NO_ERROR)
            throw writeError(QString::fromUtf8(lxw_strerror(result)));
    };
    for (size_t c = 0; c < columns.size(); ++c) {
        const double width = columns[c].type == ReportSheetColumn::Type::Text ? 28 : 14;
        check(worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        check(worksheet_write_string(worksheet, 0, lxw_col_t(c), utf8(columns[c].caption).constData(), headerFormat));
    }
    worksheet_freeze_panes(worksheet, 1, 0);

    lxw_row_t row = 0;
    lxw_error failure = LXW_NO_ERROR;
    ReportSheetRows(report).run([&](const std::vector<ReportSheetCell> &cells) {
        ++row;
        for (size_t c = 0; c < cells.size() && failure == LXW_NO_ERROR; ++c) {
            const ReportSheetCell &cell = cells[c];
            const lxw_col_t col = lxw_col_t(c);
            switch (cell.kind) {
            case ReportSheetCell::Kind::Empty:
                break;
            case ReportSheetCell::Kind::Text: {
                // A caption's line breaks as a spreadsheet keeps them inside a cell.
                QString text = cell.text;
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
                failure = worksheet_write_string(worksheet, row, col, utf8(text).constData(), nullptr);
                break;
            }
            case ReportSheetCell::Kind::Number:
                failure = worksheet_write_number(worksheet, row, col, cell.number, numberFormat(columns[c].type));
                break;
            case ReportSheetCell::Kind::Date: {
                lxw_datetime when{cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
                failure = worksheet_write_datetime(worksheet, row, col, &when, dateFormat);
                break;
            }
            }
        }
        check(failure);
    });
    check(worksheet_autofilter(worksheet, 0, 0, std::max<lxw_row_t>(row, 1), lastColumn));

    lxw_error closed;
    {
        // Closing stamps the document's creation time through gmtime(), whose buffer the whole process
        // shares: two exports closing at once on different threads would race on it.
        static std::mutex closing;
        const std::lock_guard<std::mutex> lock(closing);
        closed = workbook_close(workbook.book);
    }
    workbook.book = nullptr;
    if (closed != LXW_NO_ERROR)
        throw writeError(QString::fromUtf8(lxw_strerror(closed)));
    // rename() replaces the target in one step.
    if (std::rename(temporaryName.constData(), QFile::encodeName(m_fileName).constData()) != 0)
        throw writeError(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false);
    return int(row);
}
