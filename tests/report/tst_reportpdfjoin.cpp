// Joining the PDF parts of the painting threads: the streaming joiner gives the document the
// general path (qpdf) gives — the same text, pictures, pages and bookmarks — and a valid file,
// from the parts of every Qt 6 release (their catalogs, trailers and versions); parts of another
// shape are left to the general path with a warning, nothing written, and within a page limit;
// a damaged part is an error, whatever is damaged in it.
#include "ReportFixture.h"
#include "platform/Errors.h"
#include "platform/report/ReportPdfJoiner.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportPdfParts.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <map>

namespace {

// A report of products and orders, bookmarked by both, painted into parts.
struct PaintedParts {
    // Pages before from are skipped and generation stops at the first page past to, with to 0
    // meaning no upper bound; only the kept pages reach both the outline and the parts, so the two
    // always describe the same range, and finish() runs once after the last add.
    PaintedParts(int threads, int from, int to)
    {
        fixture.bookmarkProductsAndOrders(QStringLiteral("%1 %2 (ação)"));
        // The title embeds "1 0 R", text that looks like an indirect reference; a test below
        // expects it to reach the joined file's title unchanged.
        parts = std::make_unique<ReportPdfParts>(fixture.report.pageSetup.pageLayout(), QStringLiteral("Relatório (teste) 1 0 R"),
                                                 threads);
        ReportGenerator generator(fixture.report);
        while (auto page = generator.nextPage()) {
            if (to > 0 && page->pageNo > to)
                break;
            if (page->pageNo < from)
                continue;
            outline.addPage(*page);
            parts->add(std::move(page));
        }
        parts->finish();
    }
    ShipmentReport fixture{{300, 2, 400, 120, 200}, {2, 1, 3, 1, 2}}; // about 60 pages: runs for every thread
    ReportOutline outline;
    std::unique_ptr<ReportPdfParts> parts;
};

// Returns qpdf --check's exit status, 0 when the file passes, after waiting at most 60 seconds for
// the process.
int qpdfCheck(const QString &file)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), file});
    qpdf.waitForFinished(60000);
    return qpdf.exitCode();
}

// The document's title as a reader shows it.
QString titleOf(const QString &file)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished(60000);
    // "Title:" is six characters, so mid(6) keeps only the value; without such a line the result
    // is an empty string.
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return QString();
}

// An object or the trailer of a PDF as qpdf shows it ("<< /Type /Catalog ... >>").
QString shownObject(const QString &file, const QString &object)
{
    // The object argument is either a number or "trailer", both passed straight into qpdf's
    // --show-object option.
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--show-object=") + object, file});
    qpdf.waitForFinished(60000);
    return QString::fromUtf8(qpdf.readAllStandardOutput()).trimmed();
}

QString catalogOf(const QString &file)
{
    static const QRegularExpression root(QStringLiteral("/Root (\\d+) 0 R"));
    // Reads the trailer, takes the object number after /Root and shows that object, which is the
    // document catalog.
    return shownObject(file, root.match(shownObject(file, QStringLiteral("trailer"))).captured(1));
}

