// The preview window over a small four-page report: showing, generation once per showing, page
// entry, keyboard scrolling across pages, closing, errors while generating, deferred release.
#include "../common/MemoryDataSet.h"
#include "forms/NumEdit.h"
#include "forms/U_Preview7.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/report/Report.h"
#include "platform/app/FileKind.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportDialogs.h"
#include "platform/report/PdfSignature.h"
#include "platform/report/ReportViewer.h"

#include <QApplication>
#include <QDir>
#include <QPrintDialog>
#include <QPrinter>
#include <QWheelEvent>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportSidePanels.h"
#include <QLabel>
#include <QProcess>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Sixteen products, four to an A4 page: four pages (or as many pages as asked for).
struct FourPageReport {
    // Four rows per page: pages = 1120 makes 4480 rows, and the weight of row i is 1234.5·i, so
    // row 2 weighs 2469.
    explicit FourPageReport(int pages = 4)
    {
        std::vector<Row> rows;
        for (int i = 1; i <= 4 * pages; ++i)
            rows.push_back({QStringLiteral("Produto %1").arg(i), 1234.5 * i});
        data = std::make_unique<MemoryDataSet>(
            std::vector<FieldDef>{{QStringLiteral("DESCRICAO")}, {QStringLiteral("PESO"), FieldType::Float}}, std::move(rows));
        data->open();

        DataPipeline *pipe = report.addPipeline(QStringLiteral("Produtos"), data.get());
        report.setMainPipeline(pipe);

        ReportBand &header = report.pageHeader();
        header.setHeightMm(14);
        auto *title = header.add<ReportLabel>(QStringLiteral("Titulo"), QStringLiteral("RELATÓRIO DE TESTE DA VISUALIZAÇÃO"));
        title->setGeometryMm(0, 2, 197, 6);
        title->autoSize = false;
        title->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        title->font.bold = true;
        title->font.pointSize = 12;
        header.add<ReportLine>(QStringLiteral("Regua"), ReportLine::Position::Bottom)->setGeometryMm(0, 12, 197, 1);
        // Header prints are counted across every generation, so failOnPage = 3 fails the third
        // header printed overall; in the first generation that is page 3's header.
        header.beforePrint = [this](ReportBand &) {
            ++headerPrints;
            if (failGeneration || headerPrints == failOnPage)
                throw Error(QStringLiteral("Falha ao gerar o relatório."));
        };
        // Counts each generation started, separately from the header prints.
        report.beforeGenerate = [this] { ++generations; };

        ReportBand &detail = report.detail();
        // A fixed 62 mm detail band holds one product; four of them per page gives the four-page
        // report.
        detail.setHeightMm(62);
        detail.fixedHeight = true;
        auto *box = detail.add<ReportShape>(QStringLiteral("Quadro"));
        box->setGeometryMm(0, 2, 197, 56);
        box->brushColor = QColor(235, 240, 250);
        auto *name = detail.add<ReportDBText>(QStringLiteral("Descricao"), pipe, QStringLiteral("DESCRICAO"));
        name->setGeometryMm(4, 6, 100, 6);
        name->font.bold = true;
        auto *weight = detail.add<ReportDBText>(QStringLiteral("Peso"), pipe, QStringLiteral("PESO"), QStringLiteral("#,##0.000"));
        weight->setGeometryMm(140, 6, 50, 6);
        weight->autoSize = false;
        weight->alignment = Qt::AlignRight;

        ReportBand &footer = report.pageFooter();
        footer.setHeightMm(6);
        auto *pageNo = footer.add<ReportSystemVariable>(QStringLiteral("Pagina"), ReportSystemVariable::Variable::PageNumberDesc);
        pageNo->setGeometryMm(160, 1, 37, 4);
        pageNo->autoSize = false;
        pageNo->alignment = Qt::AlignRight;
    }

    // Declared before report, so the report is destroyed first while the data set its pipeline
    // reads from is still alive.
    std::unique_ptr<MemoryDataSet> data;
    Report report;
    int headerPrints = 0;
    int generations = 0; // generations started: each showing makes one
    bool failGeneration = false;
    int failOnPage = 0; // the page header of that page fails (counted over every generation)
};

// A throwaway NSS database protected by kPassword with one self-signed certificate, "Chave Teste"
// of "Planta Teste"; made once (NSS stays open on the first database for the process).
const QString kPassword = QStringLiteral("segredo-do-teste");

// Builds the certificate database on the first call only; later calls return the folder at once,
// and the caller treats an empty result as failure.
QString signingDatabase()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (made)
        return dir.filePath(QStringLiteral("nss"));
    // The sql: prefix makes certutil use the NSS SQLite database format; callers get the folder
    // path without the prefix.
    const QString db = QStringLiteral("sql:") + dir.filePath(QStringLiteral("nss"));
    const QString pw = dir.filePath(QStringLiteral("pw"));
    QFile noise(dir.filePath(QStringLiteral("noise")));
    QFile pwFile(pw);
    if (!QDir(dir.path()).mkpath(QStringLiteral("nss")) || !noise.open(QIODevice::WriteOnly)
        || !pwFile.open(QIODevice::WriteOnly))
        return QString();
    // Fed to certutil -z as seed data for key generation.
    noise.write(QByteArray(64, 'r') + dir.path().toUtf8());
    noise.close();
    // certutil -f reads the database password from this file, one line ending in a newline.
    pwFile.write(kPassword.toUtf8() + '\n');
    pwFile.close();
    const auto run = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("certutil"), args);
        // A run succeeds only when certutil ends normally with exit code 0 within 60 seconds.
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // -N creates the database, and only when that succeeds does -S make a self-signed RSA 2048
    // certificate signed with SHA256, valid 24 months and trusted for signing.
    made = run({QStringLiteral("-N"), QStringLiteral("-d"), db, QStringLiteral("-f"), pw})
           && run({QStringLiteral("-S"), QStringLiteral("-d"), db, QStringLiteral("-f"), pw, QStringLiteral("-n"),
                   QStringLiteral("Chave Teste"), QStringLiteral("-s"), QStringLiteral("CN=Planta Teste,C=BR"),
                   QStringLiteral("-x"), QStringLiteral("-t"), QStringLiteral("CT,C,C"), QStringLiteral("-k"),
                   QStringLiteral("rsa"), QStringLiteral("-g"), QStringLiteral("2048"), QStringLiteral("-Z"),
                   QStringLiteral("SHA256"), QStringLiteral("-v"), QStringLiteral("24"), QStringLiteral("-z"),
                   noise.fileName()});
    // The password file is deleted once the database exists; the tests pass kPassword through
    // Settings instead.
    QFile::remove(pw);
    return made ? dir.filePath(QStringLiteral("nss")) : QString();
}

// Anywhere means no fixed position: positionFor returns -1 for it and callers skip the position
// comparison.
enum Position { Top, Bottom, TenStepsDown, TenStepsAboveBottom, Anywhere };

int bottomOf(const ReportViewer &viewer)
{
    // The largest scroll position: a vertical range of 3000 with 800 visible gives 2200.
    return viewer.verticalRange() - viewer.clientHeight();
}

