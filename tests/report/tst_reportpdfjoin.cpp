// Joining the PDF parts of the painting threads: the streaming joiner gives the document the
// general path (qpdf) gives — the same text, pictures, pages and bookmarks — and a valid file;
// parts it does not know are left to the general path, with nothing written.
#include "ReportFixture.h"
#include "platform/report/ReportPdfJoiner.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportPdfParts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A report of products and orders, bookmarked by both, painted into parts.
struct PaintedParts {
    PaintedParts(int threads, int from, int to)
    {
        fixture.bookmarkProductsAndOrders(QStringLiteral("%1 %2 (ação)"));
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
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return QString();
}

} // namespace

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
        QTest::newRow("three parts, pages 3 to 50") << 3 << 3 << 50;
    }
    void joinedAsQpdfJoinsThem()
    {
        QFETCH(int, threads);
        QFETCH(int, from);
        QFETCH(int, to);
        PaintedParts painted(threads, from, to);
        QVERIFY(painted.parts->pages().size() > 5);
        QTemporaryDir dir;
        const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
        const QString general = dir.filePath(QStringLiteral("qpdf.pdf"));
        {
            QFile out(joined);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QVERIFY(ReportPdfJoiner::write(painted.parts->files(), painted.parts->pages(), painted.outline, from, out));
        }
        {
            QFile out(general);
            QVERIFY(out.open(QIODevice::WriteOnly));
            ReportPdfOutline::writeThroughQpdf(painted.parts->files(), painted.parts->pages(), painted.outline, from, out);
        }
        QCOMPARE(qpdfCheck(joined), 0);
        QCOMPARE(titleOf(joined), QStringLiteral("Relatório (teste) 1 0 R")); // a reference look-alike left alone
        QCOMPARE(pdfPageCount(joined), int(painted.parts->pages().size()));
        QCOMPARE(pdfText(joined), pdfText(general));
        const QStringList bookmarks = ReportPdfOutline::read(joined);
        QVERIFY(bookmarks.size() > 4);
        QVERIFY(!bookmarks.filter(QStringLiteral("(ação)")).isEmpty());
        QCOMPARE(bookmarks, ReportPdfOutline::read(general));
        QCOMPARE(renderPdfPage(joined, 40), renderPdfPage(general, 40));
    }

    void foreignPartsAreLeftToTheGeneralPath()
    {
        PaintedParts painted(2, 1, 0);
        QTemporaryDir dir;
        // The same pages rewritten with object streams: a shape the joiner does not read.
        QStringList rewritten;
        for (const QString &part : painted.parts->files()) {
            rewritten << dir.filePath(QStringLiteral("parte%1.pdf").arg(rewritten.size()));
            QCOMPARE(QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), part, rewritten.back()}), 0);
        }
        const QString file = dir.filePath(QStringLiteral("saida.pdf"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QVERIFY(!ReportPdfJoiner::write(rewritten, painted.parts->pages(), painted.outline, 1, out));
        QCOMPARE(out.size(), qint64(0)); // nothing written
        ReportPdfOutline::write(rewritten, painted.parts->pages(), painted.outline, 1, out);
        out.close();
        QCOMPARE(qpdfCheck(file), 0);
        QCOMPARE(ReportPdfOutline::read(file).size(), painted.outline.lines().size());
    }
};

QTEST_MAIN(TestReportPdfJoin)
#include "tst_reportpdfjoin.moc"
