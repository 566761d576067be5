// bench_r213 STAND-IN [RUNS]
// On a plant-scale stand-in (r213-hostdb init ... --sample --scale N) and its documented shipment
// (company 1, 14/03/2025, destination 1, every order), measures:
//   - the run's statements and main query alone (both keys + Q_Relatorio),
//   - pressing "&Visualiza" until the preview shows its first page,
//   - "&Imprime" to a PDF file (every page), with the page count.
// It adds its own login and role password to the stand-in (fresh random ones each time).
#include "engine/HostDrivers.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "forms/U_Preview7.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/Query.h"
#include "platform/report/ReportViewer.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"
#include "reports/U_RControlePreEmbarqueV2.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
QString randomSecret()
{
    QString s;
    for (int i = 0; i < 24; ++i)
        s += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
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

    std::vector<double> queries, firstPage, pdf;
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
        w->B_Imprime->click();
        pdf.push_back(t.nsecsElapsed() / 1e6);
        pages = w->pdfPagesWritten();
    }
    if (!lastError.isEmpty())
        std::fprintf(stderr, "erro: %s\n", qPrintable(lastError));
    Global_Library = nullptr;

    const double q = median(queries), f = median(firstPage), p = median(pdf);
    std::printf("stand-in: %s, shipment rows (order x product): %d, pages: %d, runs: %d (medians)\n",
                qPrintable(database), rows, pages, runs);
    std::printf("statements + main query:            %8.1f ms\n", q);
    std::printf("Visualiza -> first page on screen:  %8.1f ms  (%.1f ms after the queries)\n", f, f - q);
    std::printf("Imprime -> PDF file, every page:    %8.1f ms  (%.2f ms a page)\n", p, pages ? p / pages : 0.0);
    return lastError.isEmpty() ? 0 : 1;
}
