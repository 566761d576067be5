// Find, the outline and the page pictures over a small shipment: product A with one order of many
// check rows (pages 1 and 2), B with two orders on page 3, C with one on page 4.
#include "ReportFixture.h"
#include "platform/Errors.h"
#include "platform/report/ReportBackgroundPages.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportOutput.h"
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
        m_fixture->bookmarkProductsAndOrders();
        m_viewer = std::make_unique<ReportViewer>();
        m_viewer->resize(900, 600);
        m_viewer->setReport(&m_fixture->report);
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

    // After the first page shows, the outline becomes whole by itself (the pages after it are
    // generated in the background): no paging, no search. The page shown and its marked node stay.
    void outlineBecomesWholeWithoutPaging()
    {
        ReportOutlinePanel panel(m_viewer.get());
        QCOMPARE(panel.topLevelItemCount(), 1);
        QTreeWidgetItem *marked = panel.currentItem();
        QVERIFY(marked);
        QCOMPARE(marked->text(0), QStringLiteral("Pedido 1000"));
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000);
        QCOMPARE(panel.topLevelItemCount(), 3);
        QCOMPARE(panel.topLevelItem(1)->text(0), QStringLiteral("B Produto B"));
        QCOMPARE(panel.topLevelItem(1)->childCount(), 2);
        QCOMPARE(panel.topLevelItem(2)->text(0), QStringLiteral("C Produto C"));
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QCOMPARE(panel.currentItem(), marked);
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1 de 4"));
        // The outline paging to the end gives.
        const QStringList whole = m_viewer->outline()->lines();
        ReportViewer paged;
        paged.setReport(&m_fixture->report);
        paged.setBackgroundGeneration(false);
        paged.generate();
        paged.lastPage();
        QCOMPARE(whole, paged.outline()->lines());
    }

    // The marked node is the one the page shown starts in: an order continued from the page before
    // stays marked while the next order starts further down that page.
    void outlinePanelMarksTheNodeThePageStartsIn_data()
    {
        QTest::addColumn<int>("pageNo");
        QTest::addColumn<QString>("marked");
        QTest::newRow("first page") << 1 << QStringLiteral("Pedido 1000");
        QTest::newRow("continued order, next one below") << 2 << QStringLiteral("Pedido 1000");
        QTest::newRow("the next order continued") << 3 << QStringLiteral("Pedido 1001");
        QTest::newRow("next product at the top") << 5 << QStringLiteral("Pedido 1000");
    }

    void outlinePanelMarksTheNodeThePageStartsIn()
    {
        QFETCH(int, pageNo);
        QFETCH(QString, marked);
        // Product A: two orders of 60 check rows each (about 40 rows a page, pages 1 to 4); product B
        // on page 5.
        ShipmentReport fixture({60, 2}, {2, 1});
        fixture.bookmarkProductsAndOrders();
        ReportViewer viewer;
        viewer.setReport(&fixture.report);
        viewer.generate();
        ReportOutlinePanel panel(&viewer);
        QCOMPARE(viewer.pageCount(), 5);
        const ReportOutlineNode &a = *viewer.outline()->roots().front();
        QCOMPARE(a.children.size(), size_t(2));
        QCOMPARE(a.children[1]->pageNo, 2); // the second order starts inside page 2
        viewer.gotoPage(pageNo);
        QVERIFY(panel.currentItem());
        QCOMPARE(panel.currentItem()->text(0), marked);
        QCOMPARE(panel.currentItem()->parent()->text(0), pageNo == 5 ? QStringLiteral("B Produto B") : QStringLiteral("A Produto A"));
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

    // With the viewer's background generation on, the search and the background share the pages:
    // the same hit, and the search still tells how far it got.
    void codeOnALaterPageIsFoundAndScrolledIntoView_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("the search's own generation") << false;
        QTest::newRow("beside the background generation") << true;
    }

    void codeOnALaterPageIsFoundAndScrolledIntoView()
    {
        QFETCH(bool, background);
        const auto pages = m_fixture->generateAll();
        QCOMPARE(pages.size(), size_t(4));
        // A traceability code of product B: on page 3 only.
        QVERIFY(pages[0]->findText(QStringLiteral("B-05")).empty() && pages[1]->findText(QStringLiteral("B-05")).empty());
        QCOMPARE(pages[2]->findText(QStringLiteral("B-05")).size(), size_t(2));
        m_viewer->setBackgroundGeneration(background);
        m_viewer->backgroundPages().setSliceMilliseconds(0);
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
        if (!background)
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
        m_viewer->setBackgroundGeneration(false); // the search's own generation, alone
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

    // Printing while a search runs: the search stops as printing starts (one generation of the report
    // at a time), the printed file is what a print alone gives, and the screen's later pages come from
    // a fresh run, as paging alone would give them.
    void findStopsWhenPrintingStartsAndThePrintIsAsAlone()
    {
        // Run state kept by an event, as the report's own bands keep it: check rows numbered from the
        // start of each generation.
        int counter = 0;
        m_fixture->report.beforeGenerate = [&counter] { counter = 0; };
        auto *number = m_fixture->child->detail().add<ReportLabel>(QStringLiteral("Number"));
        number->setGeometryMm(120, 0.5, 20, 3.4);
        m_fixture->child->detail().beforePrint = [&counter, number](ReportBand &) {
            number->setCaption(QStringLiteral("Nº %1").arg(++counter));
        };
        m_fixture->report.showCancelDialog = true; // events go through after each printed page
        QTemporaryDir dir;
        QString target;
        const ReportPrinter::ScopedDialogRunner toFile([&target](QPrintDialog &dialog) {
            dialog.printer()->setOutputFileName(target);
            return true;
        });
        const auto printTo = [&](const QString &name) {
            target = dir.filePath(name);
            QVERIFY(m_viewer->print());
        };
        printTo(QStringLiteral("sozinho.pdf"));
        const std::vector<std::unique_ptr<ReportPage>> alone = m_fixture->generateAll();

        m_viewer->generate();
        ReportFinder finder(m_viewer.get());
        finder.setSliceMilliseconds(0); // a page a slice: the search is still going when printing starts
        QSignalSpy found(&finder, &ReportFinder::found);
        QSignalSpy notFound(&finder, &ReportFinder::notFound);
        QSignalSpy cancelled(&finder, &ReportFinder::cancelled);
        QSignalSpy failed(&finder, &ReportFinder::failed);
        finder.find(QStringLiteral("inexistente"), false, ReportFinder::Direction::Forward);
        QVERIFY(finder.running());
        printTo(QStringLiteral("durante-busca.pdf"));
        const QString printedAlone = pdfText(dir.filePath(QStringLiteral("sozinho.pdf")));
        QVERIFY(printedAlone.contains(QStringLiteral("Nº 69")));
        QCOMPARE(pdfText(dir.filePath(QStringLiteral("durante-busca.pdf"))), printedAlone);
        QVERIFY(!finder.running());
        QTest::qWait(50);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(found.count() + notFound.count() + failed.count(), 0);
        QVERIFY(!QApplication::overrideCursor());

        const auto texts = [](const ReportPage &page) {
            QStringList out;
            for (const DisplayItem *item : page.itemsOf(DisplayItem::Kind::Text))
                out << page.textOf(*item).toString();
            return out;
        };
        QCOMPARE(int(alone.size()), m_viewer->pageCount());
        for (const auto &page : alone)
            QCOMPARE(texts(*m_viewer->page(page->pageNo)), texts(*page));
    }

    // Every way a search can be stopped ends it with exactly one "stopped" and gives the cursor back;
    // a finder destroyed mid-search says nothing (its listeners may be going) but gives it back too.
    void everyStopEndsTheSearchOnceAndRestoresTheCursor_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<int>("stopped");
        QTest::newRow("cancel") << 0 << 1;
        QTest::newRow("another search") << 1 << 1;
        QTest::newRow("fresh generation") << 2 << 1;
        QTest::newRow("spreadsheet export") << 3 << 1;
        QTest::newRow("viewer destroyed") << 4 << 1;
        QTest::newRow("finder destroyed") << 5 << 0;
    }

    void everyStopEndsTheSearchOnceAndRestoresTheCursor()
    {
        QFETCH(int, way);
        QFETCH(int, stopped);
        m_fixture->report.sheet.band = &m_fixture->child->detail();
        m_fixture->report.sheet.columns = {{QStringLiteral("Código"), QStringLiteral("Code")}};
        QTemporaryDir dir;
        auto finder = std::make_unique<ReportFinder>(m_viewer.get());
        finder->setSliceMilliseconds(0);
        int outcomes = 0;
        int stops = 0;
        connect(finder.get(), &ReportFinder::found, this, [&] { ++outcomes; });
        connect(finder.get(), &ReportFinder::notFound, this, [&] { ++outcomes; });
        connect(finder.get(), &ReportFinder::failed, this, [&] { ++outcomes; });
        connect(finder.get(), &ReportFinder::cancelled, this, [&] { ++outcomes, ++stops; });
        finder->find(QStringLiteral("inexistente"), false, ReportFinder::Direction::Forward);
        QVERIFY(finder->running());
        QVERIFY(QApplication::overrideCursor());
        switch (way) {
        case 0: finder->cancel(); break;
        case 1: finder->find(QStringLiteral("A-01"), false, ReportFinder::Direction::Forward); break;
        case 2: m_viewer->generate(); break;
        case 3: ReportOutput::exportSpreadsheet(m_fixture->report, dir.filePath(QStringLiteral("planilha.xlsx"))); break;
        case 4: m_viewer.reset(); break;
        case 5: finder.reset(); break;
        }
        QTest::qWait(50);
        QCOMPARE(stops, stopped);
        QCOMPARE(outcomes, way == 1 ? 2 : stopped); // the second search ends on its own
        QVERIFY(!QApplication::overrideCursor());
        if (finder)
            QVERIFY(!finder->running());
    }

    // A page that failed to generate: no later page comes, so a search needing them fails (it never
    // says "not found" over part of the report, and never waits for the page count forever);
    // a hit on a page before the failure is still found.
    void findAfterAFailedPageEnds_data()
    {
        QTest::addColumn<bool>("failFirst");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("backward after the failure") << true << QStringLiteral("inexistente") << false << QStringLiteral("failed");
        QTest::newRow("forward after the failure") << true << QStringLiteral("inexistente") << true << QStringLiteral("failed");
        QTest::newRow("failing during the search") << false << QStringLiteral("inexistente") << true << QStringLiteral("failed");
        QTest::newRow("hit before the failure") << true << QStringLiteral("B-02") << true << QStringLiteral("found");
    }

    void findAfterAFailedPageEnds()
    {
        QFETCH(bool, failFirst);
        QFETCH(QString, text);
        QFETCH(bool, forward);
        QFETCH(QString, outcome);
        ReportBand &header = m_fixture->group->header();
        header.beforePrint = [this, original = header.beforePrint](ReportBand &band) {
            original(band);
            if (m_fixture->main->fieldByName(QStringLiteral("AGRUPAMENTO")).asString() == QStringLiteral("C"))
                throw Error(QStringLiteral("Falha ao ler as conferências do produto C."));
        };
        m_viewer->generate();
        if (failFirst) {
            QVERIFY_THROWS_EXCEPTION(Error, m_viewer->pageCount());
            QVERIFY(m_viewer->generationFailed());
        }
        ReportFinder finder(m_viewer.get());
        finder.setSliceMilliseconds(0);
        QStringList outcomes;
        QString message;
        connect(&finder, &ReportFinder::found, this, [&] { outcomes << QStringLiteral("found"); });
        connect(&finder, &ReportFinder::notFound, this, [&] { outcomes << QStringLiteral("notFound"); });
        connect(&finder, &ReportFinder::cancelled, this, [&] { outcomes << QStringLiteral("cancelled"); });
        connect(&finder, &ReportFinder::failed, this, [&](const QString &m) {
            outcomes << QStringLiteral("failed");
            message = m;
        });
        finder.find(text, false, forward ? ReportFinder::Direction::Forward : ReportFinder::Direction::Backward);
        QTRY_VERIFY_WITH_TIMEOUT(!finder.running(), 10000);
        QTest::qWait(50);
        QCOMPARE(outcomes, QStringList{outcome});
        if (outcome == QStringLiteral("failed"))
            QCOMPARE(message, QStringLiteral("Falha ao ler as conferências do produto C."));
        QVERIFY(!QApplication::overrideCursor());
    }

private:
    std::unique_ptr<ShipmentReport> m_fixture;
    std::unique_ptr<ReportViewer> m_viewer;
};

QTEST_MAIN(TestReportFind)
#include "tst_reportfind.moc"