int positionFor(const ReportViewer &viewer, Position position)
{
    switch (position) {
    case Top: return 0;
    case Bottom: return bottomOf(viewer);
    case TenStepsDown: return 10 * viewer.verticalStep();
    case TenStepsAboveBottom: return bottomOf(viewer) - 10 * viewer.verticalStep();
    case Anywhere: break;
    }
    return -1;
}

} // namespace

class TstPreview7 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openingShowsPageOneAtPageWidthGeneratedOnce();
    void typingAPageNumberAndEnterShowsThatPage();
    void keyboardInThePageBox_data();
    void keyboardInThePageBox();
    void pageBoxTakesAnyPageOfTheReportAndRefusesOthers_data();
    void pageBoxTakesAnyPageOfTheReportAndRefusesOthers();
    void menuShortcutsWorkFromAnyControl_data();
    void menuShortcutsWorkFromAnyControl();
    void printCommandsOpenThePrintDialog_data();
    void printCommandsOpenThePrintDialog();
    void escapeClosesFromAnywhere_data();
    void escapeClosesFromAnywhere();
    void errorWhileGeneratingLeavesExecutedClear();
    void pageFailingInTheBackgroundShowsItsErrorOnce();
    void everyShowingGeneratesOnceAndReleaseIsDeferred();
    void findBarFindsMarksAndSaysWhenAbsent();
    void escapeStopsASearchBeforeClosing();
    void closingDuringASearchStopsItAndRestoresTheCursor();
    void findBarSaysWhenItWrapsAndEscGivesThePageBack();
    void wheelAndPageKeysGoOnAtThePagesEdge_data();
    void wheelAndPageKeysGoOnAtThePagesEdge();
    void sidePanelsShowAndHide();
    void spreadsheetFromThePreview();
    void printToFileProposesANameAndKeepsFolderAndRange();
    void printDialogRefusesBeforeItCloses_data();
    void printDialogRefusesBeforeItCloses();
    void saveDialogRefusesBeforeItCloses_data();
    void saveDialogRefusesBeforeItCloses();
    void printToFileSignsWhenTicked_data();
    void printToFileSignsWhenTicked();
    void keyPasswordAskedOnceAndAWrongOneWritesNothing();

private:
    // Shows the window modally with Execute and runs the steps inside its modal loop, once the
    // report has been generated; closes the window if the steps left it open.
    void runPreview(TCF_Preview7 &preview, const std::function<void(TCF_Preview7 &)> &steps, bool waitForGeneration = true);
    // Prints to fileName from the preview through the dialog's own controls: "Assinar digitalmente"
    // set to tick (when offered) and Print. *offered: whether the dialog had the box. Returns the
    // status line.
    QString printFromPreview(const QString &fileName, bool tick, bool *offered);

    // Rebuilt for each test function and data row in init; a test may replace it with a report of
    // another size before showing the window.
    std::unique_ptr<FourPageReport> m_fixture;
    // Collects every error box message in place of showing it, so tests can check what the user
    // would have seen.
    QStringList m_errors;
};

void TstPreview7::initTestCase()
{
    // The folder kept for the next file is the user's preference: a private settings folder here.
    static QTemporaryDir settings;
    // Set before anything reads settings, so the folder kept for the next file is stored in a
    // temporary folder; the static keeps that folder alive until the process ends.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // The handler captures this, which stays valid because QTEST_MAIN keeps the test object for
    // the whole run.
    LibraryApplication::setErrorBoxHandler([this](const QString &message) { m_errors << message; });
}

void TstPreview7::init()
{
    m_fixture = std::make_unique<FourPageReport>();
    m_errors.clear();
}

void TstPreview7::cleanup()
{
    m_fixture.reset();
}

// Execute runs the window's modal loop and returns only when the window closes, so the steps are
// queued with a zero timer to run inside that loop.
void TstPreview7::runPreview(TCF_Preview7 &preview, const std::function<void(TCF_Preview7 &)> &steps, bool waitForGeneration)
{
    bool ran = false;
    QTimer::singleShot(0, &preview, [&] {
        ran = true;
        // The guard closes the window even when a QVERIFY inside the steps returns early, so
        // Execute returns instead of waiting forever.
        const auto closeLeftOpen = qScopeGuard([&] {
            if (preview.isVisible())
                preview.close();
        });
        QVERIFY(QTest::qWaitForWindowActive(&preview));
        // The error test passes false because isExecuted never becomes true when generation fails.
        if (waitForGeneration)
            QTRY_VERIFY(preview.isExecuted());
        steps(preview);
    });
    preview.Execute(&m_fixture->report);
    // Proves the queued steps ran at all before the modal loop ended.
    QVERIFY(ran);
}

