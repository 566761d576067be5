// The screen device: pages on demand, navigation, zoom and the scrolling area the preview window
// drives, printing from the viewer.
#include "ReportFixture.h"
#include "platform/Errors.h"
#include "platform/report/ReportBackgroundPages.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportViewer.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

namespace {
constexpr int products = 12; // a new page per product

// Runs the event loop a turn at a time until the viewer has some pages: with a page a slice, the
// background is then still going.
void processEventsUntilPages(const ReportViewer &viewer, int pages)
{
    QDeadlineTimer deadline(20000);
    while (viewer.knownPageCount() < pages && !deadline.hasExpired())
        QCoreApplication::processEvents();
}
} // namespace

class TestReportViewer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void init()
    {
        m_fixture = std::make_unique<ShipmentReport>(std::vector<int>(products, 5));
        m_viewer = std::make_unique<ReportViewer>();
        m_viewer->resize(900, 600);
        m_viewer->setReport(&m_fixture->report);
        m_viewer->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_viewer.get()));
    }

    void cleanup()
    {
        m_viewer.reset();
        m_fixture.reset();
    }

    // Page 1 is generated and shown before print() returns, nothing more; the pages after it come
    // from the event loop, one a slice here, the status giving the count only once it is known.
    void firstPageShowsAtOnceAndTheRestFollowsInTheBackground()
    {
        QSignalSpy pageChanges(m_viewer.get(), &ReportViewer::pageChanged);
        QSignalSpy statusChanges(m_viewer.get(), &ReportViewer::statusChanged);
        m_viewer->backgroundPages().setSliceMilliseconds(0);
        m_fixture->report.device = Report::Device::Screen;
        QVERIFY(ReportOutput::print(m_fixture->report)); // the screen device is the attached viewer
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QCOMPARE(m_viewer->knownPageCount(), 1);
        QVERIFY(!m_viewer->pageCountKnown());
        QCOMPARE(m_fixture->groupHeaderPrints, 1);
        QCOMPARE(pageChanges.count(), 1);
        QCOMPARE(statusChanges.count(), 1);
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1"));
        QVERIFY(m_viewer->currentPage()->allTexts().contains(QStringLiteral("Produto A")));
        QVERIFY(m_viewer->backgroundPages().running());

        processEventsUntilPages(*m_viewer, 2);
        QVERIFY(!m_viewer->pageCountKnown());
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1")); // pages still coming: no count yet
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000);
        QCOMPARE(m_viewer->knownPageCount(), products);
        QCOMPARE(m_fixture->groupHeaderPrints, products);
        QVERIFY(!m_viewer->backgroundPages().running());
        QCOMPARE(m_viewer->absolutePageNo(), 1); // the page shown stays
        QCOMPARE(pageChanges.count(), 1);
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1 de %1").arg(products));
        QCOMPARE(statusChanges.count(), 2);
    }

    void navigation_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageChanges");
        QTest::addColumn<bool>("fromTop"); // each step starts scrolled to the bottom of the page shown
        QTest::newRow("next twice") << QStringList{"next", "next"} << 3 << 2 << true;
        QTest::newRow("prior at the first page") << QStringList{"prior"} << 1 << 0 << false;
        QTest::newRow("next then prior") << QStringList{"next", "prior"} << 1 << 2 << true;
        QTest::newRow("go to 5") << QStringList{"5"} << 5 << 1 << true;
        QTest::newRow("go to the page shown") << QStringList{"1"} << 1 << 0 << true;
        QTest::newRow("go past the end") << QStringList{"99"} << products << 1 << true;
        QTest::newRow("go to 0") << QStringList{"3", "0"} << 1 << 2 << true;
        QTest::newRow("last") << QStringList{"last"} << products << 1 << true;
        QTest::newRow("next at the last page") << QStringList{"last", "next"} << products << 1 << false;
        QTest::newRow("last then first") << QStringList{"last", "first"} << 1 << 2 << true;
    }

    void navigation()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, page);
        QFETCH(int, pageChanges);
        QFETCH(bool, fromTop);
        m_viewer->generate();
        QSignalSpy spy(m_viewer.get(), &ReportViewer::pageChanged);
        const int bottom = m_viewer->verticalRange() - m_viewer->clientHeight();
        QVERIFY2(bottom > 0, "the page is taller than the viewer");
        for (const QString &step : steps) {
            m_viewer->setVerticalPosition(bottom);
            if (step == u"next")
                m_viewer->nextPage();
            else if (step == u"prior")
                m_viewer->priorPage();
            else if (step == u"first")
                m_viewer->firstPage();
            else if (step == u"last")
                m_viewer->lastPage();
            else
                m_viewer->gotoPage(step.toInt());
        }
        QCOMPARE(m_viewer->absolutePageNo(), page);
        QCOMPARE(spy.count(), pageChanges);
        QCOMPARE(m_viewer->verticalPosition(), fromTop ? 0 : bottom);
        const QString productName = QStringLiteral("Produto %1").arg(QChar(u'A' + page - 1));
        QVERIFY(m_viewer->currentPage()->allTexts().contains(productName));
        // Pages are generated only as far as they were asked for.
        QVERIFY(m_viewer->knownPageCount() <= std::max(page + 1, 3) || m_viewer->pageCountKnown());
    }

    // A new generation that fails on its first page leaves the pages shown, the page and the outline
    // as they were; the pages still to come of the generation shown come from a fresh run.
    void failedGenerationLeavesTheViewerAsItWas()
    {
        m_viewer->generate();
        m_viewer->gotoPage(3);
        QSignalSpy resets(m_viewer.get(), &ReportViewer::pagesReset);
        QSignalSpy nodes(m_viewer.get(), &ReportViewer::pageGenerated);
        m_fixture->report.beforeGenerate = [] { throw Error(QStringLiteral("a consulta falhou")); };
        QVERIFY_THROWS_EXCEPTION(Error, m_viewer->generate());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(nodes.count(), 0);
        QCOMPARE(m_viewer->absolutePageNo(), 3);
        QVERIFY(m_viewer->currentPage()->allTexts().contains(QStringLiteral("Produto C")));
        m_fixture->report.beforeGenerate = nullptr;
        m_viewer->nextPage();
        QCOMPARE(m_viewer->absolutePageNo(), 4);
        QVERIFY(m_viewer->currentPage()->allTexts().contains(QStringLiteral("Produto D")));
        m_viewer->lastPage();
        QCOMPARE(m_viewer->pageCount(), products);
        QVERIFY(m_viewer->currentPage()->allTexts().contains(QStringLiteral("Produto %1").arg(QChar(u'A' + products - 1))));
    }

    void lastPageKnowsTheCount()
    {
        m_viewer->generate();
        m_viewer->lastPage();
        QVERIFY(m_viewer->pageCountKnown());
        QCOMPARE(m_viewer->pageCount(), products);
        QCOMPARE(m_viewer->status(), QStringLiteral("Página %1 de %1").arg(products));
    }

    void zoomAndScrollingArea()
    {
        m_viewer->generate();
        const int gap = ReportViewer::pageGap;
        const QSize pageMicro = m_fixture->report.pageSetup.pageSize();

        // Page width: the page fills the client width between the gaps, no horizontal scrolling.
        QCOMPARE(m_viewer->zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
        QCOMPARE(m_viewer->horizontalRange(), m_viewer->clientWidth());
        const int pageHeight = qRound(pageMicro.height() * double(m_viewer->clientWidth() - 2 * gap) / pageMicro.width());
        QVERIFY(qAbs(m_viewer->verticalRange() - (pageHeight + 2 * gap)) <= 1);
        const int bottom = m_viewer->verticalRange() - m_viewer->clientHeight();
        QVERIFY(bottom > 0);
        m_viewer->setVerticalPosition(bottom + 500); // kept within the range
        QCOMPARE(m_viewer->verticalPosition(), bottom);
        m_viewer->setVerticalPosition(-5);
        QCOMPARE(m_viewer->verticalPosition(), 0);
        QVERIFY(m_viewer->verticalStep() > 0 && m_viewer->horizontalStep() > 0);

        // Whole page: everything fits, the bottom is the top.
        m_viewer->setZoomSetting(ReportViewer::ZoomSetting::WholePage);
        QCOMPARE(m_viewer->verticalRange(), m_viewer->clientHeight());
        QVERIFY(m_viewer->zoomPercentage() < 100);

        // A percentage: 100 is the real size at the screen's resolution.
        m_viewer->setZoomPercentage(100);
        QCOMPARE(m_viewer->zoomSetting(), ReportViewer::ZoomSetting::Percentage);
        QCOMPARE(m_viewer->zoomPercentage(), 100);
        const int realWidth = qRound(pageMicro.width() * ReportUnits::dotsPerMicrometre(m_viewer->logicalDpiX()));
        QVERIFY(qAbs(m_viewer->horizontalRange() - (realWidth + 2 * gap)) <= 1);
    }

    void grabShowsThePage_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<bool>("scrolls"); // the page is taller than the client area
        QTest::newRow("page width") << int(ReportViewer::ZoomSetting::PageWidth) << true;
        QTest::newRow("whole page") << int(ReportViewer::ZoomSetting::WholePage) << false;
    }

    void grabShowsThePage()
    {
        QFETCH(int, zoom);
        QFETCH(bool, scrolls);
        m_viewer->setZoomSetting(ReportViewer::ZoomSetting(zoom));
        m_viewer->generate();
        QCoreApplication::processEvents(); // scroll bars show and hide through queued calls
        QCOMPARE(m_viewer->verticalScrollBar()->isVisible(), scrolls);
        const QImage image = m_viewer->grab().toImage();
        if (const QByteArray keep = qgetenv("R213_REPORT_ARTIFACTS"); !keep.isEmpty())
            image.save(QStringLiteral("%1/viewer-%2.png").arg(QString::fromLocal8Bit(keep)).arg(zoom));
        // A white page inside the darker surround, with dark text on it.
        const QColor surround = image.pixelColor(5, 5);
        const QColor page = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY(surround.lightness() < page.lightness());
        int darkPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                darkPixels += image.pixelColor(x, y).lightness() < 60;
        QVERIFY(darkPixels > 200);
    }

    void printingGeneratesAfreshAndLeavesTheScreenPages()
    {
        m_viewer->generate();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("viewer.pdf"));
        const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
            dialog.printer()->setOutputFileName(file);
            return true;
        });
        const bool printed = m_viewer->print();
        QVERIFY(printed);
        QCOMPARE(pdfPageCount(file), products);
        // The printing let events through, but no screen page came while it generated.
        QCOMPARE(m_viewer->knownPageCount(), 1);
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000); // after it, the rest
        QCOMPARE(m_viewer->knownPageCount(), products);
    }

    // Printing while the pages come in the background: the print's events let the background's timer
    // through, but no screen page is generated while the printer holds the report, the printed file
    // is what a print alone gives, and the screen's later pages come from a fresh run afterwards.
    void backgroundWaitsWhileADeviceGeneratesAndThePrintIsAsAlone()
    {
        // Run state kept by an event, as the report's own bands keep it: check rows numbered from the
        // start of each generation.
        int counter = 0;
        m_fixture->report.beforeGenerate = [&counter] { counter = 0; };
        auto *number = m_fixture->child->detail().add<ReportLabel>(QStringLiteral("Number"));
        number->setGeometryMm(120, 0.5, 20, 3.4);
        std::set<int> screenPagesWhilePrinting;
        bool backgroundDueWhilePrinting = false;
        m_fixture->child->detail().beforePrint = [&](ReportBand &) {
            number->setCaption(QStringLiteral("Nº %1").arg(++counter));
            if (m_fixture->report.generationHolder() == ReportGenerationLock::Holder::Device) {
                screenPagesWhilePrinting.insert(m_viewer->knownPageCount());
                backgroundDueWhilePrinting = backgroundDueWhilePrinting || m_viewer->backgroundPages().running();
            }
        };
        m_fixture->report.showCancelDialog = true; // events go through after each printed page
        QTemporaryDir dir;
        QString target;
        const ReportPrinter::ScopedDialogRunner toFile([&target](QPrintDialog &dialog) {
            dialog.printer()->setOutputFileName(target);
            return true;
        });
        target = dir.filePath(QStringLiteral("sozinho.pdf"));
        QVERIFY(m_viewer->print());
        const std::vector<std::unique_ptr<ReportPage>> alone = m_fixture->generateAll();
        screenPagesWhilePrinting.clear();

        m_viewer->backgroundPages().setSliceMilliseconds(0); // a page a slice: still going when printing starts
        m_viewer->generate();
        processEventsUntilPages(*m_viewer, 3);
        QVERIFY(!m_viewer->pageCountKnown());
        const int before = m_viewer->knownPageCount();
        target = dir.filePath(QStringLiteral("durante.pdf"));
        QVERIFY(m_viewer->print());
        QVERIFY(backgroundDueWhilePrinting);
        QCOMPARE(screenPagesWhilePrinting, std::set<int>{before});
        const QString printedAlone = pdfText(dir.filePath(QStringLiteral("sozinho.pdf")));
        QVERIFY(printedAlone.contains(QStringLiteral("Nº %1").arg(5 * products)));
        QCOMPARE(pdfText(dir.filePath(QStringLiteral("durante.pdf"))), printedAlone);

        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000);
        QVERIFY(!m_viewer->generationFailed());
        QCOMPARE(m_viewer->pageCount(), int(alone.size())); // and nothing kept to raise
        for (const auto &page : alone)
            QCOMPARE(m_viewer->knownPage(page->pageNo)->allTexts(), page->allTexts());
    }

    // A page that fails in the background ends the work (it is not tried again); the user meets the
    // error once, on the way to the pages after the last one generated, however they go there.
    void aFailedPageEndsTheBackgroundAndItsErrorComesOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("go to a later page") << QStringLiteral("goto");
        QTest::newRow("last page") << QStringLiteral("last");
        QTest::newRow("next page from the last one") << QStringLiteral("next");
        QTest::newRow("a page asked for") << QStringLiteral("page");
    }

    void aFailedPageEndsTheBackgroundAndItsErrorComesOnce()
    {
        QFETCH(QString, way);
        int failures = 0;
        ReportBand &header = m_fixture->group->header();
        header.beforePrint = [&, original = header.beforePrint](ReportBand &band) {
            original(band);
            if (m_fixture->main->fieldByName(QStringLiteral("AGRUPAMENTO")).asString() == QStringLiteral("E")) {
                ++failures;
                throw Error(QStringLiteral("Falha ao ler as conferências do produto E."));
            }
        };
        m_viewer->generate();
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->generationFailed(), 20000);
        QTest::qWait(100);
        QCOMPARE(failures, 1);
        QVERIFY(!m_viewer->backgroundPages().running());
        QCOMPARE(m_viewer->knownPageCount(), 4); // product E starts page 5
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1")); // no page count claimed
        m_viewer->gotoPage(3); // a page before the failure, without a word
        QCOMPARE(m_viewer->absolutePageNo(), 3);

        const auto go = [&] {
            if (way == u"goto")
                m_viewer->gotoPage(6);
            else if (way == u"last")
                m_viewer->lastPage();
            else if (way == u"next") {
                m_viewer->gotoPage(4);
                m_viewer->nextPage();
            } else
                m_viewer->page(5);
        };
        QString message;
        try {
            go();
        } catch (const Error &e) {
            message = e.message();
        }
        QCOMPARE(message, QStringLiteral("Falha ao ler as conferências do produto E."));
        go(); // met once: the failed generation has ended, the last page generated stays
        QCOMPARE(m_viewer->absolutePageNo(), way == u"page" ? 3 : 4);
        QCOMPARE(failures, 1);
    }

    // The background work ends with what it works on: no slice runs after the viewer or the report
    // went, or while the viewer is hidden (a closed window); shown again, it goes on.
    void backgroundEndsWithItsViewer_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("viewer destroyed") << QStringLiteral("viewer");
        QTest::newRow("report destroyed") << QStringLiteral("report");
        QTest::newRow("viewer hidden, then shown") << QStringLiteral("hidden");
        QTest::newRow("fresh generation") << QStringLiteral("fresh");
    }

    void backgroundEndsWithItsViewer()
    {
        QFETCH(QString, way);
        m_viewer->backgroundPages().setSliceMilliseconds(0);
        int headerPrints = 0;
        m_fixture->report.pageHeader().beforePrint = [&headerPrints](ReportBand &) { ++headerPrints; };
        m_viewer->generate();
        processEventsUntilPages(*m_viewer, 3);
        QVERIFY(!m_viewer->pageCountKnown());
        int printsThen = headerPrints;
        if (way == u"viewer") {
            m_viewer.reset();
        } else if (way == u"report") {
            m_fixture->report.pageHeader().beforePrint = nullptr;
            m_fixture.reset();
            QVERIFY(!m_viewer->generated());
        } else if (way == u"hidden") {
            m_viewer->hide();
            QVERIFY(!m_viewer->backgroundPages().running());
        } else {
            m_viewer->generate();
            QCOMPARE(m_viewer->knownPageCount(), 1);
            printsThen = headerPrints;
        }
        QTest::qWait(100);
        if (way == u"fresh") {
            QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000);
            QCOMPARE(headerPrints - printsThen, products - 1); // the fresh generation's pages after its first
            QCOMPARE(m_viewer->knownPageCount(), products);
            return;
        }
        QCOMPARE(headerPrints, printsThen); // nothing generated since
        if (way == u"hidden") {
            m_viewer->show();
            QTRY_VERIFY_WITH_TIMEOUT(m_viewer->pageCountKnown(), 20000);
            QCOMPARE(headerPrints, products);
        }
    }

    void pagesAfterAnExportContinueWhereTheyWere()
    {
        // Without a reprinted header nothing re-runs the check rows on a new page: the export in
        // between leaves the last product's rows in the child's dataset.
        ShipmentReport fixture({3, 50, 2});
        fixture.group->reprintOnSubsequentPage = false;
        ReportViewer viewer;
        viewer.setReport(&fixture.report);
        viewer.generate();
        viewer.gotoPage(2); // B's first page
        QTemporaryDir dir;
        ReportOutput::exportPdf(fixture.report, dir.filePath(QStringLiteral("between.pdf")));
        viewer.nextPage();
        const QStringList texts = viewer.currentPage()->allTexts();
        QVERIFY(texts.contains(QStringLiteral("B-40")));
        QVERIFY(texts.contains(QStringLiteral("B-50")));
    }

    void errorOnALaterPageKeepsThePagesShown()
    {
        m_viewer->generate();
        m_fixture->report.pageHeader().beforePrint = [](ReportBand &) { throw Error(QStringLiteral("falhou")); };
        QVERIFY_THROWS_EXCEPTION(Error, m_viewer->gotoPage(3));
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        m_viewer->nextPage(); // the failed generation has ended: the first page stays
        QCOMPARE(m_viewer->absolutePageNo(), 1);
        QVERIFY(m_viewer->currentPage()->allTexts().contains(QStringLiteral("Produto A")));
        QCOMPARE(m_viewer->status(), QStringLiteral("Página 1")); // no page count claimed
    }

    void reportDestroyedFirstLeavesAnEmptyViewer()
    {
        m_viewer->generate();
        m_fixture.reset();
        QVERIFY(!m_viewer->report());
        m_viewer->nextPage();
        QCOMPARE(m_viewer->absolutePageNo(), 0);
        QVERIFY(!m_viewer->currentPage());
        m_viewer->repaint();
    }

    void generationErrorPropagatesAndLeavesNothingGenerated()
    {
        m_fixture->report.pageHeader().beforePrint = [](ReportBand &) { throw Error(QStringLiteral("falhou")); };
        QVERIFY_THROWS_EXCEPTION(Error, m_viewer->generate());
        QVERIFY(!m_viewer->generated());
        QCOMPARE(m_viewer->absolutePageNo(), 0);
        m_fixture->report.pageHeader().beforePrint = nullptr;
        m_viewer->generate(); // the next try starts afresh
        QCOMPARE(m_viewer->absolutePageNo(), 1);
    }

private:
    std::unique_ptr<ShipmentReport> m_fixture;
    std::unique_ptr<ReportViewer> m_viewer;
};

QTEST_MAIN(TestReportViewer)
#include "tst_reportviewer.moc"
