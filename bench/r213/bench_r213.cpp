// bench_r213 STAND-IN [RUNS]
// On a plant-scale stand-in (r213-hostdb init ... --sample --scale N) and its documented shipment
// (company 1, 14/03/2025, destination 1, every order), measures:
//   - the run's statements and main query alone (both keys + Q_Relatorio),
//   - pressing "&Visualiza" until the preview shows its first page,
//   - "&Imprime" to a PDF file (every page), with the page count;
//   - the first page with the outline declared against without it (the engine before outlines);
//   - the preview's outline whole: from the first page on screen until the pages after it, generated
//     in the background, are all there; the longest background slice and event-loop wait (with
//     R213_SNAPSHOT_DIR set, the window one second after its first page, as a PNG, and the first
//     run's PDF);
//   - find: a text on the current page, and the last page's page number from page 1;
//   - the page-pictures panel scrolled through, frame by frame;
//   - the check table to a spreadsheet (XLSX), every check row;
//   - the PDF with bookmarks against the same PDF without them.
// It adds its own login and role password to the stand-in (fresh random ones each time).
#include "engine/HostDrivers.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "forms/U_Preview7.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBackgroundPages.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportSidePanels.h"
#include "platform/report/ReportSpreadsheet.h"
#include "platform/report/ReportViewer.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"
#include "reports/U_RControlePreEmbarqueV2.h"
#include "session/U_Global_Library.h"
#include "common/Stats.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
QString randomSecret()
{
    QString s;
    for (int i = 0; i < 24; ++i)
        s += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    return s;
}

// Processor time of the whole process (every thread), in milliseconds.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Turns the report's outline declarations on or off (off: the engine as it was before outlines).
void setOutline(Report &report, bool on)
{
    report.groups().front()->header().outline.level = on ? 0 : -1;
    report.detail().outline.level = on ? 1 : -1;
}