void TstPreview7::openingShowsPageOneAtPageWidthGeneratedOnce()
{
    TCF_Preview7 preview;
    int pagesWhenFirstShown = -1; // nothing more than page 1 before it is on screen
    // Only the first pageChanged is recorded: a count of 1 shows the window appeared before the
    // background pages were generated.
    connect(preview.ppViewer1, &ReportViewer::pageChanged, this, [&] {
        if (pagesWhenFirstShown < 0)
            pagesWhenFirstShown = preview.ppViewer1->knownPageCount();
    });
    runPreview(preview, [&](TCF_Preview7 &w) {
        QCOMPARE(pagesWhenFirstShown, 1);
        QVERIFY(w.isMaximized());
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        QCOMPARE(w.ppViewer1->zoomSetting(), ReportViewer::ZoomSetting::PageWidth);
        QCOMPARE(w.AdrockComboBox1->currentText(), QString("Largura da Página"));
        QVERIFY(w.NumEdit1->hasFocus());
        QCOMPARE(w.NumEdit1->text(), QString("1"));
        QVERIFY2(w.L_Status->text().startsWith("Página 1"), qPrintable(w.L_Status->text()));
        QCOMPARE(m_fixture->generations, 1);
        // The pages after the first come in the background, each generated once; then the count shows.
        QTRY_VERIFY(w.ppViewer1->pageCountKnown());
        // Four header prints for four pages: each page was generated exactly once.
        QCOMPARE(m_fixture->headerPrints, 4);
        QCOMPARE(w.L_Status->text(), QString("Página 1 de 4"));
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        // When R213_SCREENSHOTS names a folder, a picture of the window is saved there.
        if (const QString dir = qEnvironmentVariable("R213_SCREENSHOTS"); !dir.isEmpty())
            w.grab().save(dir + "/preview.png");

        // The user picks "Página Inteira": a whole page shows, the focus is back in the page
        // box, and that focus entry does not generate the report again.
        w.AdrockComboBox1->setFocus(Qt::TabFocusReason);
        // Down moves the zoom list from page width to its next entry, whole page.
        QTest::keyClick(w.AdrockComboBox1, Qt::Key_Down);
        QCOMPARE(w.AdrockComboBox1->currentText(), QString("Página Inteira"));
        QCOMPARE(w.ppViewer1->zoomSetting(), ReportViewer::ZoomSetting::WholePage);
        QTRY_VERIFY(w.NumEdit1->hasFocus());
        // Still one generation: the focus coming back to the page box does not start another.
        QCOMPARE(m_fixture->generations, 1);
        QCOMPARE(m_fixture->headerPrints, 4);
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::typingAPageNumberAndEnterShowsThatPage()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        QSignalSpy beeped(w.NumEdit1, &TNumEdit::beeped);
        QTest::keyClick(w.NumEdit1, Qt::Key_3); // the whole text is selected on entry
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);
        QCOMPARE(w.ppViewer1->absolutePageNo(), 3);
        QCOMPARE(w.NumEdit1->text(), QString("3"));
        QVERIFY2(w.L_Status->text().startsWith("Página 3"), qPrintable(w.L_Status->text()));
        QCOMPARE(beeped.count(), 1); // the Enter character itself is refused by the box
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::keyboardInThePageBox_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<int>("expectedAt");

    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    // Page 2 scrolled to its bottom: Page Down goes on to page 3 at its top.
    QTest::newRow("Page Down at the bottom") << 2 << int(Bottom) << int(Qt::Key_PageDown) << none << 3 << int(Top);
    // At page 2's top, Page Up goes back to page 1, shown from its bottom.
    QTest::newRow("Page Up at the top") << 2 << int(Top) << int(Qt::Key_PageUp) << none << 1 << int(Bottom);
    QTest::newRow("Page Down inside a page") << 2 << int(Top) << int(Qt::Key_PageDown) << none << 2 << int(TenStepsDown);
    QTest::newRow("Page Up inside a page") << 2 << int(Bottom) << int(Qt::Key_PageUp) << none << 2 << int(TenStepsAboveBottom);
    QTest::newRow("Page Up at the first page's top") << 1 << int(Top) << int(Qt::Key_PageUp) << none << 1 << int(Top);
    QTest::newRow("Page Down at the last page's bottom") << 4 << int(Bottom) << int(Qt::Key_PageDown) << none << 4 << int(Bottom);
    // Ctrl+End goes to the last page, 4, at its top, wherever the page box started.
    QTest::newRow("Ctrl+End") << 2 << int(Bottom) << int(Qt::Key_End) << ctrl << 4 << int(Top);
    QTest::newRow("End") << 2 << int(Top) << int(Qt::Key_End) << none << 2 << int(Bottom);
    QTest::newRow("Ctrl+Home") << 3 << int(Bottom) << int(Qt::Key_Home) << ctrl << 1 << int(Top);
    QTest::newRow("Ctrl+Home on the first page") << 1 << int(Bottom) << int(Qt::Key_Home) << ctrl << 1 << int(Top);
    QTest::newRow("Home") << 3 << int(Bottom) << int(Qt::Key_Home) << none << 3 << int(Top);
    // With Shift added, Ctrl+Home only scrolls page 3 to its top and does not go to page 1.
    QTest::newRow("Ctrl+Shift+Home scrolls") << 3 << int(Bottom) << int(Qt::Key_Home) << int(Qt::ControlModifier | Qt::ShiftModifier)
                                             << 3 << int(Top);
}

void TstPreview7::keyboardInThePageBox()
{
    QFETCH(int, startPage);
    QFETCH(int, startAt);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expectedPage);
    QFETCH(int, expectedAt);

    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        ReportViewer &viewer = *w.ppViewer1;
        // The Ten-steps positions only differ from the top and the bottom when the page is taller
        // than the viewer by more than ten steps.
        QVERIFY2(bottomOf(viewer) > 10 * viewer.verticalStep(), "the page is taller than the viewer");
        viewer.gotoPage(startPage);
        viewer.setVerticalPosition(positionFor(viewer, Position(startAt)));

        // The key goes to the page box, not the viewer; the checks show that the page box passes
        // it on to the page navigation.
        QTest::keyClick(w.NumEdit1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        QCOMPARE(viewer.absolutePageNo(), expectedPage);
        // The page box's value follows the page shown after the key.
        QCOMPARE(w.NumEdit1->value(), TNumEdit::Extended(expectedPage));
        if (expectedAt != Anywhere)
            QCOMPARE(viewer.verticalPosition(), positionFor(viewer, Position(expectedAt)));
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::pageBoxTakesAnyPageOfTheReportAndRefusesOthers_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("startPage");
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QString>("refusal"); // empty: the page shows

    // 1120 pages make a report of 4480 rows; page 1100 is reached by typing it and pressing Enter.
    QTest::newRow("1100 of 1,120 pages") << 1120 << 1 << false << "1100" << 1100 << "";
    // All five digits are typed, but page 99999 does not exist: the viewer stays on 7 and the
    // status line gives the refusal with grouped numbers.
    QTest::newRow("the widest number is typed whole") << 1120 << 7 << false << "99999" << 7
                                                      << "A página 99.999 não existe: o relatório tem 1.120 páginas.";
    QTest::newRow("typing replaces the number shown") << 4 << 4 << false << "3" << 3 << "";
    QTest::newRow("a click selects the number") << 4 << 4 << true << "2" << 2 << "";
    QTest::newRow("the page shown, from its top") << 4 << 2 << false << "2" << 2 << "";
    QTest::newRow("past the last page") << 15 << 15 << false << "99" << 15
                                        << "A página 99 não existe: o relatório tem 15 páginas.";
    // Page 0 is refused like a page past the end, and the viewer stays on page 2.
    QTest::newRow("page 0") << 4 << 2 << false << "0" << 2 << "A página 0 não existe: o relatório tem 4 páginas.";
}

void TstPreview7::pageBoxTakesAnyPageOfTheReportAndRefusesOthers()
{
    QFETCH(int, pages);
    QFETCH(int, startPage);
    QFETCH(bool, click);
    QFETCH(QString, typed);
    QFETCH(int, expectedPage);
    QFETCH(QString, refusal);

    // Replaced before the window is created, so Execute receives the report with the requested
    // number of pages.
    m_fixture = std::make_unique<FourPageReport>(pages);
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        ReportViewer &viewer = *w.ppViewer1;
        viewer.gotoPage(startPage);
        // Starting from the page's bottom shows both outcomes: a shown page jumps to position 0,
        // while a refusal leaves the position at the bottom.
        viewer.setVerticalPosition(bottomOf(viewer));
        QVERIFY(w.NumEdit1->hasFocus()); // its usual state
        if (click) {
            // With the caret moved first, the selection checked after the click can only come from
            // the click itself.
            w.NumEdit1->setCursorPosition(0);
            QTest::mouseClick(w.NumEdit1, Qt::LeftButton, {}, w.NumEdit1->rect().center());
            QTRY_COMPARE(w.NumEdit1->selectedText(), QString::number(startPage));
        }
        QTest::keyClicks(w.NumEdit1, typed);
        QCOMPARE(w.NumEdit1->text(), typed); // nothing typed was cut off
        QTest::keyClick(w.NumEdit1, Qt::Key_Return);

        QCOMPARE(viewer.absolutePageNo(), expectedPage);
        QCOMPARE(w.NumEdit1->text(), QString::number(expectedPage));
        QCOMPARE(w.NumEdit1->selectedText(), QString::number(expectedPage)); // the next number replaces it
        if (refusal.isEmpty()) {
            QCOMPARE(viewer.verticalPosition(), 0);
            QVERIFY2(w.L_Status->text().startsWith(QStringLiteral("Página %1").arg(expectedPage)), qPrintable(w.L_Status->text()));
        } else {
            QCOMPARE(viewer.verticalPosition(), bottomOf(viewer)); // nothing moved
            QCOMPARE(w.L_Status->text(), refusal);
        }
        // Out of the box, the number shows whole with its separator.
        const QString shown = QLocale().toString(TCF_Preview7::widestPageNo);
        QVERIFY(w.NumEdit1->fontMetrics().horizontalAdvance(shown) < w.NumEdit1->width());
        if (const QString dir = qEnvironmentVariable("R213_SCREENSHOTS"); !dir.isEmpty() && pages == 1120)
            w.grab(QRect(0, 0, 460, 56)).save(dir + QStringLiteral("/preview-paginacao-%1.png").arg(expectedPage));
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::menuShortcutsWorkFromAnyControl_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expectedFocus");
    // Ctrl+Z is the edit's own undo key too: the window's menu takes it first.
    QTest::newRow("Ctrl+Z from the page box") << "NumEdit1" << int(Qt::Key_Z) << "AdrockComboBox1";
    QTest::newRow("Ctrl+G from the viewer") << "ppViewer1" << int(Qt::Key_G) << "NumEdit1";
    QTest::newRow("Ctrl+G from the zoom list") << "AdrockComboBox1" << int(Qt::Key_G) << "NumEdit1";
}

void TstPreview7::menuShortcutsWorkFromAnyControl()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(QString, expectedFocus);
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        auto *target = w.findChild<QWidget *>(focused);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        // Ctrl+Z moves the focus to the zoom list and Ctrl+G to the page box, whichever control
        // held the focus when the key was pressed.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), expectedFocus);
        // Moving the focus between controls starts no new generation.
        QCOMPARE(m_fixture->generations, 1);
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::printCommandsOpenThePrintDialog_data()
{
    QTest::addColumn<bool>("byShortcut");
    QTest::newRow("Imprime button") << false;
    QTest::newRow("Ctrl+P in the page box") << true;
}

void TstPreview7::printCommandsOpenThePrintDialog()
{
    QFETCH(bool, byShortcut);
    int dialogs = 0;
    // Replaces the print dialog for its lifetime; returning false answers as if the user
    // cancelled.
    const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &) {
        ++dialogs;
        return false; // the user cancels
    });
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        if (byShortcut)
            QTest::keyClick(w.NumEdit1, Qt::Key_P, Qt::ControlModifier);
        else
            QTest::mouseClick(w.B_Imprime, Qt::LeftButton);
        QCOMPARE(dialogs, 1);
        // Cancelling the print dialog leaves the preview open.
        QVERIFY(w.isVisible());
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::escapeClosesFromAnywhere_data()
{
    QTest::addColumn<QString>("focused");
    QTest::newRow("page box") << "NumEdit1";
    QTest::newRow("zoom list") << "AdrockComboBox1";
    QTest::newRow("viewer") << "ppViewer1";
}