QByteArray contentsOf(const QString &file)
{
    QFile f(file);
    // An unreadable file yields an empty array rather than an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A part of Qt's writer as its objects, rewritten into the shape another writer gives it: objects
// replaced or added, trailer entries added; the cross-reference table is computed anew.
class PdfObjects {
public:
    // Parsing assumes one cross-reference table with a single subsection starting at object 0 and
    // lines ending in newlines, as the painter's parts have.
    explicit PdfObjects(const QByteArray &pdf)
    {
        // "startxref" is nine characters; the first line after it holds the byte offset of the
        // table.
        const qint64 xref = pdf.mid(pdf.lastIndexOf("startxref") + 9).trimmed().split('\n').value(0).trimmed().toLongLong();
        const QList<QByteArray> lines = pdf.mid(xref).split('\n');
        m_size = lines.value(1).split(' ').value(1).toInt();
        std::vector<std::pair<qint64, int>> byOffset;
        for (int n = 1; n < m_size; ++n)
            if (lines.value(2 + n).mid(17, 1) == "n")
                byOffset.emplace_back(lines.value(2 + n).left(10).toLongLong(), n);
        // Sorting by offset gives the objects in file order, so everything before the first object
        // is the header.
        std::sort(byOffset.begin(), byOffset.end());
        header = pdf.left(byOffset.front().first);
        for (size_t i = 0; i < byOffset.size(); ++i) {
            // Each object runs up to the next object's offset, the last one up to the table.
            const qint64 end = i + 1 < byOffset.size() ? byOffset[i + 1].first : xref;
            const QByteArray object = pdf.mid(byOffset[i].first, end - byOffset[i].first);
            const qsizetype start = object.indexOf("obj\n") + 4;
            // Keeps the text between "obj\n" and the last "endobj", so bytes() can wrap it again
            // with a fresh number line.
            m_bodies[byOffset[i].second] = object.mid(start, object.lastIndexOf("endobj") - start);
            m_order.push_back(byOffset[i].second);
        }
        // Only /Root, /Info and /ID are taken from the trailer; a missing key leaves 0 or an empty
        // array, which bytes() then omits.
        const QByteArray trailer = pdf.mid(pdf.lastIndexOf("trailer"));
        static const QRegularExpression rootRe(QStringLiteral("/Root (\\d+) 0 R")), infoRe(QStringLiteral("/Info (\\d+) 0 R")),
            idRe(QStringLiteral("/ID (\\[[^\\]]*\\])"));
        root = rootRe.match(QString::fromLatin1(trailer)).captured(1).toInt();
        info = infoRe.match(QString::fromLatin1(trailer)).captured(1).toInt();
        id = idRe.match(QString::fromLatin1(trailer)).captured(1).toLatin1();
    }

    // at() throws for a number with no object.
    QByteArray body(int n) const { return m_bodies.at(n); }
    void setBody(int n, const QByteArray &body) { m_bodies[n] = body; }
    // Adds entries at the end of a dictionary object.
    void addEntries(int n, const QByteArray &entries)
    {
        // The last ">>" closes the outer dictionary of the catalog and info objects this is used
        // on, so entries land inside it; callers end each entry with a newline.
        QByteArray &b = m_bodies.at(n);
        b.insert(b.lastIndexOf(">>"), entries);
    }
    int add(const QByteArray &body)
    {
        // The new object takes the current table size as its number, so numbering stays dense and
        // the table grows by one.
        m_bodies[m_size] = body;
        m_order.push_back(m_size);
        return m_size++;
    }
    int addStream(const QByteArray &dictionary, const QByteArray &data)
    {
        // /Length counts only the data; the newline before endstream is an end-of-line marker
        // outside it.
        return add("<<\n" + dictionary + "\n/Length " + QByteArray::number(data.size()) + "\n>>\nstream\n" + data + "\nendstream\n");
    }
    int pageTree() const
    {
        static const QRegularExpression pages(QStringLiteral("/Pages (\\d+) 0 R"));
        // Yields 0 when the catalog holds no /Pages reference.
        return pages.match(QString::fromLatin1(body(root))).captured(1).toInt();
    }

    QByteArray bytes() const
    {
        QByteArray out = header;
        // Numbers with no object, object 0 among them, keep -1 and become free entries.
        std::vector<qint64> offsets(size_t(m_size), -1);
        for (const int n : m_order) {
            // Offsets are taken as each object is appended, so the table matches the bytes
            // actually written.
            offsets[size_t(n)] = out.size();
            out += QByteArray::number(n) + " 0 obj\n" + m_bodies.at(n) + "endobj\n";
        }
        const qint64 xref = out.size();
        out += "xref\n0 " + QByteArray::number(m_size) + "\n";
        for (const qint64 offset : offsets)
            out += offset < 0 ? QByteArray("0000000000 65535 f \n") : QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<<\n/Size " + QByteArray::number(m_size) + "\n";
        // Root and Info of 0 and an empty ID drop their keys; the damage rows set root to 0 to get
        // a trailer without /Root.
        if (root > 0)
            out += "/Root " + QByteArray::number(root) + " 0 R\n";
        if (info > 0)
            out += "/Info " + QByteArray::number(info) + " 0 R\n";
        if (!id.isEmpty())
            out += "/ID " + id + "\n";
        out += ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

    QByteArray header;
    int root = 0;
    int info = 0;
    QByteArray id;

private:
    int m_size = 0;
    // Keyed by object number; m_order keeps file order with added objects after it.
    std::map<int, QByteArray> m_bodies;
    std::vector<int> m_order;
};

using Rewrite = std::function<void(PdfObjects &, int part)>;
using Damage = std::function<QByteArray(const QByteArray &)>;

// The parts rewritten into other files.
QStringList rewritten(const QStringList &parts, const QTemporaryDir &dir, const Rewrite &rewrite)
{
    QStringList files;
    for (const QString &part : parts) {
        PdfObjects pdf(contentsOf(part));
        // The rewrite receives the part's position, 0 for the first part.
        rewrite(pdf, int(files.size()));
        files << dir.filePath(QStringLiteral("parte%1.pdf").arg(files.size()));
        QFile out(files.back());
        // A failed open or write returns an empty list.
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf.bytes()) < 0)
            return {};
    }
    return files;
}

