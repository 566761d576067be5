#include "platform/report/ReportSpreadsheet.h"

#include "platform/Errors.h"
#include "platform/app/FileKind.h"

#include "platform/app/DiskFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>
#include <xlsxwriter.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/statvfs.h>

// ---- cells

namespace {
// A text on one line: every line break, with the blanks around it, becomes one space, so that a
// column's filter lists each value once and in one piece.
QString singleLine(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("[ \\t]*[\\r\\n\\x{2028}\\x{2029}]+[ \\t\\r\\n\\x{2028}\\x{2029}]*"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}
} // namespace

ReportSheetCell ReportSheetCell::fromShown(const QString &shown, ReportSheetColumn::Type type)
{
    ReportSheetCell cell;
    const QString text = singleLine(shown.trimmed());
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

quint32 le16(const char *p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8;
}

quint32 le32(const char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// libxlsxwriter writes the parts of the file to temporary files of its own and does not check those
// writes: a disk that refuses one leaves a part with a hole, inside a file that looks whole. So the
// finished file is read back before it replaces anything: every member inflates to its size and
// checksum and is well-formed XML, and the sheet's rows are exactly the bytes written for them.
class XlsxReadBack {
public:
    // rowBytes, rowChecksum: the length and the CRC-32 of the rows as their temporary file holds them.
    XlsxReadBack(const QString &fileName, qint64 rowBytes, quint32 rowChecksum)
        : m_file(fileName), m_rowBytes(rowBytes), m_rowChecksum(rowChecksum) {}

    // Empty when the file is whole; else what is wrong with it.
    QString problem()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return m_file.errorString();
        const qint64 size = m_file.size();
        const qint64 tailStart = std::max<qint64>(0, size - 22 - 65535);
        m_file.seek(tailStart);
        const QByteArray tail = m_file.read(size - tailStart);
        const qsizetype end = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (end < 0 || tail.size() - end < 22)
            return QStringLiteral("o índice do arquivo ZIP falta");
        const char *e = tail.constData() + end;
        const quint32 count = le16(e + 10);
        const quint32 directorySize = le32(e + 12);
        const quint32 directoryOffset = le32(e + 16);
        if (count == 0xFFFF || directoryOffset == 0xFFFFFFFFu || qint64(directoryOffset) + directorySize > size)
            return QStringLiteral("o índice do arquivo ZIP não confere");
        m_file.seek(directoryOffset);
        const QByteArray directory = m_file.read(directorySize);
        if (directory.size() != qsizetype(directorySize))
            return QStringLiteral("o índice do arquivo ZIP está incompleto");
        bool sheetSeen = false;
        qsizetype at = 0;
        for (quint32 i = 0; i < count; ++i) {
            if (directory.size() - at < 46 || le32(directory.constData() + at) != 0x02014b50)
                return QStringLiteral("o índice do arquivo ZIP não confere");
            const char *d = directory.constData() + at;
            Member member;
            member.method = le16(d + 10);
            member.crc = le32(d + 16);
            member.packedSize = le32(d + 20);
            member.size = le32(d + 24);
            const quint32 nameLength = le16(d + 28);
            member.header = le32(d + 42);
            if (directory.size() - at < 46 + qsizetype(nameLength))
                return QStringLiteral("o índice do arquivo ZIP não confere");
            member.name = QByteArray(d + 46, nameLength);
            at += 46 + nameLength + le16(d + 30) + le16(d + 32);
            const bool sheet = member.name == "xl/worksheets/sheet1.xml";
            sheetSeen = sheetSeen || sheet;
            const QString wrong = sheet ? checkSheet(member) : checkXml(member);
            if (!wrong.isEmpty())
                return QStringLiteral("%1: %2").arg(QString::fromUtf8(member.name), wrong);
        }
        return sheetSeen ? QString() : QStringLiteral("a folha da planilha falta");
    }

private:
    struct Member {
        QByteArray name;
        quint32 method = 0, crc = 0, packedSize = 0, size = 0, header = 0;
    };

    // Inflates the member, handing its bytes over in pieces; false with why when it does not inflate
    // to its size and checksum.
    bool inflateMember(const Member &member, const std::function<bool(const char *, qsizetype)> &sink, QString &why)
    {
        m_file.seek(member.header);
        const QByteArray local = m_file.read(30);
        if (local.size() != 30 || le32(local.constData()) != 0x04034b50) {
            why = QStringLiteral("o cabeçalho do membro falta");
            return false;
        }
        m_file.seek(qint64(member.header) + 30 + le16(local.constData() + 26) + le16(local.constData() + 28));
        if (member.method != 8 && member.method != 0) {
            why = QStringLiteral("compressão desconhecida");
            return false;
        }
        z_stream stream{};
        if (member.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            why = QStringLiteral("sem memória");
            return false;
        }
        const auto cleanup = qScopeGuard([&] {
            if (member.method == 8)
                inflateEnd(&stream);
        });
        quint32 left = member.packedSize;
        quint64 produced = 0;
        uLong crc = crc32(0, nullptr, 0);
        QByteArray in, out(256 * 1024, Qt::Uninitialized);
        int status = Z_OK;
        const auto give = [&](const char *data, qsizetype length) {
            crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(length));
            produced += quint64(length);
            return sink(data, length);
        };
        while (left > 0 && status != Z_STREAM_END) {
            in = m_file.read(std::min<qint64>(left, 64 * 1024));
            if (in.isEmpty()) {
                why = QStringLiteral("o membro termina antes do fim");
                return false;
            }
            left -= quint32(in.size());
            if (member.method == 0) {
                if (!give(in.constData(), in.size())) {
                    why = QStringLiteral("o conteúdo não confere");
                    return false;
                }
                continue;
            }
            stream.next_in = reinterpret_cast<Bytef *>(in.data());
            stream.avail_in = uInt(in.size());
            do {
                stream.next_out = reinterpret_cast<Bytef *>(out.data());
                stream.avail_out = uInt(out.size());
                status = inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                    why = QStringLiteral("os dados comprimidos estão danificados");
                    return false;
                }
                if (!give(out.constData(), out.size() - qsizetype(stream.avail_out))) {
                    why = QStringLiteral("o conteúdo não confere");
                    return false;
                }
            } while (stream.avail_out == 0 && status != Z_STREAM_END);
        }
        if ((member.method == 8 && status != Z_STREAM_END) || left != 0 || produced != member.size || crc != member.crc) {
            why = QStringLiteral("o tamanho ou a soma de verificação não confere");
            return false;
        }
        return true;
    }