void TstPreview7::escapeClosesFromAnywhere()
{
    QFETCH(QString, focused);
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        auto *target = w.findChild<QWidget *>(focused);
        QVERIFY(target);
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Escape);
        // The window hides once the Escape is handled; QTRY waits for it.
        QTRY_VERIFY(!w.isVisible());
    });
}

void TstPreview7::errorWhileGeneratingLeavesExecutedClear()
{
    m_fixture->failGeneration = true;
    TCF_Preview7 preview;
    runPreview(
        preview,
        [&](TCF_Preview7 &w) {
            // Generation fails on the first header print, and exactly one error box is reported.
            QTRY_COMPARE(m_errors.size(), 1);
            QCOMPARE(m_errors.first(), QString("Falha ao gerar o relatório."));
            QVERIFY(!w.isExecuted());
            QVERIFY(w.isVisible()); // the window stays open

            // The next focus entry into the page box tries again.
            m_fixture->failGeneration = false;
            // The focus leaves the page box and comes back, making a new entry, which the test
            // expects to retry generation.
            w.AdrockComboBox1->setFocus(Qt::TabFocusReason);
            w.NumEdit1->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(w.isExecuted());
            QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        },
        false);
    // After the window closes there is still only the one error: the retry reported nothing new.
    QCOMPARE(m_errors.size(), 1);
}

// A page failing in the background says nothing until the user goes past the pages before it;
// then its error shows once, and the window stays on the last page generated.
void TstPreview7::pageFailingInTheBackgroundShowsItsErrorOnce()
{
    m_fixture->failOnPage = 3;
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        // Generation stops at page 3's header, which fails, so only pages 1 and 2 are known.
        QTRY_VERIFY(w.ppViewer1->generationFailed());
        QCOMPARE(w.ppViewer1->knownPageCount(), 2);
        QVERIFY(m_errors.isEmpty());
        QCOMPARE(w.L_Status->text(), QString("Página 1")); // no page count claimed
        w.SpeedButton6->click(); // the last page
        QCOMPARE(m_errors, QStringList{QString("Falha ao gerar o relatório.")});
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        // The second click reaches page 2, the last page actually generated.
        w.SpeedButton6->click();
        QCOMPARE(w.ppViewer1->absolutePageNo(), 2);
        w.SpeedButton5->click(); // next, from the last page generated
        QCOMPARE(w.ppViewer1->absolutePageNo(), 2);
        QCOMPARE(m_errors.size(), 1);
        // Three header prints: pages 1 and 2 plus the failing page 3; nothing was generated again
        // after the failure.
        QCOMPARE(m_fixture->headerPrints, 3);
    });
}

void TstPreview7::everyShowingGeneratesOnceAndReleaseIsDeferred()
{
    // CF_Preview7 is checked with isNull below, after the window has been deleted, so the test
    // expects it to become null.
    CF_Preview7 = new TCF_Preview7;
    for (int showing = 1; showing <= 2; ++showing) {
        runPreview(*CF_Preview7, [&](TCF_Preview7 &w) {
            // The same window shown twice generates twice: 1 on the first showing, 2 on the
            // second.
            QCOMPARE(m_fixture->generations, showing);
            QCOMPARE(w.AdrockComboBox1->currentText(), QString("Largura da Página"));
            w.AdrockComboBox1->setCurrentIndex(1); // left on another choice: the next showing resets it
        });
    }
    // Release only queues the deletion: the window still exists right after it.
    CF_Preview7->Release();
    QVERIFY(CF_Preview7); // released once control is back in the event loop
    // Delivering the queued DeferredDelete events deletes the window, and CF_Preview7 becomes
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(CF_Preview7.isNull());
}

