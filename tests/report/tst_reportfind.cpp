// Find, the outline and the page pictures over a small shipment: product A with one order of many
// check rows (pages 1 and 2), B with two orders on page 3, C with one on page 4.
#include "ReportFixture.h"
#include "platform/Errors.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportSidePanels.h"
#include "platform/report/ReportViewer.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(ReportTextHit)

namespace {
void writeForeignFile(const QString &file)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write("dados de alguém");
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestReportFind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        qRegisterMetaType<ReportTextHit>();
    }

    void init()
    {
        m_fixture = std::make_unique<ShipmentReport>(std::vector<int>{60, 5, 4}, std::vector<int>{1, 2, 1},
                                                     QStringList{QStringLiteral("Escala Abate"), QStringLiteral("Síntese Desossa")});
        Report &report = m_fixture->report;
        ReportBand &groupHeader = m_fixture->group->header();
        auto *order = groupHeader.add<ReportDBText>(QStringLiteral("Order"), report.mainPipeline(), QStringLiteral("SEQUENCIAL_PEDIDO"));
        order->setVisible(false);
        groupHeader.outline = {0, QStringLiteral("%1 %2"), {QStringLiteral("GroupEnd"), QStringLiteral("Product")}};
        report.detail().outline = {1, QStringLiteral("Pedido %1"), {QStringLiteral("Order")}};
        m_viewer = std::make_unique<ReportViewer>();
        m_viewer->resize(900, 600);
        m_viewer->setReport(&report);
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
        m_viewer->generate();
    }

    void cleanup()
    {
        m_viewer.reset();
        m_fixture.reset();
    }

    void foldIgnoresAccentsAndCase()
    {
        QCOMPARE(ReportTextMatcher::fold(QStringLiteral("Síntese AÇÃO Über")), QStringLiteral("sintese acao uber"));
    }

    // Pages an independent reading of the generated pages gives: where each product's first check
    // row prints is where one of its orders starts.
    void outlineNodesAreProductsOrdersAndFirstPages()
    {
        const auto pages = m_fixture->generateAll();
        QStringList expected;
        for (const QString &product : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
            std::vector<int> orderPages;
            for (const auto &page : pages)
                for (int n = 0; n < int(page->findText(product + QStringLiteral("-01")).size()); ++n)
                    orderPages.push_back(page->pageNo);
            QVERIFY(!orderPages.empty());
            expected << QStringLiteral("%1 Produto %1|%2").arg(product).arg(orderPages.front());
            for (size_t i = 0; i < orderPages.size(); ++i)
                expected << QStringLiteral("  Pedido %1|%2").arg(1000 + int(i)).arg(orderPages[i]);
        }
        QCOMPARE(m_viewer->outline()->lines(), QStringList{expected.mid(0, 2)}); // page 1 only so far
        m_viewer->pageCount();
        QCOMPARE(m_viewer->outline()->lines(), expected);
        QVERIFY(int(pages.size()) > 3);
    }

    void outlinePanelGrowsWithThePagesAndGoesToTheFirstPage()
    {
        ReportOutlinePanel panel(m_viewer.get());
        QCOMPARE(panel.topLevelItemCount(), 1); // nodes of page 1 when attached
        m_viewer->lastPage();
        QCOMPARE(panel.topLevelItemCount(), 3);
        QTreeWidgetItem *c = panel.topLevelItem(2);
        QCOMPARE(c->text(0), QStringLiteral("C Produto C"));
        QCOMPARE(panel.currentItem(), c->child(0)); // the page shown is C's order's
        QVERIFY(c->isExpanded());
        QCOMPARE(panel.topLevelItem(1)->childCount(), 2); // B's two orders
        m_viewer->firstPage();
        emit panel.itemClicked(c, 0);
        QCOMPARE(m_viewer->absolutePageNo(), m_viewer->outline()->roots().back()->pageNo);
        m_viewer->generate(); // a fresh generation starts the outline again
        QCOMPARE(panel.topLevelItemCount(), 1);
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("shown"); // what the hit's run shows; empty: not found
        QTest::newRow("accents and case ignored") << QStringLiteral("sintese") << false << QStringLiteral("Síntese Desossa");
        QTest::newRow("match case finds the same") << QStringLiteral("Síntese") << true << QStringLiteral("Síntese Desossa");
        QTest::newRow("match case refuses the plain") << QStringLiteral("sintese") << true << QString();
        QTest::newRow("absent") << QStringLiteral("Z-99") << false << QString();
    }

    void find()
    {
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(QString, shown);
        ReportFinder finder(m_viewer.get());
        QSignalSpy found(&finder, &ReportFinder::found);
        QSignalSpy notFound(&finder, &ReportFinder::notFound);
        finder.find(text, matchCase, ReportFinder::Direction::Forward);
        QTRY_COMPARE(found.count() + notFound.count(), 1);
        if (shown.isEmpty()) {
            QCOMPARE(notFound.count(), 1);
            QVERIFY(!m_viewer->highlight().valid());
            QVERIFY(m_viewer->pageCountKnown()); // every page was searched
            return;
        }
        const ReportTextHit hit = found.at(0).at(0).value<ReportTextHit>();
        const ReportPage *page = m_viewer->currentPage();
        QCOMPARE(page->textOf(page->items[size_t(hit.item)]).toString(), shown);
        QVERIFY(!m_viewer->highlightRect().isEmpty());
    }

    void codeOnALaterPageIsFoundAndScrolledIntoView()
    {
        const auto pages = m_fixture->generateAll();
        QCOMPARE(pages.size(), size_t(4));
        // A traceability code of product B: on page 3 only.
        QVERIFY(pages[0]->findText(QStringLiteral("B-05")).empty() && pages[1]->findText(QStringLiteral("B-05")).empty());
        QCOMPARE(pages[2]->findText(QStringLiteral("B-05")).size(), size_t(2));
        ReportFinder finder(m_viewer.get());
        finder.setSliceMilliseconds(0); // one page a slice: the search goes through the event loop
        QSignalSpy found(&finder, &ReportFinder::found);
        QSignalSpy progress(&finder, &ReportFinder::progress);
        finder.find(QStringLiteral("b-05"), false, ReportFinder::Direction::Forward);
        QCOMPARE(found.count(), 0);
        QTRY_COMPARE(found.count(), 1);
        QVERIFY(progress.count() > 0);
        QCOMPARE(m_viewer->absolutePageNo(), 3);
        QCOMPARE(m_viewer->highlight().pageNo, 3);
        const QRect box = m_viewer->highlightRect();
        QVERIFY(m_viewer->viewport()->rect().contains(box));
        QCOMPARE(m_viewer->knownPageCount(), 3); // no further than needed
    }

    void nextAndPreviousWrapAround()
    {
        // "B-03" prints twice on page 3, once under each of B's orders.
        std::vector<int> expected;
        for (const auto &page : m_fixture->generateAll())
            for (size_t n = 0; n < page->findText(QStringLiteral("B-03")).size(); ++n)
                expected.push_back(page->pageNo);
        QCOMPARE(expected, (std::vector<int>{3, 3}));
        ReportFinder finder(m_viewer.get());
        QSignalSpy found(&finder, &ReportFinder::found);
        const auto step = [&](ReportFinder::Direction direction) {
            const int before = found.count();
            finder.find(QStringLiteral("B-03"), false, direction);
            if (!QTest::qWaitFor([&] { return found.count() > before; }))
                return std::pair(-1, -1);
            const ReportTextHit hit = found.last().at(0).value<ReportTextHit>();
            return std::pair(hit.pageNo, m_viewer->currentPage()->items[size_t(hit.item)].y);
        };
        const auto first = step(ReportFinder::Direction::Forward);
        const auto second = step(ReportFinder::Direction::Forward);
        QCOMPARE(first.first, 3);
        QCOMPARE(second.first, 3);
        QVERIFY(first.second < second.second);
        QCOMPARE(step(ReportFinder::Direction::Forward), first);   // wraps to the first
        QCOMPARE(step(ReportFinder::Direction::Backward), second); // and back over the start
        QCOMPARE(step(ReportFinder::Direction::Backward), first);
    }

    void cancelStopsALongSearch()
    {
        ReportFinder finder(m_viewer.get());
        finder.setSliceMilliseconds(0);
        QSignalSpy notFound(&finder, &ReportFinder::notFound);
        QSignalSpy cancelled(&finder, &ReportFinder::cancelled);
        finder.find(QStringLiteral("Z-99"), false, ReportFinder::Direction::Forward);
        QVERIFY(finder.running());
        finder.cancel();
        QCOMPARE(cancelled.count(), 1);
        QTest::qWait(50);
        QCOMPARE(notFound.count(), 0);
        QVERIFY(!m_viewer->pageCountKnown());
    }

    // "&Imprime" to a file, all pages or a range: the PDF's bookmarks are the outline's nodes on the
    // printed pages, numbered from the PDF's first page; an earlier file that is no PDF stays.
    void printingToAFileWritesTheOutlineAsBookmarks_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("bookmarks");
        QTest::newRow("every page") << 0 << 0
                                    << QStringList{QStringLiteral("A Produto A|1"), QStringLiteral("  Pedido 1000|1"),
                                                   QStringLiteral("B Produto B|3"), QStringLiteral("  Pedido 1000|3"),
                                                   QStringLiteral("  Pedido 1001|3"), QStringLiteral("C Produto C|4"),
                                                   QStringLiteral("  Pedido 1000|4")};
        QTest::newRow("pages 3 to 4") << 3 << 4
                                      << QStringList{QStringLiteral("B Produto B|1"), QStringLiteral("  Pedido 1000|1"),
                                                     QStringLiteral("  Pedido 1001|1"), QStringLiteral("C Produto C|2"),
                                                     QStringLiteral("  Pedido 1000|2")};
    }

    void printingToAFileWritesTheOutlineAsBookmarks()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, bookmarks);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("impresso.pdf"));
        ReportPrinter::setDialogRunner([&](QPrintDialog &dialog) {
            dialog.printer()->setOutputFileName(file);
            if (from > 0) {
                dialog.printer()->setPrintRange(QPrinter::PageRange);
                dialog.printer()->setFromTo(from, to);
            }
            return true;
        });
        const auto restore = qScopeGuard([] { ReportPrinter::setDialogRunner({}); });
        m_fixture->report.showCancelDialog = false;
        QVERIFY(m_viewer->print());
        QCOMPARE(ReportPdfOutline::read(file), bookmarks);

        writeForeignFile(file);
        QVERIFY_THROWS_EXCEPTION(EInOutError, m_viewer->print());
        QCOMPARE(readAll(file), QByteArray("dados de alguém"));
    }

    void thumbnailsAreDrawnWhenInViewAndGoToTheirPage()
    {
        m_viewer->pageCount();
        ReportThumbnails thumbnails(m_viewer.get());
        thumbnails.resize(thumbnails.sizeHint().width(), 200); // room for about two pictures
        thumbnails.show();
        QVERIFY(QTest::qWaitForWindowExposed(&thumbnails));
        thumbnails.grab();
        QVERIFY(thumbnails.picturesDrawn() > 0);
        QVERIFY(thumbnails.picturesDrawn() < m_viewer->knownPageCount());
        const QPoint second(thumbnails.viewport()->width() / 2,
                            ReportThumbnails::gap + thumbnails.viewport()->height() / 2 + 60);
        const int pageNo = thumbnails.pageAt(second);
        QVERIFY(pageNo >= 1);
        QTest::mouseClick(thumbnails.viewport(), Qt::LeftButton, {}, second);
        QCOMPARE(m_viewer->absolutePageNo(), pageNo);
        m_viewer->lastPage(); // the current page's picture is scrolled into view
        QCOMPARE(thumbnails.pageAt(QPoint(thumbnails.viewport()->width() / 2, thumbnails.viewport()->height() - 40)),
                 m_viewer->knownPageCount());
    }

private:
    std::unique_ptr<ShipmentReport> m_fixture;
    std::unique_ptr<ReportViewer> m_viewer;
};

QTEST_MAIN(TestReportFind)
#include "tst_reportfind.moc"