    static QString xmlProblem(const QByteArray &text)
    {
        QXmlStreamReader xml(text);
        while (!xml.atEnd())
            xml.readNext();
        if (xml.hasError())
            return QStringLiteral("XML malformado (%1)").arg(xml.errorString());
        return QString();
    }

    QString checkXml(const Member &member)
    {
        if (!member.name.endsWith(".xml") && !member.name.endsWith(".rels"))
            return QString();
        QByteArray text;
        QString why;
        if (!inflateMember(member, [&](const char *data, qsizetype length) {
                text.append(data, length);
                return text.size() <= (64 << 20);
            }, why))
            return why;
        return xmlProblem(text);
    }

    // The sheet: its opening up to <sheetData>, then exactly the rows' bytes, then its closing; the
    // opening and the closing together are well-formed XML.
    QString checkSheet(const Member &member)
    {
        static const QByteArray open = "<sheetData>";
        enum class Part { Head, Rows, Foot } part = Part::Head;
        QByteArray head, foot;
        qint64 compared = 0;
        uLong checksum = crc32(0, nullptr, 0);
        const auto afterHead = [&](const char *data, qsizetype length) {
            if (part == Part::Rows) {
                const qint64 take = std::min<qint64>(length, m_rowBytes - compared);
                checksum = crc32(checksum, reinterpret_cast<const Bytef *>(data), uInt(take));
                compared += take;
                data += take;
                length -= qsizetype(take);
                if (compared == m_rowBytes)
                    part = Part::Foot;
            }
            if (part == Part::Foot)
                foot.append(data, length);
            return foot.size() <= (1 << 20);
        };
        const auto sink = [&](const char *data, qsizetype length) {
            if (part != Part::Head)
                return afterHead(data, length);
            head.append(data, length);
            const qsizetype at = head.indexOf(open);
            if (at < 0)
                return head.size() <= (1 << 20);
            const QByteArray rest = head.mid(at + open.size());
            head.truncate(at + open.size());
            part = m_rowBytes > 0 ? Part::Rows : Part::Foot;
            return afterHead(rest.constData(), rest.size());
        };
        QString why;
        if (!inflateMember(member, sink, why))
            return why;
        if (part != Part::Foot || checksum != m_rowChecksum || !foot.startsWith("</sheetData>"))
            return QStringLiteral("as linhas não conferem com as gravadas");
        return xmlProblem(head + foot);
    }

    QFile m_file;
    qint64 m_rowBytes;
    quint32 m_rowChecksum;
};

} // namespace