void TstPreview7::findBarFindsMarksAndSaysWhenAbsent()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        QVERIFY(!w.FindBar->isVisible());
        QTest::keyClick(w.NumEdit1, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w.E_Localizar->hasFocus());
        QVERIFY(w.FindBar->isVisible());
        // "Produto 12" is on page 3 (four products a page); accents and case are ignored.
        QTest::keyClicks(w.E_Localizar, QStringLiteral("PRODUTO 12"));
        QTest::keyClick(w.E_Localizar, Qt::Key_Return);
        QTRY_COMPARE(w.ppViewer1->absolutePageNo(), 3);
        QCOMPARE(w.NumEdit1->value(), 3.0); // the page box follows
        QVERIFY(!w.ppViewer1->highlightRect().isEmpty());
        QCOMPARE(w.L_Localizar->text(), QStringLiteral("Encontrado na página 3."));
        // Shift+F3 searches backwards; with a single match it wraps round to page 3 again.
        QTest::keyClick(w.E_Localizar, Qt::Key_F3, Qt::ShiftModifier); // the only hit: wraps to itself
        QTRY_COMPARE(w.ppViewer1->highlight().pageNo, 3);

        w.E_Localizar->clear();
        QTest::keyClicks(w.E_Localizar, QStringLiteral("inexistente"));
        QTest::keyClick(w.E_Localizar, Qt::Key_F3);
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("\"inexistente\" não encontrado."));
        // A failed search clears the highlight but leaves the page shown unchanged.
        QVERIFY(!w.ppViewer1->highlight().valid());
        QCOMPARE(w.ppViewer1->absolutePageNo(), 3); // stays where it was
        QVERIFY(w.isVisible());
    });
}

void TstPreview7::escapeStopsASearchBeforeClosing()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        w.Finder->setSliceMilliseconds(0); // a page per slice: the search is still going when Esc comes
        QTest::keyClick(w.NumEdit1, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w.E_Localizar->hasFocus());
        QTest::keyClicks(w.E_Localizar, QStringLiteral("inexistente"));
        QTest::keyClick(w.E_Localizar, Qt::Key_Return);
        // With zero-length slices the search is still running right after Return, so the Escape
        // below reaches a search in progress.
        QVERIFY(w.Finder->running());
        // The first Escape only stops the search; the bar and the window stay.
        QTest::keyClick(w.E_Localizar, Qt::Key_Escape);
        QVERIFY(!w.Finder->running());
        QCOMPARE(w.L_Localizar->text(), QStringLiteral("Busca interrompida."));
        QVERIFY(w.isVisible());
        QTest::keyClick(w.E_Localizar, Qt::Key_Escape); // nothing to stop: closes the bar
        QVERIFY(!w.FindBar->isVisible());
        QVERIFY(w.isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // on the page: closes the window
        QTRY_VERIFY(!w.isVisible());
    });
}

// The busy cursor is the whole application's: a window closed mid-search must not leave it on.
void TstPreview7::closingDuringASearchStopsItAndRestoresTheCursor()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        w.Finder->setSliceMilliseconds(0); // a page per slice: the search is still going when the window closes
        QTest::keyClick(w.NumEdit1, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w.E_Localizar->hasFocus());
        QTest::keyClicks(w.E_Localizar, QStringLiteral("inexistente"));
        QTest::keyClick(w.E_Localizar, Qt::Key_Return);
        QVERIFY(w.Finder->running());
        // A running search sets the application-wide override cursor.
        QVERIFY(QApplication::overrideCursor());
        // Closing the window from its own button has to stop the search and remove the cursor at
        // once.
        w.B_Sair->click();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.Finder->running());
        QVERIFY(!QApplication::overrideCursor());
    });
    // Lets any pending timers run: no late search slice may set the cursor again after the window
    // closed.
    QTest::qWait(50);
    QVERIFY(!QApplication::overrideCursor());
}

void TstPreview7::findBarSaysWhenItWrapsAndEscGivesThePageBack()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        QTest::keyClick(w.NumEdit1, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(w.E_Localizar->hasFocus());
        // Four products a page: "Produto 12" is on page 3 alone; "Produto 1" also matches 10 to 16.
        QTest::keyClicks(w.E_Localizar, QStringLiteral("produto 12"));
        QTest::keyClick(w.E_Localizar, Qt::Key_Return);
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("Encontrado na página 3."));
        // A second Return with a single match goes round the report's end and finds the same page
        // again, and the message says it continued from the start.
        QTest::keyClick(w.E_Localizar, Qt::Key_Return); // the only hit: round the report's end to itself
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("Continuando do início. Encontrado na página 3."));
        QTest::keyClick(w.E_Localizar, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("Continuando do fim. Encontrado na página 3."));
        w.E_Localizar->clear();
        QTest::keyClicks(w.E_Localizar, QStringLiteral("produto 1"));
        // Going back to page 1 makes the next search start from there.
        w.ppViewer1->firstPage();
        QTest::keyClick(w.E_Localizar, Qt::Key_Return);
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("Encontrado na página 1."));
        QTest::keyClick(w.E_Localizar, Qt::Key_Return); // Produto 10, further on: no wrap
        QTRY_COMPARE(w.L_Localizar->text(), QStringLiteral("Encontrado na página 3."));

        // Esc in the bar closes the bar and gives the page the focus; the window stays.
        QTest::keyClick(w.E_Localizar, Qt::Key_Escape);
        QVERIFY(!w.FindBar->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w.ppViewer1));
        QVERIFY(w.isVisible());
        w.ppViewer1->setVerticalPosition(0);
        // Starting at position 0 of page 3, Page Down scrolls within the page instead of changing
        // page.
        QTest::keyClick(w.ppViewer1, Qt::Key_PageDown); // the page takes the keys again
        QCOMPARE(w.ppViewer1->absolutePageNo(), 3);
        QVERIFY(w.ppViewer1->verticalPosition() > 0);
        QTest::keyClick(w.ppViewer1, Qt::Key_Escape);
        QTRY_VERIFY(!w.isVisible());
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::wheelAndPageKeysGoOnAtThePagesEdge_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<int>("startAt");
    // The values 0 and 1 can never be key codes, so one column can carry either kind of input.
    QTest::addColumn<int>("input"); // a key, or 0 for a wheel notch down, 1 up
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<int>("expectedAt");
    constexpr int wheelDown = 0, wheelUp = 1;
    QTest::newRow("wheel down at the bottom") << 2 << int(Bottom) << wheelDown << 3 << int(Top);
    QTest::newRow("wheel up at the top") << 2 << int(Top) << wheelUp << 1 << int(Bottom);
    QTest::newRow("wheel down inside a page") << 2 << int(Top) << wheelDown << 2 << int(Anywhere);
    QTest::newRow("wheel down at the last page's bottom") << 4 << int(Bottom) << wheelDown << 4 << int(Bottom);
    QTest::newRow("wheel up at the first page's top") << 1 << int(Top) << wheelUp << 1 << int(Top);
    QTest::newRow("PgDn on the page at its bottom") << 2 << int(Bottom) << int(Qt::Key_PageDown) << 3 << int(Top);
    QTest::newRow("PgUp on the page at its top") << 3 << int(Top) << int(Qt::Key_PageUp) << 2 << int(Bottom);
    QTest::newRow("PgDn on the page inside it") << 2 << int(Top) << int(Qt::Key_PageDown) << 2 << int(Anywhere);
}