// An XMP packet, an sRGB-like output intent with its profile (as PDF/A and PDF/X writers add them)
// and a file identifier, each marked with the part they come from.
void addMetadataAndOutputIntent(PdfObjects &pdf, int part, const QByteArray &subtype)
{
    // The XMP text names the part so a test can tell whose metadata survived the join.
    const int metadata = pdf.addStream("/Type /Metadata /Subtype /XML",
                                       "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'>parte " + QByteArray::number(part)
                                           + "</x:xmpmeta><?xpacket end='w'?>");
    // 200 bytes of 'a' plus the part's index, so each part's profile differs.
    const int profile = pdf.addStream("/N 3\n/Alternate /DeviceRGB", QByteArray(200, char('a' + part)));
    const int intent = pdf.add("<<\n/Type /OutputIntent\n/S/" + subtype + "\n/DestOutputProfile " + QByteArray::number(profile)
                               + " 0 R\n/OutputConditionIdentifier (sRGB)\n/Info (sRGB IEC61966-2.1)\n>>\n");
    // Both keys go into the catalog, the metadata and the intent referenced by number.
    pdf.addEntries(pdf.root, "/Metadata " + QByteArray::number(metadata) + " 0 R\n/OutputIntents [" + QByteArray::number(intent) + " 0 R]\n");
    // For part 0 this is "abc0" eight times, 32 hex digits, the value sought in the joined
    // trailer.
    const QByteArray id = QByteArray::number(0xabc0 + part, 16).repeated(8);
    pdf.id = "[ <" + id + "> <" + id + "> ]";
}

} // namespace

// Registering the function types lets them serve as QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Rewrite)
Q_DECLARE_METATYPE(Damage)