void setShipment(TF_RControlePreEmbarqueV2 &w)
{
    w.DBLookupComboBoxEmpresa->setKeyValue(1);
    w.cxDateEditData->setDate(QDate(2025, 3, 14));
    w.DBLookupComboBox1->setKeyValue(1);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    registerHostDrivers();
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    if (argc < 2) {
        std::fprintf(stderr, "uso: bench_r213 STAND-IN [RUNS]\n");
        return 2;
    }
    const QString database = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString password = randomSecret();
    const QString role = randomSecret();
    {
        QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("bench-admin"), database);
        SqliteHostSetup::setLogin(admin, QStringLiteral("bench"), password);
        SqliteHostSetup::setRolePassword(admin, QStringLiteral("VELKA_USER"), role);
        SqliteHostSetup::grantCompany(admin, QStringLiteral("bench"), 1);
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));

    LibraryConfig config;
    config.rolePassword = role;
    TGlobal_Library module(config);
    Global_Library = &module;
    Connection &c = *module.DBXConnection;
    c.setDatabase(database);
    c.setUserName(QStringLiteral("bench"));
    c.setPassword(password);
    c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
    c.open();
    QString lastError;
    LibraryApplication::setErrorBoxHandler([&](const QString &m) { lastError = m; });

    std::vector<double> queries, firstPage, pdf, pdfCpu;
    int pages = 0;
    int rows = 0;
    QTemporaryDir dir;
    for (int run = 0; run < runs; ++run) {
        auto w = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        w->show();
        setShipment(*w);

        // The statements and the main query alone, as the run binds them.
        QElapsedTimer t;
        t.start();
        R213Selection shipment;
        shipment.codigo_empresa = 1;
        shipment.data = QDate(2025, 3, 14);
        shipment.id_destino_abate = 1;
        w->run().execute(shipment);
        queries.push_back(t.nsecsElapsed() / 1e6);
        rows = w->run().Q_Relatorio->recordCount();

        // Pressing "&Visualiza" until the first page is on screen.
        double shown = -1;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (CF_Preview7 && CF_Preview7->isExecuted() && CF_Preview7->ppViewer1->knownPageCount() >= 1) {
                if (shown < 0) {
                    shown = t.nsecsElapsed() / 1e6;
                    CF_Preview7->close();
                }
            }
        });
        poll.start();
        t.restart();
        w->B_Visualiza->click();
        poll.stop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        firstPage.push_back(shown);

        // "&Imprime" to a PDF file: every page.
        w->setPdfOutput(dir.filePath(QStringLiteral("r213.pdf")));
        t.restart();
        const double cpuBefore = processCpuMs();
        w->B_Imprime->click();
        pdf.push_back(t.nsecsElapsed() / 1e6);
        pdfCpu.push_back(processCpuMs() - cpuBefore);
        pages = w->pdfPagesWritten();
        // The first run's PDF kept beside the pictures (R213_SNAPSHOT_DIR), to compare outputs.
        if (const QString snapshots = qEnvironmentVariable("R213_SNAPSHOT_DIR"); run == 0 && !snapshots.isEmpty())
            QFile::copy(dir.filePath(QStringLiteral("r213.pdf")), QDir(snapshots).filePath(QStringLiteral("r213.pdf")));
    }
    // ---- outline, find, pictures, spreadsheet, bookmarks: on one run of the shipment.
    std::vector<double> sheetQueries, sheetWalk, firstWith, firstWithout, findHere, findLast, xlsx, pdfWith, pdfWithout, frames;
    std::vector<double> outlineWhole, longestSlice, longestWait;
    int outlineProducts = 0;
    int outlinePages = 0;
    int sheetRows = 0;
    int lastPage = 0;
    {
        auto w = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        setShipment(*w);
        R213Selection shipment;
        shipment.codigo_empresa = 1;
        shipment.data = QDate(2025, 3, 14);
        shipment.id_destino_abate = 1;
        w->run().execute(shipment);
        Report &report = *w->run().ppRelatorio;
        for (int run = 0; run < runs; ++run) {
            for (const bool outline : {true, false}) {
                setOutline(report, outline);
                TCF_Preview7 preview;
                preview.ppViewer1->setReport(&report);
                preview.OutlinePanel->setVisible(outline);
                preview.resize(1280, 900);
                preview.show();
                QElapsedTimer t;
                t.start();
                preview.ppViewer1->generate();
                preview.ppViewer1->repaint();
                (outline ? firstWith : firstWithout).push_back(t.nsecsElapsed() / 1e6);
            }
        }
        setOutline(report, true);

        // The outline whole: the window's event loop runs while the pages after the first come in the
        // background; a zero timer beside it tells the longest the loop waited between its turns.
        for (int run = 0; run < runs; ++run) {
            TCF_Preview7 preview;
            ReportViewer &viewer = *preview.ppViewer1;
            viewer.setReport(&report);
            preview.OutlinePanel->setVisible(true);
            preview.resize(1280, 900);
            preview.show();
            QElapsedTimer t;
            t.start();
            viewer.generate();
            viewer.repaint();
            const qint64 shown = t.nsecsElapsed();
            qint64 lastTurn = shown;
            qint64 wait = 0;
            QTimer turns;
            turns.setInterval(0);
            QObject::connect(&turns, &QTimer::timeout, [&] {
                const qint64 now = t.nsecsElapsed();
                wait = std::max(wait, now - lastTurn);
                lastTurn = now;
            });
            turns.start();
            const QDeadlineTimer deadline(60000);
            while (!viewer.pageCountKnown() && !viewer.generationFailed() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            outlineWhole.push_back(viewer.pageCountKnown() ? (t.nsecsElapsed() - shown) / 1e6 : -1);
            longestSlice.push_back(viewer.backgroundPages().longestSliceMs());
            longestWait.push_back(wait / 1e6);
            outlineProducts = preview.OutlinePanel->topLevelItemCount();
            outlinePages = viewer.knownPageCount();
            // The window one second after its first page (R213_SNAPSHOT_DIR): the outline whole by then.
            if (const QString snapshots = qEnvironmentVariable("R213_SNAPSHOT_DIR"); run == 0 && !snapshots.isEmpty()) {
                while (t.nsecsElapsed() - shown < 1000000000LL)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                preview.grab().save(snapshots + QStringLiteral("/r213-preview-plant-1s.png"));
            }
        }

        // Find: from page 1, a text on it, then the last page's number (every page generated on the way).
        ReportViewer viewer;
        viewer.resize(1280, 900);
        viewer.setReport(&report);
        for (int run = 0; run < runs; ++run) {
            viewer.generate();
            ReportFinder finder(&viewer);
            bool done = false;
            QObject::connect(&finder, &ReportFinder::found, [&] { done = true; });
            QObject::connect(&finder, &ReportFinder::notFound, [&] { done = true; });
            QElapsedTimer t;
            t.start();
            finder.find(QStringLiteral("br4507"), false, ReportFinder::Direction::Forward);
            findHere.push_back(done && viewer.highlight().pageNo == 1 ? t.nsecsElapsed() / 1e6 : -1);
            if (lastPage == 0) {
                ReportViewer counter;
                counter.setReport(&report);
                counter.generate();
                lastPage = counter.pageCount();
                viewer.setReport(&report); // counting was another generation
                viewer.generate();
            }
            viewer.clearHighlight();
            viewer.firstPage();
            done = false;
            t.restart();
            finder.find(QStringLiteral("Página %1").arg(lastPage), true, ReportFinder::Direction::Forward);
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            findLast.push_back(viewer.highlight().pageNo == lastPage ? t.nsecsElapsed() / 1e6 : -1);
        }

        // Page pictures: scrolled through a screenful at a time, each frame painted at once.
        {
            ReportThumbnails pictures(&viewer);
            pictures.resize(pictures.sizeHint().width(), 900);
            pictures.show();
            QScrollBar *bar = pictures.verticalScrollBar();
            QCoreApplication::processEvents();
            QPixmap frame(pictures.viewport()->size());
            for (int position = 0; position <= bar->maximum(); position += 120) {
                bar->setValue(position);
                QElapsedTimer t;
                t.start();
                pictures.viewport()->render(&frame); // the frame a screen would show, painted now
                frames.push_back(t.nsecsElapsed() / 1e6);
            }
        }

        // Spreadsheet and the PDF with and without bookmarks.
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer t;
            t.start();
            sheetRows = w->run().exportSpreadsheet(dir.filePath(QStringLiteral("r213.xlsx")));
            xlsx.push_back(t.nsecsElapsed() / 1e6);
            // The same walk with the check rows' queries timed apart.
            ReportBand &groupHeader = report.groups().front()->header();
            const ReportBand::Event event = groupHeader.beforePrint;
            qint64 inQueries = 0;
            groupHeader.beforePrint = [&](ReportBand &band) {
                QElapsedTimer q;
                q.start();
                event(band);
                inQueries += q.nsecsElapsed();
            };
            t.restart();
            ReportSheetRows(report).run([](const std::vector<ReportSheetCell> &) {});
            sheetWalk.push_back(t.nsecsElapsed() / 1e6);
            sheetQueries.push_back(inQueries / 1e6);
            groupHeader.beforePrint = event;
            for (const bool outline : {true, false}) {
                setOutline(report, outline);
                t.restart();
                ReportOutput::exportPdf(report, dir.filePath(QStringLiteral("marcadores.pdf")));
                (outline ? pdfWith : pdfWithout).push_back(t.nsecsElapsed() / 1e6);
            }
            setOutline(report, true);
        }
    }
    if (!lastError.isEmpty())
        std::fprintf(stderr, "erro: %s\n", qPrintable(lastError));
    Global_Library = nullptr;

    const double q = median(queries), f = median(firstPage), p = median(pdf);
    std::printf("stand-in: %s, shipment rows (order x product): %d, pages: %d, runs: %d (medians)\n",
                qPrintable(database), rows, pages, runs);
    std::printf("statements + main query:            %8.1f ms\n", q);
    std::printf("Visualiza -> first page on screen:  %8.1f ms  (%.1f ms after the queries)\n", f, f - q);
    std::printf("Imprime -> PDF file, every page:    %8.1f ms  (%.2f ms a page, wanted <= 2.0 ms; queries, generation "
                "and bookmarks included); processor time of every thread %.1f ms\n", p, pages ? p / pages : 0.0,
                median(pdfCpu));
    const double fw = median(firstWith), fo = median(firstWithout);
    std::printf("first page in the preview, outline declared and its panel shown: %.1f ms; without: %.1f ms; "
                "ratio %.2f (wanted <= 1.2)\n", fw, fo, fo > 0 ? fw / fo : 0.0);
    std::sort(longestSlice.begin(), longestSlice.end());
    std::sort(longestWait.begin(), longestWait.end());
    std::printf("preview outline whole, %d products over %d pages: %.1f ms after the first page on screen (wanted <= "
                "1000 ms); longest background slice %.2f ms, worst run %.2f ms (wanted <= 16 ms); longest event-loop "
                "wait %.2f ms, worst run %.2f ms\n", outlineProducts, outlinePages, median(outlineWhole),
                median(longestSlice), longestSlice.empty() ? 0.0 : longestSlice.back(), median(longestWait),
                longestWait.empty() ? 0.0 : longestWait.back());
    std::printf("find, first hit on the page shown:  %8.2f ms  (wanted <= 50 ms)\n", median(findHere));
    std::printf("find \"Página %d\" from page 1:     %8.1f ms  (wanted <= 400 ms; every page generated on the way)\n",
                lastPage, median(findLast));
    std::sort(frames.begin(), frames.end());
    std::printf("page pictures scrolled, %zu frames:  median %.2f ms, slowest %.2f ms  (60 frames a second: <= 16.7 ms)\n",
                frames.size(), median(frames), frames.empty() ? 0.0 : frames.back());
    std::printf("spreadsheet (XLSX), %d check rows:  %8.1f ms  (wanted <= 400 ms); the rows alone, no file: %.1f ms, "
                "of which the group header events (check rows from memory, read in one pass): %.1f ms\n",
                sheetRows, median(xlsx), median(sheetWalk), median(sheetQueries));
    const double pw = median(pdfWith), po = median(pdfWithout);
    std::printf("PDF with bookmarks: %.1f ms; without: %.1f ms; ratio %.3f (wanted <= 1.1)\n", pw, po, po > 0 ? pw / po : 0.0);
    return lastError.isEmpty() ? 0 : 1;
}