void TstPreview7::wheelAndPageKeysGoOnAtThePagesEdge()
{
    QFETCH(int, startPage);
    QFETCH(int, startAt);
    QFETCH(int, input);
    QFETCH(int, expectedPage);
    QFETCH(int, expectedAt);
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        ReportViewer &viewer = *w.ppViewer1;
        viewer.gotoPage(startPage);
        viewer.setVerticalPosition(positionFor(viewer, Position(startAt)));
        const int before = viewer.verticalPosition();
        if (input <= 1) {
            const QPointF at(viewer.viewport()->width() / 2.0, viewer.viewport()->height() / 2.0);
            // An angleDelta of ±120 is one notch; a negative y scrolls down and a positive y
            // scrolls up.
            QWheelEvent wheel(at, viewer.viewport()->mapToGlobal(at), QPoint(), QPoint(0, input == 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent straight to the viewport, the widget that takes the viewer's wheel input,
            // without going through focus or window routing.
            QApplication::sendEvent(viewer.viewport(), &wheel);
        } else {
            // The focus is set on the viewer so the page keys reach it rather than the page box.
            viewer.setFocus(Qt::OtherFocusReason);
            QTest::keyClick(&viewer, Qt::Key(input));
        }
        QCOMPARE(viewer.absolutePageNo(), expectedPage);
        QCOMPARE(w.NumEdit1->value(), TNumEdit::Extended(expectedPage));
        if (expectedAt != Anywhere)
            QCOMPARE(viewer.verticalPosition(), positionFor(viewer, Position(expectedAt)));
        else
            QVERIFY(viewer.verticalPosition() > before); // scrolled within the page
    });
    QVERIFY(m_errors.isEmpty());
}

void TstPreview7::sidePanelsShowAndHide()
{
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        // This report declares no outline: its panel stays off, the pictures can be shown.
        QVERIFY(!w.OutlinePanel->isVisible());
        QVERIFY(!w.B_Estrutura->isEnabled());
        QVERIFY(!w.B_Planilha->isEnabled()); // nor a table
        w.B_Miniaturas->click();
        QTRY_VERIFY(w.ThumbnailsPanel->isVisible());
        QVERIFY(w.Miniaturas1->isChecked());
        w.ThumbnailsPanel->grab();
        // The grab forces a paint, so at least one page picture is drawn.
        QVERIFY(w.ThumbnailsPanel->picturesDrawn() >= 1);
        w.SpeedButton6->click(); // the last page's picture comes into view
        QCOMPARE(w.ppViewer1->absolutePageNo(), 4);
        // A point just below the top gap of the thumbnail list; after going to page 4 it lies over
        // an earlier page, which is why the test accepts any page from 1 to 3.
        const QPoint first(w.ThumbnailsPanel->viewport()->width() / 2, ReportThumbnails::gap + 20);
        const int pageNo = w.ThumbnailsPanel->pageAt(first);
        QVERIFY(pageNo >= 1 && pageNo < 4);
        QTest::mouseClick(w.ThumbnailsPanel->viewport(), Qt::LeftButton, {}, first);
        // Clicking a thumbnail shows that page in the viewer.
        QCOMPARE(w.ppViewer1->absolutePageNo(), pageNo);
        w.Miniaturas1->trigger();
        QTRY_VERIFY(!w.ThumbnailsPanel->isVisible());
    });
}

void TstPreview7::spreadsheetFromThePreview()
{
    // The report's rows as a table: the spreadsheet writes one row per product.
    Report &report = m_fixture->report;
    // The spreadsheet takes its rows from the detail band: one row per product, so 16 for four
    // pages.
    report.sheet.band = &report.detail();
    report.sheet.columns = {{QStringLiteral("Produto"), QStringLiteral("Descricao"), -1, ReportSheetColumn::Type::Text},
                            {QStringLiteral("Peso"), QStringLiteral("Peso"), -1, ReportSheetColumn::Type::Decimal3}};
    // Declaring an outline on the detail band turns the outline panel on, with a node per printed
    // product.
    report.detail().outline = {0, QStringLiteral("%1"), {QStringLiteral("Descricao")}};
    report.fileBaseName = QStringLiteral("R213_Frigorifico_UE_2025-03-14");
    QTemporaryDir folder;
    QString answer = folder.filePath(QStringLiteral("tabela")); // typed without extension
    QStringList proposals;
    // Replaces the file chooser: it records each proposed name and answers with whatever answer
    // holds when it is called.
    TCF_Preview7::setFileChooser([&](QWidget *, const QString &proposal) {
        proposals << proposal;
        return answer;
    });
    // Restores the static chooser even when a check fails, so later tests are not affected.
    const auto restore = qScopeGuard([] { TCF_Preview7::setFileChooser({}); });
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        QVERIFY(w.OutlinePanel->isVisible()); // declared now
        QVERIFY(w.OutlinePanel->topLevelItemCount() >= 4); // the nodes of page 1 at least
        // The 16 nodes appear without the user paging through the report.
        QTRY_COMPARE(w.OutlinePanel->topLevelItemCount(), 16); // then every page's, without paging
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        QCOMPARE(w.OutlinePanel->currentItem(), w.OutlinePanel->topLevelItem(0)); // page 1's node stays marked
        QVERIFY(w.B_Planilha->isEnabled());
        w.Planilha1->trigger();
        // The name typed without an extension is saved with .xlsx added.
        QVERIFY(QFile::exists(answer + QStringLiteral(".xlsx")));
        QCOMPARE(w.L_Status->text(), QStringLiteral("Planilha gravada: 16 linhas em %1.xlsx").arg(answer));
        QCOMPARE(w.ppViewer1->absolutePageNo(), 1);
        // A foreign extension is refused with a message; nothing is written under either name.
        answer = folder.filePath(QStringLiteral("tabela.csv"));
        w.Planilha1->trigger();
        QVERIFY(!QFile::exists(answer) && !QFile::exists(answer + QStringLiteral(".xlsx")));
        QCOMPARE(w.L_Status->text(), QStringLiteral("A planilha não foi gravada.")); // this attempt, not the one before
    });
    // First in the home folder (no folder kept), then in the folder the user chose.
    QCOMPARE(proposals, (QStringList{QDir::home().filePath(QStringLiteral("R213_Frigorifico_UE_2025-03-14.xlsx")),
                                     folder.filePath(QStringLiteral("R213_Frigorifico_UE_2025-03-14.xlsx"))}));
    // The refusal reaches the user through the error box handler, which m_errors records.
    QCOMPARE(m_errors, QStringList{QStringLiteral("A planilha só é gravada num arquivo .xlsx, e \"tabela.csv\" tem a "
                                                  "extensão .csv. Escolha um nome terminado em .xlsx.")});
}