int ReportXlsxDevice::print(Report &report)
{
    refuseForeignFile(m_fileName, FileKind::xlsx());
    if (!report.sheet.enabled())
        throw Error(QStringLiteral("Este relatório não tem tabela para gerar uma planilha."));
    const QFileInfo target(m_fileName);
    // A temporary file beside the target, renamed over it only once complete and read back whole: a
    // failure at any point leaves the earlier file as it was and no temporary file.
    const std::unique_ptr<DiskFile> file = DiskFile::replacing(m_fileName);
    const QByteArray temporaryName = QFile::encodeName(file->fileName());
    const auto writeError = [&](int code, const QString &reason) {
        file->fail(code);
        return EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2. Verifique o espaço livre em disco; o "
                                          "arquivo anterior foi mantido.").arg(m_fileName, reason), code ? code : 28);
    };
    // libxlsxwriter keeps no errno of its own: the one its failed call left says the cause.
    const auto libraryError = [&](int code, lxw_error result) {
        return writeError(code, code ? systemErrorText(code) : QString::fromUtf8(lxw_strerror(result)));
    };

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they come
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    options.tmpdir = const_cast<char *>(tmpdir.constData());
    Workbook workbook;
    errno = 0;
    workbook.book = workbook_new_opt(temporaryName.constData(), &options);
    if (!workbook.book)
        throw libraryError(errno, LXW_ERROR_CREATING_TMPFILE);
    const ReportSheet &sheet = report.sheet;
    lxw_worksheet *worksheet = workbook_add_worksheet(workbook.book, utf8(sheet.name.left(31)).constData());
    if (!worksheet || !worksheet->optimize_tmpfile)
        throw libraryError(errno, LXW_ERROR_CREATING_TMPFILE);

    const QByteArray title = utf8(report.title());
    const QByteArray subject = utf8(sheet.name);
    const QByteArray author = utf8(sheet.author);
    lxw_doc_properties properties{};
    properties.title = const_cast<char *>(title.constData());
    properties.subject = const_cast<char *>(subject.constData());
    properties.author = const_cast<char *>(author.constData());
    properties.created = std::time(nullptr);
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
            throw writeError(0, QString::fromUtf8(lxw_strerror(result)));
    };
    // The rows go to libxlsxwriter's temporary file as they come, through stdio, unchecked by it: its
    // error flag is looked at after every row, so the cause is still in errno.
    FILE *const rows = worksheet->optimize_tmpfile;
    const auto checkRows = [&] {
        if (std::ferror(rows))
            throw writeError(errno ? errno : EIO, systemErrorText(errno ? errno : EIO));
    };
    for (size_t c = 0; c < columns.size(); ++c) {
        const double width = columns[c].type == ReportSheetColumn::Type::Text ? 28 : 14;
        check(worksheet_set_column(worksheet, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        check(worksheet_write_string(worksheet, 0, lxw_col_t(c), utf8(singleLine(columns[c].caption)).constData(), headerFormat));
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
                failure = worksheet_write_string(worksheet, row, col, utf8(cell.text).constData(), nullptr);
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
        checkRows();
    });
    check(worksheet_autofilter(worksheet, 0, 0, std::max<lxw_row_t>(row, 1), lastColumn));

    // The last row and everything buffered on disk, checked; then the rows as they are on disk, for
    // the finished file to be compared with (libxlsxwriter rewinds the file before it copies it).
    lxw_worksheet_write_single_row(worksheet);
    errno = 0;
    if (std::fflush(rows) != 0 || std::ferror(rows))
        throw writeError(errno ? errno : EIO, systemErrorText(errno ? errno : EIO));
    std::rewind(rows);
    qint64 rowBytes = 0;
    uLong rowChecksum = crc32(0, nullptr, 0);
    {
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        while (const size_t n = std::fread(buffer.data(), 1, size_t(buffer.size()), rows)) {
            rowChecksum = crc32(rowChecksum, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(n));
            rowBytes += qint64(n);
        }
        if (std::ferror(rows))
            throw writeError(errno ? errno : EIO, systemErrorText(errno ? errno : EIO));
    }

    // No lock around closing: two threads' spreadsheets zip at the same time. libxlsxwriter 1.1.4 turns
    // the creation time into text with gmtime() inside workbook_close, whatever `created` holds, and
    // reads the C library's one shared result after gmtime returns: two closes at the same moment can
    // stamp docProps/core.xml with a creation time mixed from two instants a moment apart. Nothing else
    // in the file depends on it, so the zip is not serialised for it (ThreadSanitizer is told so).
    errno = 0;
    const lxw_error closed = workbook_close(workbook.book);
    const int closeErrno = errno;
    workbook.book = nullptr;
    if (closed != LXW_NO_ERROR)
        throw libraryError(closeErrno, closed);
    const QString problem = XlsxReadBack(file->fileName(), rowBytes, quint32(rowChecksum)).problem();
    if (!problem.isEmpty()) {
        // A write libxlsxwriter did not check failed. It keeps no cause: the errno it left when that
        // is a disk's, else a folder that is (nearly) full says it; else the cause is unknown.
        int code = closeErrno == ENOSPC || closeErrno == EDQUOT || closeErrno == EIO || closeErrno == EFBIG ? closeErrno : 0;
        struct statvfs space {};
        if (!code && ::statvfs(tmpdir.constData(), &space) == 0
            && qint64(space.f_bavail) * qint64(space.f_frsize) < std::max<qint64>(qint64(1) << 20, 2 * QFileInfo(file->fileName()).size()))
            code = ENOSPC;
        const QString incomplete = QStringLiteral("a planilha gravada ficou incompleta (%1)").arg(problem);
        throw writeError(code ? code : EIO,
                         code ? QStringLiteral("%1; %2").arg(systemErrorText(code), incomplete)
                              : incomplete + QStringLiteral(": uma gravação da biblioteca de planilhas em seus arquivos "
                                                            "temporários falhou sem dizer a causa"));
    }
    file->commit();
    return int(row);
}