class TestReportPdfJoin : public QObject {
    Q_OBJECT
private slots:
    void joinedAsQpdfJoinsThem_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("one part") << 1 << 1 << 0;
        QTest::newRow("two parts") << 2 << 1 << 0;
        // Pages 1 and 2 are left out, so the first part starts at page 3 and the joiner is told
        // so.
        QTest::newRow("three parts, pages 3 to 50") << 3 << 3 << 50;
    }
    void joinedAsQpdfJoinsThem()
    {
        QFETCH(int, threads);
        QFETCH(int, from);
        QFETCH(int, to);
        PaintedParts painted(threads, from, to);
        // More than five pages leaves something to compare in every row.
        QVERIFY(painted.parts->pages().size() > 5);
        QTemporaryDir dir;
        const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
        const QString general = dir.filePath(QStringLiteral("qpdf.pdf"));
        {
            // Each output lives in its own block so its QFile is closed, the bytes on disk, before
            // qpdf and the readers open it.
            QFile out(joined);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(ReportPdfJoiner::write(painted.parts->files(), painted.parts->pages(), painted.outline, from, out));
        }
        {
            QFile out(general);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The qpdf-based writer gives the reference the joined file is compared with.
            ReportPdfOutline::writeThroughQpdf(painted.parts->files(), painted.parts->pages(), painted.outline, from, out);
        }
        QCOMPARE(qpdfCheck(joined), 0);
        QCOMPARE(titleOf(joined), QStringLiteral("Relatório (teste) 1 0 R")); // a reference look-alike left alone
        QCOMPARE(pdfPageCount(joined), int(painted.parts->pages().size()));
        QCOMPARE(pdfText(joined), pdfText(general));
        const QStringList bookmarks = ReportPdfOutline::read(joined);
        QVERIFY(bookmarks.size() > 4);
        // The "(ação)" suffix from the bookmark format must survive, parentheses and accented
        // letters included.
        QVERIFY(!bookmarks.filter(QStringLiteral("(ação)")).isEmpty());
        QCOMPARE(bookmarks, ReportPdfOutline::read(general));
        // One rendered page from each file must match exactly.
        QCOMPARE(renderPdfPage(joined, 40), renderPdfPage(general, 40));
    }

    // The catalogs, trailers and headers later Qt 6 releases write, and the keys a writer may add.
    void laterQtShapesAreJoined_data()
    {
        QTest::addColumn<Rewrite>("rewrite");
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QStringList>("carried"); // in the joined catalog
        QTest::addColumn<QStringList>("dropped"); // not there
        // The header stays 1.4; /Names is listed as absent although this rewrite adds none, so the
        // joined catalog must not gain one.
        QTest::newRow("PDF/A-1b of Qt 6.4: metadata, output intents, identifier")
            << Rewrite([](PdfObjects &pdf, int part) { addMetadataAndOutputIntent(pdf, part, "GTS_PDFA1"); }) << QByteArray("1.4")
            << QStringList{QStringLiteral("/Metadata"), QStringLiteral("/OutputIntents")} << QStringList{QStringLiteral("/Names")};
        // The empty /Names object must be left out of the joined catalog while metadata and output
        // intent are carried; the info dictionary gains extra entries.
        QTest::newRow("Qt 6.8 PDF/X-4: empty name dictionary, longer document information, version 1.6")
            << Rewrite([](PdfObjects &pdf, int part) {
                   pdf.header.replace("%PDF-1.4", "%PDF-1.6");
                   addMetadataAndOutputIntent(pdf, part, "GTS_PDFX");
                   pdf.addEntries(pdf.root, "/Names " + QByteArray::number(pdf.add("<<\n>>\n")) + " 0 R\n");
                   pdf.addEntries(pdf.info, "/Author ()\n/ModDate (D:20250102030405-03'00')\n/Trapped /False\n");
               })
            << QByteArray("1.6") << QStringList{QStringLiteral("/Metadata"), QStringLiteral("/OutputIntents")}
            << QStringList{QStringLiteral("/Names")};
        QTest::newRow("viewer keys, names in place, versions 1.4 and 1.7")
            << Rewrite([](PdfObjects &pdf, int part) {
                   // Only the second part declares 1.7, the others 1.4, and the joined header is
                   // expected to say 1.7.
                   if (part == 1)
                       pdf.header.replace("%PDF-1.4", "%PDF-1.7");
                   // /PageMode /UseNone is expected to come out as /UseOutlines, the other viewer
                   // keys unchanged.
                   pdf.addEntries(pdf.root, "/Names << >>\n/Lang (pt-BR)\n/ViewerPreferences << /DisplayDocTitle true >>\n"
                                            "/PageLayout /SinglePage\n/PageMode /UseNone\n");
               })
            << QByteArray("1.7")
            << QStringList{QStringLiteral("/Lang (pt-BR)"), QStringLiteral("/ViewerPreferences << /DisplayDocTitle true >>"),
                           QStringLiteral("/PageLayout /SinglePage"), QStringLiteral("/PageMode /UseOutlines")}
            << QStringList{QStringLiteral("/Names"), QStringLiteral("/UseNone")};
    }
    void laterQtShapesAreJoined()
    {
        QFETCH(Rewrite, rewrite);
        QFETCH(QByteArray, version);
        QFETCH(QStringList, carried);
        QFETCH(QStringList, dropped);
        PaintedParts painted(3, 3, 50); // the first part starts with a page left out
        QTemporaryDir dir;
        const QStringList parts = rewritten(painted.parts->files(), dir, rewrite);
        QCOMPARE(parts.size(), painted.parts->files().size());
        const QString original = dir.filePath(QStringLiteral("original.pdf"));
        const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
        // Both the untouched and the rewritten parts go through the joiner with first page 3, so
        // only the rewrite differs between original.pdf and joined.pdf.
        for (const auto &[from, to] : {std::pair{painted.parts->files(), original}, std::pair{parts, joined}}) {
            QFile out(to);
            QVERIFY(out.open(QIODevice::WriteOnly));
            const ReportPdfJoiner::Result result = ReportPdfJoiner::write(from, painted.parts->pages(), painted.outline, 3, out);
            // On failure the joiner's reason is printed.
            QVERIFY2(result, qPrintable(result.notJoinedWhy));
        }
        QCOMPARE(qpdfCheck(joined), 0);
        // For example "%PDF-1.7\n" for the third row.
        QVERIFY(contentsOf(joined).startsWith("%PDF-" + version + '\n'));
        QCOMPARE(pdfPageCount(joined), int(painted.parts->pages().size()));
        QCOMPARE(pdfText(joined), pdfText(original));
        QCOMPARE(ReportPdfOutline::read(joined), ReportPdfOutline::read(original));
        const QString catalog = catalogOf(joined);
        for (const QString &key : carried)
            QVERIFY2(catalog.contains(key), qPrintable(catalog));
        for (const QString &key : dropped)
            QVERIFY2(!catalog.contains(key), qPrintable(catalog));
        // The first part's metadata, output intent and identifier; the others' are gone with their objects.
        const QByteArray bytes = contentsOf(joined);
        if (carried.contains(QStringLiteral("/Metadata"))) {
            // A count of one shows the later parts' metadata and intents did not come through.
            QCOMPARE(bytes.count("/Type /Metadata"), 1);
            QCOMPARE(bytes.count("/Type /OutputIntent"), 1);
            QVERIFY(bytes.contains("parte 0</x:xmpmeta>"));
            QVERIFY(shownObject(joined, QStringLiteral("trailer")).contains(QStringLiteral("abc0abc0")));
        }
        // Every part brings a catalog; the joined file must keep exactly one.
        QCOMPARE(bytes.count("/Type /Catalog"), 1);
    }

    void otherShapesGoToTheGeneralPathWithAWarning_data()
    {
        QTest::addColumn<Rewrite>("rewrite"); // none: the pages rewritten by qpdf with object streams
        QTest::addColumn<QString>("why");
        // A null rewrite sends the test to repack each part with qpdf instead.
        QTest::newRow("object streams") << Rewrite() << QStringLiteral("fluxo");
        QTest::newRow("named destinations")
            << Rewrite([](PdfObjects &pdf, int) {
                   // The fifth line of the page tree's body is used as the destination's page
                   // reference inside a one-entry name tree.
                   const int dests = pdf.add("<<\n/Names [(a) [" + pdf.body(pdf.pageTree()).split('\n').value(4) + " /XYZ 0 0 0]]\n>>\n");
                   // The name dictionary object holding /Dests is referenced from the catalog.
                   pdf.addEntries(pdf.root, "/Names " + QByteArray::number(pdf.add("<<\n/Dests " + QByteArray::number(dests) + " 0 R\n>>\n"))
                                                + " 0 R\n");
               })
            << QStringLiteral("/Names com /Dests");
        QTest::newRow("structure tree")
            << Rewrite([](PdfObjects &pdf, int) {
                   // Marks the document as tagged and points it at an empty structure tree.
                   pdf.addEntries(pdf.root, "/MarkInfo << /Marked true >>\n/StructTreeRoot "
                                                + QByteArray::number(pdf.add("<<\n/Type /StructTreeRoot\n>>\n")) + " 0 R\n");
               })
            << QStringLiteral("/MarkInfo");
    }
    void otherShapesGoToTheGeneralPathWithAWarning()
    {
        QFETCH(Rewrite, rewrite);
        QFETCH(QString, why);
        PaintedParts painted(2, 1, 0);
        QTemporaryDir dir;
        QStringList parts;
        if (rewrite) {
            parts = rewritten(painted.parts->files(), dir, rewrite);
        } else {
            for (const QString &part : painted.parts->files()) {
                parts << dir.filePath(QStringLiteral("parte%1.pdf").arg(parts.size()));
                // qpdf must exit with 0 for each repacked part.
                QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), part, parts.back()}), 0);
            }
        }
        const QString file = dir.filePath(QStringLiteral("saida.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        const ReportPdfJoiner::Result result = ReportPdfJoiner::write(parts, painted.parts->pages(), painted.outline, 1, out);
        // The joiner declines, naming the first part and the feature, and writes nothing, so the
        // same file can still receive the general path's output.
        QVERIFY(!result);
        QVERIFY2(result.notJoinedWhy.contains(parts.front()) && result.notJoinedWhy.contains(why), qPrintable(result.notJoinedWhy));
        QCOMPARE(out.size(), qint64(0)); // nothing written
        // The expected warning is registered before the call that emits it; escaping makes the
        // reason match literally.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("caminho geral.*") + QRegularExpression::escape(why)));
        ReportPdfOutline::write(parts, painted.parts->pages(), painted.outline, 1, out);
        out.close();
        QCOMPARE(qpdfCheck(file), 0);
        QCOMPARE(pdfPageCount(file), int(painted.parts->pages().size()));
        // Every outline line must come out as a bookmark.
        QCOMPARE(ReportPdfOutline::read(file).size(), painted.outline.lines().size());
    }

    // Parts the joiner does not read would go through qpdf, which holds every page in memory:
    // above the limit the PDF is refused rather than the memory spent.
    void generalPathRefusesAboveItsPageLimit()
    {
        PaintedParts painted(2, 1, 0);
        QTemporaryDir dir;
        const QStringList parts = rewritten(painted.parts->files(), dir, [](PdfObjects &pdf, int) {
            // An /AcroForm in the catalog is what sends these parts to the general path, and the
            // refusal must name it.
            pdf.addEntries(pdf.root, "/AcroForm << /Fields [] >>\n");
        });
        // The page list is one entry longer than generalPathPageLimit; the message must name that
        // count.
        const std::vector<ReportPdfParts::PagePlace> pages(size_t(ReportPdfOutline::generalPathPageLimit) + 1);
        QFile out(dir.filePath(QStringLiteral("saida.pdf")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        try {
            ReportPdfOutline::write(parts, pages, painted.outline, 1, out);
            QFAIL("the PDF was written");
        } catch (const EInOutError &e) {
            QVERIFY2(e.message().contains(QString::number(pages.size())) && e.message().contains(QStringLiteral("/AcroForm"))
                         && e.message().contains(QStringLiteral("limite de memória")),
                     qPrintable(e.message()));
        }
        // The refusal comes before anything is written.
        QCOMPARE(out.size(), qint64(0));
    }

    // A part of the joiner's shape that does not hold together is refused as damaged, naming the
    // part and what is wrong; never repaired, never a crash.
    void damagedPartsAreRefused_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("what");
        // Wraps a rewrite as damage: the part is parsed, changed as part 1 and rebuilt, so its
        // table stays consistent and only the content is wrong.
        const auto rewrite = [](const Rewrite &r) {
            return Damage([r](const QByteArray &pdf) {
                PdfObjects objects(pdf);
                r(objects, 1);
                return objects.bytes();
            });
        };
        // Half the bytes loses the table and trailer.
        QTest::newRow("truncated in half") << Damage([](const QByteArray &pdf) { return pdf.left(pdf.size() / 2); })
                                           << QStringLiteral("termina antes do fim");
        // Sixty bytes past the newline before "xref" ends the file a few entries into the table,
        // after its header.
        QTest::newRow("truncated in the table")
            << Damage([](const QByteArray &pdf) { return pdf.left(pdf.lastIndexOf("\nxref\n") + 60); }) << QStringLiteral("termina antes do fim");
        QTest::newRow("no header") << Damage([](const QByteArray &pdf) { return QByteArray(pdf).replace(0, 5, "%PFD-"); })
                                   << QStringLiteral("cabeçalho");
        // The offset 10 adds skips "startxref" and its newline, so the insertion lands before the
        // offset's digits.
        QTest::newRow("startxref garbled")
            << Damage([](const QByteArray &pdf) { return QByteArray(pdf).insert(pdf.lastIndexOf("startxref") + 10, "x"); })
            << QStringLiteral("startxref");
        // Prefixing a digit enlarges the offset, 5000 becoming 15000.
        QTest::newRow("startxref one byte off")
            << Damage([](const QByteArray &pdf) { return QByteArray(pdf).insert(pdf.lastIndexOf("startxref") + 10, "1"); })
            << QStringLiteral("startxref");
        QTest::newRow("the page tree one byte off its place")
            << Damage([](const QByteArray &pdf) {
                   // The first entry follows the subsection line; adding 20 bytes per object
                   // number reaches the page tree's entry.
                   const qsizetype entry = pdf.indexOf('\n', pdf.lastIndexOf("\nxref\n") + 6) + 1 + PdfObjects(pdf).pageTree() * 20;
                   // The offset grows by one and stays ten digits wide, 0000004321 becoming
                   // 0000004322.
                   return QByteArray(pdf).replace(entry, 10, QByteArray::number(pdf.mid(entry, 10).toLongLong() + 1).rightJustified(10, '0'));
               })
            << QStringLiteral("não está onde a tabela diz");
        QTest::newRow("table entry garbled")
            << Damage([](const QByteArray &pdf) { return QByteArray(pdf).replace(pdf.lastIndexOf(" 00000 n ") + 7, 1, "x"); })
            << QStringLiteral("tabela de referências");
        QTest::newRow("object count wrong")
            << Damage([](const QByteArray &pdf) { return QByteArray(pdf).replace(pdf.lastIndexOf("/Size ") + 6, 1, "9"); })
            << QStringLiteral("/Size");
        // Root 0 makes bytes() write a trailer with no /Root.
        QTest::newRow("trailer without Root") << rewrite([](PdfObjects &pdf, int) { pdf.root = 0; }) << QStringLiteral("não tem /Root");
        // Object 9999 lies beyond the rebuilt table.
        QTest::newRow("Root to no object") << rewrite([](PdfObjects &pdf, int) { pdf.root = 9999; }) << QStringLiteral("/Root");
        QTest::newRow("catalog garbled")
            << rewrite([](PdfObjects &pdf, int) { pdf.setBody(pdf.root, pdf.body(pdf.root).replace("/Catalog", "/Catalgo")); })
            << QStringLiteral("catálogo");
        // Each ">>" becomes "(", leaving the catalog's dictionary unclosed and a string opened.
        QTest::newRow("catalog unbalanced")
            << rewrite([](PdfObjects &pdf, int) { pdf.setBody(pdf.root, pdf.body(pdf.root).replace(">>", "(")); })
            << QStringLiteral("catálogo");
        QTest::newRow("page count wrong")
            << rewrite([](PdfObjects &pdf, int) { pdf.setBody(pdf.pageTree(), pdf.body(pdf.pageTree()).replace("/Count ", "/Count 1")); })
            << QStringLiteral("/Count");
        QTest::newRow("a page that is the catalog")
            << rewrite([](PdfObjects &pdf, int) {
                   QByteArray tree = pdf.body(pdf.pageTree());
                   const qsizetype kid = tree.indexOf("[\n") + 2;
                   // The first kid after "[\n" is replaced by the catalog's number, so the tree
                   // lists the catalog as a page.
                   pdf.setBody(pdf.pageTree(), tree.replace(kid, tree.indexOf(' ', kid) - kid, QByteArray::number(pdf.root)));
               })
            << QStringLiteral("não é uma página");
        QTest::newRow("a page that is a graphic state")
            << rewrite([](PdfObjects &pdf, int) {
                   QByteArray tree = pdf.body(pdf.pageTree());
                   const qsizetype kid = tree.indexOf("[\n") + 2;
                   // The first kid is pointed at the object two numbers above the catalog, which
                   // the row expects refused as no page.
                   pdf.setBody(pdf.pageTree(), tree.replace(kid, tree.indexOf(' ', kid) - kid, QByteArray::number(pdf.root + 2)));
               })
            << QStringLiteral("não é uma página");
    }
    void damagedPartsAreRefused()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, what);
        PaintedParts painted(2, 1, 0);
        QTemporaryDir dir;
        QStringList parts = painted.parts->files();
        // Only the second part is damaged; the first stays as painted.
        parts[1] = dir.filePath(QStringLiteral("danificada.pdf"));
        QFile part(parts[1]);
        QVERIFY(part.open(QIODevice::WriteOnly) && part.write(damage(contentsOf(painted.parts->files()[1]))) > 0);
        part.close();
        QFile out(dir.filePath(QStringLiteral("saida.pdf")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        try {
            const ReportPdfJoiner::Result result = ReportPdfJoiner::write(parts, painted.parts->pages(), painted.outline, 1, out);
            // Returning at all fails the row, even a decline that would send the parts to the
            // general path; only a thrown error passes.
            QFAIL(qPrintable(QStringLiteral("not refused: joined %1, %2").arg(bool(result)).arg(result.notJoinedWhy)));
        } catch (const EInOutError &e) {
            QVERIFY2(e.message().contains(parts[1]) && e.message().contains(QStringLiteral("danificada"))
                         && e.message().contains(what),
                     qPrintable(e.message()));
        }
    }

    // Bytes of the parts' frame (header, catalog, page tree, table, trailer) cut off or garbled at
    // random: each outcome is a refusal naming the part, or a join that qpdf finds whole.
    void garbledPartsNeverJoinIntoABrokenFile()
    {
        PaintedParts painted(2, 1, 0);
        QTemporaryDir dir;
        QStringList parts = painted.parts->files();
        const QByteArray good = contentsOf(parts[1]);
        const PdfObjects objects(good);
        // The frame: what lies outside the pages' own objects.
        const qsizetype tableAt = good.lastIndexOf("\nxref\n");
        // Adding one skips the newline, so the span starts at the catalog's "N 0 obj" line.
        const qsizetype catalogAt = good.indexOf("\n" + QByteArray::number(objects.root) + " 0 obj") + 1;
        const qsizetype treeAt = good.indexOf("\n" + QByteArray::number(objects.pageTree()) + " 0 obj") + 1;
        // Four spans: the header's first 16 bytes, the catalog and the page tree each from their
        // number line for their body length plus 16 bytes, and the table through the trailer to
        // the end.
        const std::pair<qsizetype, qsizetype> frame[] = {{0, 16}, {catalogAt, catalogAt + objects.body(objects.root).size() + 16},
                                                         {treeAt, treeAt + objects.body(objects.pageTree()).size() + 16},
                                                         {tableAt, good.size()}};
        parts[1] = dir.filePath(QStringLiteral("danificada.pdf"));
        // A fixed seed makes every run damage the same bytes.
        QRandomGenerator random(213);
        int refused = 0, joined = 0, left = 0;
        for (int round = 0; round < 60; ++round) {
            QByteArray bad = good;
            const auto [from, to] = frame[random.bounded(4)];
            // A span is picked at random, then a byte within it.
            const qsizetype at = from + random.bounded(int(to - from));
            // Every third round cuts the file at that byte; the others overwrite one to three
            // bytes with random values, held inside the file.
            if (round % 3 == 0)
                bad.truncate(at);
            else
                for (int i = 0, n = 1 + random.bounded(3); i < n; ++i)
                    bad[std::min(at + i, bad.size() - 1)] = char(random.bounded(256));
            QFile part(parts[1]);
            QVERIFY(part.open(QIODevice::WriteOnly) && part.write(bad) >= 0);
            part.close();
            const QString file = dir.filePath(QStringLiteral("saida.pdf"));
            QFile out(file);
            // Truncate clears the previous round's output, so an empty file really means nothing
            // was written this round.
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            try {
                const ReportPdfJoiner::Result result = ReportPdfJoiner::write(parts, painted.parts->pages(), painted.outline, 1, out);
                out.close();
                if (result) {
                    ++joined;
                    // A join must still pass qpdf's check with every page present.
                    QVERIFY2(qpdfCheck(file) == 0, qPrintable(QStringLiteral("round %1: byte %2").arg(round).arg(at)));
                    QCOMPARE(pdfPageCount(file), int(painted.parts->pages().size()));
                } else {
                    ++left;
                    QVERIFY2(result.notJoinedWhy.contains(parts[1]), qPrintable(result.notJoinedWhy));
                    QCOMPARE(out.size(), qint64(0));
                }
            } catch (const EInOutError &e) {
                ++refused;
                QVERIFY2(e.message().contains(parts[1]), qPrintable(QStringLiteral("round %1: %2").arg(round).arg(e.message())));
            }
        }
        qInfo("%d refused, %d left to the general path, %d joined whole", refused, left, joined);
        // More than 30 of the 60 rounds must end in a thrown refusal.
        QVERIFY(refused > 30);
    }
};

// Generates main, running the private slots in order, each _data slot feeding rows to its test.
QTEST_MAIN(TestReportPdfJoin)
#include "tst_reportpdfjoin.moc"