void TstPreview7::printToFileProposesANameAndKeepsFolderAndRange()
{
    Report &report = m_fixture->report;
    report.fileBaseName = QStringLiteral("R213_Teste");
    QTemporaryDir folder;
    struct Seen {
        QString file;
        bool range = false;
        int from = 0, to = 0;
    };
    QList<Seen> seen;
    const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
        QPrinter *printer = dialog.printer();
        seen << Seen{printer->outputFileName(), printer->printRange() == QPrinter::PageRange, printer->fromPage(),
                     printer->toPage()};
        // On the first print the user picks pages 2 to 3 and a file name without an extension; the
        // second print is cancelled.
        if (seen.size() == 1) { // the user picks pages 2 to 3 and a file typed without extension
            printer->setOutputFileName(folder.filePath(QStringLiteral("copia")));
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(2, 3);
            return true;
        }
        return false;
    });
    TCF_Preview7 preview;
    runPreview(preview, [&](TCF_Preview7 &w) {
        w.B_Imprime->click();
        // The PDF is written with .pdf added to the name typed.
        QVERIFY(QFile::exists(folder.filePath(QStringLiteral("copia.pdf"))));
        w.B_Imprime->click();
    });
    QCOMPARE(seen.size(), 2);
    // The first proposal is in the home folder with no page range; the second keeps the folder and
    // the 2-to-3 range chosen before.
    QCOMPARE(seen[0].file, QDir::home().filePath(QStringLiteral("R213_Teste.pdf")));
    QVERIFY(!seen[0].range);
    QCOMPARE(seen[1].file, folder.filePath(QStringLiteral("R213_Teste.pdf")));
    QVERIFY(seen[1].range);
    QCOMPARE(seen[1].from, 2);
    QCOMPARE(seen[1].to, 3);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
}

void TstPreview7::printDialogRefusesBeforeItCloses_data()
{
    QTest::addColumn<QString>("typed");      // the file name typed in the dialog, in a fresh folder
    // A default QByteArray is null and means no file; any literal gives a non-null array whose
    // content is written first.
    QTest::addColumn<QByteArray>("existing"); // what a file of that name holds already; null: no file
    QTest::addColumn<int>("from");           // the range the dialog opens with; 0: every page
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("refusal");    // the message said over the dialog; empty: it prints
    QTest::addColumn<QString>("status");     // the status line after printing ("%1": the folder)

    QTest::newRow("pages past the report") << "copia.pdf" << QByteArray() << 14 << 99
                                           << "O relatório tem 4 páginas: as páginas de 14 a 99 não existem. Escolha "
                                              "páginas de 1 a 4."
                                           << "";
    QTest::newRow("another extension") << "copia.txt" << QByteArray() << 0 << 0
                                       << "O PDF só é gravado num arquivo .pdf, e \"copia.txt\" tem a extensão .txt. "
                                          "Escolha um nome terminado em .pdf."
                                       << "";
    QTest::newRow("an existing file that is no PDF") << "dados.pdf" << QByteArray("produto;peso\n") << 0 << 0
                                                     << "O arquivo \"%1/dados.pdf\" já existe e não é um PDF: ele não "
                                                        "será substituído. Escolha outro nome de arquivo."
                                                     << "";
    QTest::newRow("a new name without extension") << "copia" << QByteArray() << 0 << 0 << ""
                                                   << "PDF gravado: 4 páginas em %1/copia.pdf";
    // Pages 2 to 9 of a four-page report print the 3 pages that exist, 2 to 4; the range 14 to 99,
    // wholly past the end, is refused instead.
    QTest::newRow("pages inside the report") << "parte.pdf" << QByteArray() << 2 << 9 << ""
                                             << "PDF gravado: 3 páginas em %1/parte.pdf";
}

void TstPreview7::printDialogRefusesBeforeItCloses()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, existing);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, refusal);
    QFETCH(QString, status);

    QTemporaryDir folder;
    const QString target = folder.filePath(typed);
    if (!existing.isNull()) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(existing) == existing.size());
    }
    QStringList said;
    // Collects the messages said over the dialog rather than showing boxes; the scope guard below
    // puts the default back.
    LibraryApplication::setMessageBoxHandler([&](LibraryApplication::MessageKind, const QString &text) { said << text; });
    const auto restore = qScopeGuard([] { LibraryApplication::setMessageBoxHandler({}); });
    // The range the print dialog opens with; {0, 0} leaves every page selected.
    m_fixture->report.printRange = {from, to};
    bool stayedOpen = false;
    const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        if (!name || !name->isEnabled())
            return false; // the PDF file is the dialog's choice when there is no printer
        name->setText(target);
        // Clicks the accept-role button, so the dialog's own checks run as they would for the
        // user.
        for (QAbstractButton *button : dialog.findChild<QDialogButtonBox *>()->buttons())
            if (dialog.findChild<QDialogButtonBox *>()->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->click();
        // The dialog still showing after Print means it refused the choice and kept itself open.
        stayedOpen = dialog.isVisible();
        return dialog.result() == QDialog::Accepted;
    });
    TCF_Preview7 preview;
    QString shown;
    runPreview(preview, [&](TCF_Preview7 &w) {
        w.B_Imprime->click();
        shown = w.L_Status->text();
    });
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    if (refusal.isEmpty()) {
        QVERIFY(!stayedOpen);
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        QCOMPARE(shown, status.arg(folder.path()));
        return;
    }
    QVERIFY(stayedOpen);
    QCOMPARE(said, QStringList{refusal.arg(folder.path())}); // said once, with nothing asked before it
    // After a refusal the folder holds only the file written before the dialog opened, or nothing.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), existing.isNull() ? QStringList() : QStringList{typed});
    if (!existing.isNull()) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), existing); // untouched
    }
}

void TstPreview7::saveDialogRefusesBeforeItCloses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("existing"); // null: no such file
    QTest::addColumn<bool>("replace");        // the answer to "replace it?"
    QTest::addColumn<QString>("refusal");     // "%1": the folder
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("chosen");      // empty: the dialog stays open

    const QByteArray zip("PK\x03\x04 the rest of a spreadsheet", 35);
    QTest::newRow("another extension") << "tabela.csv" << QByteArray() << true
                                       << "A planilha só é gravada num arquivo .xlsx, e \"tabela.csv\" tem a extensão "
                                          ".csv. Escolha um nome terminado em .xlsx."
                                       << false << "";
    QTest::newRow("an existing file that is no spreadsheet")
        << "dados.xlsx" << QByteArray("produto;peso\n") << true
        << "O arquivo \"%1/dados.xlsx\" já existe e não é uma planilha XLSX: ele não será substituído. Escolha outro "
           "nome de arquivo."
        << false << "";
    QTest::newRow("a new name without extension") << "tabela" << QByteArray() << true << "" << false << "tabela.xlsx";
    // The existing file counts as a spreadsheet, so the user is asked whether to replace it; a yes
    // makes it the chosen file.
    QTest::newRow("a spreadsheet, replaced") << "velha.xlsx" << zip << true << "" << true << "velha.xlsx";
    // Answering no keeps the dialog open with nothing chosen.
    QTest::newRow("a spreadsheet, kept") << "velha.xlsx" << zip << false << "" << true << "";
}

void TstPreview7::saveDialogRefusesBeforeItCloses()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, existing);
    QFETCH(bool, replace);
    QFETCH(QString, refusal);
    QFETCH(bool, asked);
    QFETCH(QString, chosen);

    QTemporaryDir folder;
    if (!existing.isNull()) {
        QFile file(folder.filePath(typed));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(existing) == existing.size());
    }
    QStringList said;
    LibraryApplication::setMessageBoxHandler([&](LibraryApplication::MessageKind, const QString &text) { said << text; });
    int questions = 0;
    // Replaces the replace-it question; the answer is this row's replace value, and each call is
    // counted.
    ReportSaveDialog::setOverwriteQuestion([&](QWidget *, const QString &) {
        ++questions;
        return replace;
    });
    const auto restore = qScopeGuard([] {
        LibraryApplication::setMessageBoxHandler({});
        ReportSaveDialog::setOverwriteQuestion({});
    });
    ReportSaveDialog dialog(nullptr, QStringLiteral("Gravar planilha"), folder.filePath(QStringLiteral("R213.xlsx")),
                            QStringLiteral("Planilha do Excel (*.xlsx)"), QStringLiteral("xlsx"), FileKind::xlsx());
    dialog.show();
    // selectFile and accept take the same path as typing a name and pressing Save, so the dialog's
    // own checks run.
    dialog.selectFile(folder.filePath(typed));
    dialog.accept(); // Save

    QCOMPARE(said, refusal.isEmpty() ? QStringList() : QStringList{refusal.arg(folder.path())});
    QCOMPARE(questions, asked ? 1 : 0);
    // The dialog stays visible exactly when it refused the name or the user kept the old file.
    QCOMPARE(dialog.isVisible(), chosen.isEmpty());
    QCOMPARE(dialog.chosenFile(), chosen.isEmpty() ? QString() : folder.filePath(chosen));
    if (!existing.isNull()) {
        QFile file(folder.filePath(typed));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), existing); // the dialog writes nothing
    }
}


QString TstPreview7::printFromPreview(const QString &fileName, bool tick, bool *offered)
{
    const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
        dialog.show();
        auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename"));
        auto *box = dialog.findChild<QCheckBox *>(QStringLiteral("assinar"));
        *offered = box != nullptr;
        if (!name || !name->isEnabled())
            return false;
        name->setText(fileName);
        if (box) {
            // When the box is not enabled and ticked, the dialog is cancelled and nothing is
            // printed, which the caller's checks then catch.
            if (!box->isEnabled() || !box->isChecked())
                return false; // offered ticked for a PDF file
            box->setChecked(tick);
        }
        QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
        for (QAbstractButton *button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                button->click();
        return dialog.result() == QDialog::Accepted;
    });
    TCF_Preview7 preview;
    QString shown;
    runPreview(preview, [&](TCF_Preview7 &w) {
        // The status line is read inside the modal loop, right after the print finishes.
        w.B_Imprime->click();
        shown = w.L_Status->text();
    });
    return shown;
}

void TstPreview7::printToFileSignsWhenTicked_data()
{
    QTest::addColumn<bool>("configured"); // a certificate named for signing
    QTest::addColumn<bool>("tick");       // the box as the user leaves it
    QTest::addColumn<bool>("isSigned");

    QTest::newRow("ticked") << true << true << true;
    QTest::newRow("unticked") << true << false << false;
    QTest::newRow("no certificate") << false << true << false;
}

void TstPreview7::printToFileSignsWhenTicked()
{
    QFETCH(bool, configured);
    QFETCH(bool, tick);
    QFETCH(bool, isSigned);

    const QString database = signingDatabase();
    QVERIFY2(!database.isEmpty(), "certutil não criou o banco de certificados");
    // The database, the certificate nickname and the password, plus two further text values passed
    // as they are.
    if (configured)
        m_fixture->report.printSigning = PdfSignature::Settings{database, QStringLiteral("Chave Teste"), kPassword,
                                                                QStringLiteral("Teste"), QStringLiteral("Curitiba")};
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("copia.pdf"));
    bool offered = false;
    const QString status = printFromPreview(file, tick, &offered);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    // The box is offered only when a certificate is configured for signing.
    QCOMPARE(offered, configured);
    // Verification also runs on an unsigned file, reporting NotSigned for it.
    const PdfSignature::Verification verified = PdfSignature::verify(file, database);
    if (isSigned) {
        QVERIFY2(verified.ok(), qPrintable(verified.lines().join(u'\n')));
        QCOMPARE(verified.signer, QStringLiteral("Planta Teste"));
        QCOMPARE(status, QStringLiteral("PDF assinado por Planta Teste em %1").arg(file));
    } else {
        QCOMPARE(verified.status, PdfSignature::Verification::Status::NotSigned);
        QCOMPARE(status, QStringLiteral("PDF gravado: 4 páginas em %1").arg(file));
    }
}

void TstPreview7::keyPasswordAskedOnceAndAWrongOneWritesNothing()
{
    const QString database = signingDatabase();
    QVERIFY2(!database.isEmpty(), "certutil não criou o banco de certificados");
    // No password configured: the box asks for it.
    m_fixture->report.printSigning = PdfSignature::Settings{database, QStringLiteral("Chave Teste"), QString(),
                                                            QStringLiteral("Teste"), QStringLiteral("Curitiba")};
    // Clears passwords kept by earlier prints, so this test starts with none.
    ReportPrinter::forgetPasswords();
    QStringList answers{QStringLiteral("errada"), kPassword};
    int asked = 0;
    // Called with the database folder; any other folder, or running out of answers, returns
    // nullopt as if the question were cancelled.
    ReportPrinter::setPasswordQuestion([&](QWidget *, const QString &folder) -> std::optional<QString> {
        ++asked;
        if (folder != database || answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    });
    const auto restore = qScopeGuard([] {
        ReportPrinter::setPasswordQuestion({});
        ReportPrinter::forgetPasswords();
    });
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("copia.pdf"));
    bool offered = false;
    // A wrong password: refused with a message, no file.
    printFromPreview(file, true, &offered);
    QCOMPARE(m_errors, QStringList{QStringLiteral("Senha do banco de certificados \"%1\" incorreta: o PDF não foi "
                                                  "assinado nem gravado.").arg(database)});
    QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());
    m_errors.clear();
    // The right one signs, and is kept for the next print, which asks nothing.
    for (const QString &name : {QStringLiteral("copia.pdf"), QStringLiteral("outra.pdf")}) {
        const QString status = printFromPreview(folder.filePath(name), true, &offered);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QVERIFY(PdfSignature::verify(folder.filePath(name), database).ok());
        QCOMPARE(status, QStringLiteral("PDF assinado por Planta Teste em %1").arg(folder.filePath(name)));
    }
    // Two questions in all: the wrong password and the right one.
    QCOMPARE(asked, 2);
}

QTEST_MAIN(TstPreview7)
#include "tst_preview7.moc"
