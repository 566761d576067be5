// The R213 window on the sample plant: what a fresh window shows, the refusals that write nothing,
// the run's bound values, the preview's release and the server-clock check.
#include "engine/HostDrivers.h"
#include "engine/SqliteHostDriver.h"
#include "engine/SqliteHostSetup.h"
#include "forms/NumEdit.h"
#include "forms/U_Preview7.h"
#include "platform/app/LibraryApplication.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"
#include "platform/app/FileKind.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportDialogs.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportViewer.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"
#include "reports/U_RControlePreEmbarqueV2.h"
#include "session/U_Global_Library.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QScopeGuard>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <QPrinter>

namespace {
// Password handed both to the host database tool's init and to the session connection, so the user
// the tool creates and the login below must agree.
const QString kPassword = QStringLiteral("senha-do-teste");
// Role password, given to the tool as --role-password and to LibraryConfig::rolePassword; the two
// must stay equal or the session cannot use the role the tool set up.
const QString kRole = QStringLiteral("PAPEL0123456789ABCDEFGHIJKLMN");
// Shipping date of the sample shipment that has rows; runs that expect an empty shipment use
// 2001-01-01 instead.
const QDate kShipping(2025, 3, 14);

// Closes the first modal window that opens (a preview, a message box) once it has been shown.
void closeModalSoon(std::function<void(QWidget *)> inspect = nullptr)
{
    // Polls every 50 ms: while no modal widget is active the lambda re-arms itself with no limit,
    // so it closes whichever modal opens next. It must be armed before the click that opens the
    // modal, because that click blocks in the modal's own event loop, where this timer then fires.
    QTimer::singleShot(50, [inspect] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            closeModalSoon(inspect);
            return;
        }
        // The inspector runs before close, so it still sees the modal's text, icon and children.
        if (inspect)
            inspect(modal);
        modal->close();
    });
}
// Pixels of a widget, as painted now, in its highlight colour.
int highlightPixels(QWidget *widget)
{
    // grab() paints the widget afresh, so the count reflects its current focus and selection
    // state.
    const QImage image = widget->grab().toImage();
    const QColor highlight = widget->palette().color(QPalette::Active, QPalette::Highlight);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when the summed RGB distance from the highlight is under 60; alpha is
            // ignored. For example, highlight (48,140,198) against pixel (60,150,200) gives
            // 12+10+2 = 24, which counts.
            if (std::abs(c.red() - highlight.red()) + std::abs(c.green() - highlight.green())
                    + std::abs(c.blue() - highlight.blue()) < 60)
                ++count;
        }
    return count;
}

// The process's resident memory (VmRSS of /proc/self/status).
qint64 residentBytes()
{
    // Linux only: where the file cannot be opened, or holds no VmRSS line, the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}
} // namespace

// Qt Test runs the private slots in declaration order. initTestCase runs once, init runs before
// each function and each data row, and a *_data slot feeds rows to the slot of the same name.
class TestR213Window : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The session object; it owns DBXConnection. initTestCase publishes it through Global_Library,
    // and cleanupTestCase clears that global before destroying it, so the global never points at a
    // freed session.
    std::unique_ptr<TGlobal_Library> m_module;
    // One word of pdftotext's -bbox output, in PDF points from the page's top-left. yMax is not
    // kept because only the line (yMin) and the horizontal extent are checked.
    struct PdfWord {
        QString text;
        double xMin, yMin, xMax;
    };
    // Filled by the first row of checkTableCaptionsPrintWholeInTheirCells and reused by its later
    // rows, so the PDF is printed and parsed once. If that first fill fails, the next row tries
    // again.
    std::vector<PdfWord> m_firstPageWords; // of the sample shipment's report, read once
    // Collects error boxes and every non-warning message through the handlers set in initTestCase;
    // init empties it before each function and row.
    QStringList m_errors;
    QStringList m_warnings; // warnings about the input: the user corrects it

    // The window is created through the form factory and shown. Failing to be exposed only logs a
    // warning, so a test still runs on a display that never exposes it. The caller owns the
    // window, and it is destroyed when the returned pointer goes out of scope.
    std::unique_ptr<TF_RControlePreEmbarqueV2> newWindow()
    {
        auto window = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not shown");
        return window;
    }

    // Rows of a key in the session's scratch key table, as "chave:numero".
    QStringList scratchKeys()
    {
        // A temp table belongs to one connection, so it is read through the session's own
        // connection; any other connection would not see the rows the window wrote.
        Query q(m_module->DBXConnection);
        q.setSql(QStringLiteral("select chave, numero from temp.clausula_in order by chave, numero"));
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << QStringLiteral("%1:%2").arg(q.field(0).asInteger()).arg(q.field(1).asInteger());
        return rows;
    }

    // Leaves exactly one known row in the scratch table. Any run that writes its keys replaces or
    // adds rows, so finding only "1:4242" afterwards shows the refused run wrote nothing.
    void putMarkerKey()
    {
        Statement s(m_module->DBXConnection);
        s.setSql(QStringLiteral("delete from temp.clausula_in; insert into temp.clausula_in values (1, 4242)"));
        s.execute();
    }

    // The README's pictures of the preview: as it opens (the outline beside the page), with a text
    // found, with the page pictures.
    static void snapshots(TCF_Preview7 &preview, const QString &dir)
    {
        // A fixed normal-state size makes every picture the same dimensions; processEvents lets
        // layout and painting finish before the grab.
        preview.showNormal();
        preview.resize(1280, 860);
        QCoreApplication::processEvents();
        preview.grab().save(dir + QStringLiteral("/r213-preview.png"));
        // Opens the find bar, searches forward for the text, and waits with QTRY_VERIFY until the
        // viewer reports a valid highlight, since the search may finish after the click returns.
        preview.Localizar1->trigger();
        preview.E_Localizar->setText(QStringLiteral("picanha"));
        preview.B_Proxima->click();
        QTRY_VERIFY(preview.ppViewer1->highlight().valid());
        QCoreApplication::processEvents();
        preview.grab().save(dir + QStringLiteral("/r213-preview-localizar.png"));
        // Clicks the outline button and then the thumbnails button before the third picture.
        preview.B_Estrutura->click();
        preview.B_Miniaturas->click();
        QCoreApplication::processEvents();
        preview.grab().save(dir + QStringLiteral("/r213-preview-miniaturas.png"));
    }

private slots:
    void initTestCase()
    {
        // Drivers must be registered before the tool runs and before the session's connection
        // opens.
        registerHostDrivers();
        const QString database = m_dir.filePath(QStringLiteral("host.db"));
        QProcess tool;
        // R213_HOSTDB_TOOL is a build-time macro holding the tool's path. The tool creates an
        // SQLite host database in the temporary directory with the sample plant's data (--sample),
        // the user "qualidade" and the role password.
        tool.start(QStringLiteral(R213_HOSTDB_TOOL),
                   {QStringLiteral("init"), QStringLiteral("--engine"), QStringLiteral("sqlite"), QStringLiteral("--database"),
                    database, QStringLiteral("--user"), QStringLiteral("qualidade"), QStringLiteral("--password"), kPassword,
                    QStringLiteral("--role-password"), kRole, QStringLiteral("--sample")});
        // Waits up to 120000 ms (two minutes). If the tool cannot start or times out, this check
        // fails before the exit code is read.
        QVERIFY(tool.waitForFinished(120000));
        QCOMPARE(tool.exitCode(), 0);

        // The role password has to be set in the config before the session object is built from
        // it.
        LibraryConfig config;
        config.rolePassword = kRole;
        m_module = std::make_unique<TGlobal_Library>(config);
        Connection &c = *m_module->DBXConnection;
        c.setDatabase(database);
        c.setUserName(QStringLiteral("qualidade"));
        c.setPassword(kPassword);
        // Connection parameter for the default company. The tests that move the session company
        // with SetEmpresa put it back to 1 straight afterwards.
        c.setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        c.open();
        // Published before any window is created, since windows reach the session through this
        // global.
        Global_Library = m_module.get();
        // Both handlers record text instead of showing a box, so library errors and warnings never
        // block in a modal loop. Warnings land in m_warnings and every other kind in m_errors.
        LibraryApplication::setErrorBoxHandler([this](const QString &message) { m_errors << message; });
        LibraryApplication::setMessageBoxHandler([this](LibraryApplication::MessageKind kind, const QString &message) {
            (kind == LibraryApplication::MessageKind::Warning ? m_warnings : m_errors) << message;
        });
    }

    void cleanupTestCase()
    {
        // The global is cleared first so nothing can reach the session while it is being
        // destroyed.
        Global_Library = nullptr;
        m_module.reset();
    }

    void init()
    {
        // Runs before every function and every data row, so each row's message checks start empty.
        m_errors.clear();
        m_warnings.clear();
    }

    void freshWindowShowsTheSessionsCompanyTodayAndNoDestination()
    {
        auto w = newWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("R213 - Relatório Controle Pré Embarque"));
        QCOMPARE(w->DBLookupComboBoxEmpresa->keyValue().toInt(), 1);
        // The company's display text starts with its code in the "( 01) " form.
        QVERIFY2(w->DBLookupComboBoxEmpresa->currentText().startsWith(QLatin1String("( 01) ")),
                 qPrintable(w->DBLookupComboBoxEmpresa->currentText()));
        QCOMPARE(w->cxDateEditData->date(), QDate::currentDate());
        // A null key means no destination chosen; the refusal table expects "Escolha o destino."
        // for exactly this state.
        QVERIFY(w->DBLookupComboBox1->keyValue().isNull());
        QVERIFY(w->EditPedido->text().isEmpty());
        QCOMPARE(w->lbPedido->text(), QStringLiteral("<Todos>"));
        // The sample plant offers at least two destinations, so a choice exists to be made.
        QVERIFY(w->DBLookupComboBox1->count() >= 2);
        QVERIFY(m_errors.isEmpty());
        // Only when R213_SNAPSHOT_DIR is set, and only after every check, does this fill
        // destination and date to save a picture of a filled-in window.
        if (const QByteArray dir = qgetenv("R213_SNAPSHOT_DIR"); !dir.isEmpty()) {
            w->DBLookupComboBox1->setKeyValue(1);
            w->cxDateEditData->setDate(kShipping);
            w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/r213-window.png"));
        }
    }

    // Every expected right edge adds up to 95: 54+41, 19+76, 59+36 and 62+33 all give 95, so the
    // four labels end on one column.
    void labelsShowTheirWholeTextRightAlignedAtTheirEdge_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rightEdge"); // left + width of the window's description
        QTest::newRow("Label1") << QStringLiteral("Label1") << QStringLiteral("Empresa") << 54 + 41;
        QTest::newRow("Label2") << QStringLiteral("Label2") << QStringLiteral("Data Expedição") << 19 + 76;
        QTest::newRow("Label3") << QStringLiteral("Label3") << QStringLiteral("Destino") << 59 + 36;
        QTest::newRow("Label4") << QStringLiteral("Label4") << QStringLiteral("Pedido") << 62 + 33;
    }

    void labelsShowTheirWholeTextRightAlignedAtTheirEdge()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(int, rightEdge);
        auto w = newWindow();
        // The label is looked up by object name, which ties these rows to the window's widget
        // names.
        auto *label = w->findChild<QLabel *>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        // The label's geometry must end at the shared edge; for Label2 that means x() + width() =
        // 19 + 76 = 95.
        QCOMPARE(label->x() + label->width(), rightEdge);
        QVERIFY(label->x() >= 0);
        // What a person sees: the ink of the text, whole and ending at the label's right edge.
        const QImage image = w->grab().toImage();
        // The background is sampled at x = 2 on the label's middle row, a column assumed free of
        // text ink.
        const QColor background = image.pixelColor(2, label->y() + label->height() / 2);
        int first = -1, last = -1;
        // Columns 0 to rightEdge+3 are scanned over the label's rows. A pixel whose grey level
        // differs from the background's HSV value by more than 80 is ink, and the first and last
        // ink columns are recorded.
        for (int x = 0; x < rightEdge + 4; ++x)
            for (int y = label->y(); y < label->y() + label->height(); ++y)
                if (qAbs(qGray(image.pixel(x, y)) - background.value()) > 80) {
                    first = first < 0 ? x : first;
                    last = x;
                }
        const int textWidth = label->fontMetrics().horizontalAdvance(caption);
        // Ink must start after column 0, so nothing is cut at the left.
        QVERIFY2(first > 0, qPrintable(QString::number(first)));
        // The last ink column must fall within the four columns before the edge; with edge 95 that
        // is 91 to 94.
        QVERIFY2(last < rightEdge && last >= rightEdge - 4, qPrintable(QString::number(last)));
        // Ink at least as wide as the font's advance minus 3 pixels means the whole caption is
        // drawn, not clipped or elided.
        QVERIFY2(last - first + 1 >= textWidth - 3, qPrintable(QStringLiteral("%1 of %2").arg(last - first + 1).arg(textWidth)));
    }

    void orderBoxShowsNothingForZeroUntilEntered()
    {
        auto w = newWindow();
        // A blank and "0" are both checked unfocused, where zero is shown as nothing; both hold
        // the value 0.
        for (const QString &typed : {QString(), QStringLiteral("0")}) {
            w->EditPedido->setText(typed);
            QVERIFY(!w->EditPedido->hasFocus());
            QCOMPARE(w->EditPedido->paintedText(), QString());
            QCOMPARE(w->EditPedido->value(), 0.0L);
        }
        // Painted: nothing but the box itself, as when it holds a blank.
        w->EditPedido->setText(QString());
        // The blank box's picture is the reference. Typing "0" must give a pixel-identical
        // picture, and a real order must change it.
        const QImage empty = w->EditPedido->grab().toImage();
        w->EditPedido->setText(QStringLiteral("0"));
        QCOMPARE(w->EditPedido->grab().toImage(), empty);
        w->EditPedido->setText(QStringLiteral("900001"));
        // The painted text uses the default locale's grouping, so 900001 reads "900.001" or
        // "900,001" depending on that locale.
        QCOMPARE(w->EditPedido->paintedText(), QLocale().toString(900001));
        QVERIFY(w->EditPedido->grab().toImage() != empty);
    }

    void dateThatIsNoDateIsRefusedWithAMessageAndKept()
    {
        auto w = newWindow();
        // Destination and date are valid first, so the only reason to refuse is the typed date.
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        w->cxDateEditData->setFocus();
        w->cxDateEditData->selectAll();
        // The text is cleared before typing because the masked box takes digits into its
        // positions; "31022025" fills it as 31/02/2025.
        QTest::keyClick(w->cxDateEditData, Qt::Key_Delete);
        QTest::keyClicks(w->cxDateEditData, QStringLiteral("31022025"));
        QString message;
        // Armed before the click: the refusal box runs its own loop inside the click, and the
        // timer reads its text and closes it there.
        closeModalSoon([&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                message = box->text();
        });
        // The marker goes in just before the click, so an unchanged scratch table afterwards
        // proves the refused run wrote no keys.
        putMarkerKey();
        w->B_Visualiza->click(); // the command first makes the date box finish its editing
        // The box quotes the text as displayed, separators included, with the expected format on
        // its own second line.
        QCOMPARE(message, QStringLiteral("\"31/02/2025\" não é uma data válida.\nInforme a data como dd/mm/aaaa."));
        QCOMPARE(w->cxDateEditData->displayText(), QStringLiteral("31/02/2025"));
        // Focus returns to the date box, and its text is kept for the user to correct.
        QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->cxDateEditData));
        // CF_Preview7 is the guarded pointer to the preview window; staying null shows no preview
        // was opened.
        QVERIFY(CF_Preview7.isNull());
        QCOMPARE(scratchKeys(), QStringList{QStringLiteral("1:4242")});
        // This refusal is a direct message box, not one routed through the library handlers, so
        // m_errors stays empty.
        QVERIFY(m_errors.isEmpty());
    }

    // What the date box makes of what is typed: a date taken over (a two-digit year is one of this
    // century), or a warning that quotes the digits typed, never the mask's blanks, and keeps the
    // way to write a date whole on its line.
    void dateBoxReadsWhatIsTyped_data()
    {
        // Each row types digits into the cleared date box and presses Return.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");     // invalid: refused
        QTest::addColumn<QString>("quoted"); // what the refusal quotes
        QTest::newRow("two-digit year") << "140325" << QDate(2025, 3, 14) << "";
        // "010100" reads as 01/01/2000: the year 00 becomes 2000, not 1900.
        QTest::newRow("two-digit year 00") << "010100" << QDate(2000, 1, 1) << "";
        QTest::newRow("four-digit year") << "14032025" << QDate(2025, 3, 14) << "";
        // Only the digits typed are quoted: "1403" gives "14/03", not the mask's empty year
        // positions.
        QTest::newRow("no year") << "1403" << QDate() << "14/03";
        QTest::newRow("three-digit year") << "1403202" << QDate() << "14/03/202";
        QTest::newRow("no such day, short year") << "310225" << QDate() << "31/02/25";
    }
    void dateBoxReadsWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QFETCH(QString, quoted);
        auto w = newWindow();
        w->cxDateEditData->setDate(kShipping);
        w->cxDateEditData->setFocus();
        w->cxDateEditData->selectAll();
        QTest::keyClick(w->cxDateEditData, Qt::Key_Delete);
        QTest::keyClicks(w->cxDateEditData, typed);
        QString message;
        bool fitsItsLine = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // After the function returns, a timer may still be queued with references to its locals.
        // The shared flag, copied into every timer lambda, lets a late timer return without
        // touching them.
        auto armed = std::make_shared<bool>(true);
        std::function<void()> watch = [&, armed] {
            QTimer::singleShot(20, [&, armed] {
                if (!*armed)
                    return;
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box) {
                    // With no message box open yet, the lambda re-arms through the local
                    // std::function, which is only valid while the flag is still true.
                    watch();
                    return;
                }
                message = box->text();
                icon = box->icon();
                const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                // The second section after the line break is the format hint; it fits when its
                // advance is no wider than the label, that is, when the box did not wrap it.
                fitsItsLine = label && label->fontMetrics().horizontalAdvance(message.section(u'\n', 1)) <= label->width();
                box->close();
            });
        };
        watch();
        // Return finishes editing. A refusal opens its box inside this call, and the watcher
        // closes it; an accepted date opens no box, and the watcher keeps polling until disarmed
        // below.
        QTest::keyClick(w->cxDateEditData, Qt::Key_Return);
        *armed = false;
        // With no box seen, the message stays empty and the date and its dd/MM/yyyy text must
        // match the row.
        if (date.isValid()) {
            QCOMPARE(message, QString());
            QCOMPARE(w->cxDateEditData->date(), date);
            QCOMPARE(w->cxDateEditData->displayText(), date.toString(QStringLiteral("dd/MM/yyyy")));
            return;
        }
        QCOMPARE(message, QStringLiteral("\"%1\" não é uma data válida.\nInforme a data como dd/mm/aaaa.").arg(quoted));
        QCOMPARE(icon, QMessageBox::Warning);
        QVERIFY(fitsItsLine);
        // A refused entry leaves the box's date at the one set before typing.
        QCOMPARE(w->cxDateEditData->date(), kShipping);
    }

    void checkTableCaptionsPrintWholeInTheirCells_data()
    {
        QTest::addColumn<QString>("caption");
        // Cell positions and widths are in millimetres from the report band's left edge. A caption
        // of several lines repeats its cell, one row per line.
        QTest::addColumn<double>("cellLeft"); // millimetres from the band's left edge
        QTest::addColumn<double>("cellWidth");
        const struct { const char *caption; double left, width; } cells[] = {
            {"Registros Analisados", 0, 58.012},
            {"Revisão do", 57.515, 18.718}, {"Registro", 57.515, 18.718},
            {"No. Código de", 75.890, 39.158}, {"Rastreabilidade", 75.890, 39.158},
            {"Animais / Meias", 114.883, 33.834}, {"Carcaças", 114.883, 33.834}, {"Desclassificadas", 114.883, 33.834},
            {"Animais / Meias", 148.210, 32.382}, {"Carcaças", 148.210, 32.382}, {"Habilitadas", 148.210, 32.382},
            {"Data de", 179.855, 17.992}, {"Produção", 179.855, 17.992},
            {"No. de", 197.340, 19.292}, {"Volumes", 197.340, 19.292},
            {"Peso Líquido", 216.367, 22.871},
            {"Resultado", 238.782, 20.086}, {"Conferência", 238.782, 20.086},
            {"Rubrica Resp.", 258.603, 24.651}, {"Revisão", 258.603, 24.651},
        };
        // Row names use the rounded left edge, so the two "Animais / Meias" rows stay distinct:
        // "at 115 mm" (114.883) and "at 148 mm" (148.210).
        for (const auto &cell : cells)
            QTest::addRow("%s at %.0f mm", cell.caption, cell.left) << QString::fromUtf8(cell.caption) << cell.left << cell.width;
    }

    void checkTableCaptionsPrintWholeInTheirCells()
    {
        QFETCH(QString, caption);
        QFETCH(double, cellLeft);
        QFETCH(double, cellWidth);
        // Only the first row prints the report and reads page 1's words; the member keeps them for
        // the rows after it.
        if (m_firstPageWords.empty()) {
            auto w = newWindow();
            w->DBLookupComboBox1->setKeyValue(1);
            w->cxDateEditData->setDate(kShipping);
            const QString pdf = m_dir.filePath(QStringLiteral("legendas.pdf"));
            w->setPdfOutput(pdf);
            w->B_Imprime->click();
            QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
            QProcess text;
            // pdftotext with -bbox, -f 1 and -l 1 writes page 1's words with their boxes as XHTML
            // to standard output ("-").
            text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                     QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished());
            // Captures xMin, yMin, xMax and the word's text; yMax is matched but not kept.
            static const QRegularExpression word(
                QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
            for (auto it = word.globalMatch(QString::fromUtf8(text.readAllStandardOutput())); it.hasNext();) {
                const auto m = it.next();
                m_firstPageWords.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble()});
            }
            QVERIFY(!m_firstPageWords.empty());
        }
        // The caption's words one after the other on one line, all inside the cell's borders.
        const QStringList words = caption.split(u' ');
        // 72 points per inch over 25.4 mm per inch gives about 2.8346 pt per mm.
        const double pointsPerMm = 72 / 25.4;
        // 6.35 mm is added to place the band's left edge on the page. For "Peso Líquido" the cell
        // spans (6.35+216.367)×2.8346 ≈ 631.3 pt to (6.35+239.238)×2.8346 ≈ 696.2 pt.
        const double left = (6.35 + cellLeft) * pointsPerMm, right = (6.35 + cellLeft + cellWidth) * pointsPerMm;
        bool found = false;
        // The caption's words are matched as a run of consecutive PDF words. Each must have the
        // same text, a yMin within 1 pt of the run's first word (one line), and lie entirely
        // between the cell's borders.
        for (size_t i = 0; !found && i + words.size() <= m_firstPageWords.size(); ++i) {
            bool match = true;
            for (int k = 0; match && k < words.size(); ++k) {
                const PdfWord &w = m_firstPageWords[i + size_t(k)];
                match = w.text == words[k] && qAbs(w.yMin - m_firstPageWords[i].yMin) < 1 && w.xMin >= left && w.xMax <= right;
            }
            found = match;
        }
        QVERIFY2(found, qPrintable(caption));
    }

    void enterMovesToTheNextField()
    {
        auto w = newWindow();
        w->activateWindow();
        // Keyboard focus needs an active window; without a window manager none becomes active, so
        // the check is skipped rather than failed.
        if (!QTest::qWaitForWindowActive(w.get()))
            QSKIP("this display gives no window the focus (no window manager)");
        w->DBLookupComboBoxEmpresa->setFocus();
        // Return in the company box must move focus to the date box, the next field.
        QTest::keyClick(w->DBLookupComboBoxEmpresa, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->cxDateEditData));
    }

    void refusedRunsWriteNothing_data()
    {
        // An invalid QVariant stands for no company chosen; 99 is a key missing from the company
        // list.
        QTest::addColumn<QVariant>("company"); // invalid: none chosen
        QTest::addColumn<bool>("destination");
        QTest::addColumn<bool>("date");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no destination") << QVariant(1) << false << true << "Escolha o destino." << "DBLookupComboBox1";
        QTest::newRow("no company") << QVariant() << true << true << "Escolha a empresa." << "DBLookupComboBoxEmpresa";
        QTest::newRow("a company not in the list")
            << QVariant(99) << true << true << "A empresa 99 não está na sua lista de empresas. Escolha a empresa."
            << "DBLookupComboBoxEmpresa";
        QTest::newRow("no shipping date") << QVariant(1) << true << false << "Informe a data de expedição." << "cxDateEditData";
        // With every field empty, only the company warning appears, so the company is checked
        // before destination and date.
        QTest::newRow("nothing: the company first") << QVariant() << false << false << "Escolha a empresa."
                                                    << "DBLookupComboBoxEmpresa";
    }
    void refusedRunsWriteNothing()
    {
        QFETCH(QVariant, company);
        QFETCH(bool, destination);
        QFETCH(bool, date);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        auto w = newWindow();
        // The window's lookup takes the library's Variant; an empty Variant clears the choice.
        w->DBLookupComboBoxEmpresa->setKeyValue(company.isValid() ? Variant(company.toInt()) : Variant());
        if (destination)
            w->DBLookupComboBox1->setKeyValue(1);
        if (!date)
            w->cxDateEditData->clearDate();
        // Focus starts on the order box, so finding it on the named field afterwards shows the
        // refusal moved it there.
        w->EditPedido->setFocus();
        putMarkerKey();
        w->B_Visualiza->click();
        // Exactly one warning, in the warning channel, and nothing in errors.
        QCOMPARE(m_warnings, QStringList{message});
        QVERIFY(m_errors.isEmpty());
        QVERIFY(w->focusWidget());
        QCOMPARE(w->focusWidget()->objectName(), focused);
        // A list box with the focus shows it: a stretch of the highlight colour at least its width long.
        QVERIFY(w->focusWidget()->hasFocus());
        // A focused list box must paint at least as many highlight-coloured pixels as it is wide;
        // a 200-pixel-wide box needs 200.
        if (qobject_cast<QComboBox *>(w->focusWidget()))
            QVERIFY2(highlightPixels(w->focusWidget()) >= w->focusWidget()->width(),
                     qPrintable(QString::number(highlightPixels(w->focusWidget()))));
        // The marker is intact, no preview exists and the window is still open: the refusal wrote
        // and closed nothing.
        QCOMPARE(scratchKeys(), QStringList{"1:4242"});
        QVERIFY(CF_Preview7.isNull());
        QVERIFY(w->isVisible());
        // A new run can start at once, and this one goes through.
        w->DBLookupComboBoxEmpresa->setKeyValue(1);
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        w->setPdfOutput(m_dir.filePath(QStringLiteral("depois-da-recusa.pdf")));
        w->B_Imprime->click();
        QCOMPARE(m_warnings, QStringList{message});
        QVERIFY(m_errors.isEmpty());
        QVERIFY(w->pdfPagesWritten() > 0);
    }

    void aSessionCompanyNotInTheListIsSaidInItsBox()
    {
        // The session company is 99 only while the window is built, then put back to 1 so later
        // windows and tests see company 1.
        m_module->SetEmpresa(99);
        auto w = newWindow();
        m_module->SetEmpresa(1);
        // The window keeps the out-of-list key 99 with no text and says so in its placeholder.
        QCOMPARE(w->DBLookupComboBoxEmpresa->keyValue().toInt(), 99);
        QCOMPARE(w->DBLookupComboBoxEmpresa->currentText(), QString());
        QCOMPARE(w->DBLookupComboBoxEmpresa->placeholderText(),
                 QStringLiteral("Empresa 99 fora da sua lista: escolha a empresa"));
        if (const QByteArray dir = qgetenv("R213_SNAPSHOT_DIR"); !dir.isEmpty())
            w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/r213-window-empresa-fora.png"));
        // A window built with a listed company must show no placeholder.
        auto listed = newWindow();
        QCOMPARE(listed->DBLookupComboBoxEmpresa->placeholderText(), QString());
        QVERIFY(m_errors.isEmpty());
    }

    void anEmptyShipmentSaysSoInThePreviewsStatusLine()
    {
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        // A date with nothing shipped, together with an order, gives a run with no rows.
        w->cxDateEditData->setDate(QDate(2001, 1, 1));
        w->EditPedido->setText(QStringLiteral("900001"));
        QString status;
        int pages = 0;
        // The preview runs modally inside the click, so the inspector reads page count and status
        // there, after waiting for the preview to report it has executed.
        closeModalSoon([&](QWidget *modal) {
            if (auto *preview = qobject_cast<TCF_Preview7 *>(modal)) {
                QTRY_VERIFY(preview->isExecuted());
                pages = preview->ppViewer1->pageCount();
                QCoreApplication::processEvents();
                status = preview->L_Status->text();
                if (const QByteArray dir = qgetenv("R213_SNAPSHOT_DIR"); !dir.isEmpty()) {
                    preview->showNormal();
                    preview->resize(1280, 860);
                    QCoreApplication::processEvents();
                    preview->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/r213-preview-vazio.png"));
                }
            }
        });
        w->B_Visualiza->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(pages, 1); // the empty report stays
        // The status line names the company, the date, the destination as the window shows it and
        // the order.
        QVERIFY2(status.startsWith(QStringLiteral("Página 1 de 1 · Nenhum registro para ( 01) ")), qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral(", expedição em 01/01/2001, destino %1, pedido 900001.")
                                     .arg(w->DBLookupComboBox1->currentText().trimmed())),
                 qPrintable(status));
        // Runs deferred deletions, so the preview closed above is destroyed before the next
        // function, which may check that no preview remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // "&Imprime": each run's print dialog opens at every page, whatever the run before printed; a
    // selection without rows prints nothing and says so.
    void everyRunPrintsWhatItsDialogShows()
    {
        QStringList said;
        // Every message of any kind is collected in a local list for this function only; on
        // leaving, the guard sets an empty handler.
        LibraryApplication::setMessageBoxHandler([&](LibraryApplication::MessageKind, const QString &text) { said << text; });
        const auto restore = qScopeGuard([] { LibraryApplication::setMessageBoxHandler({}); });
        struct Seen {
            bool everyPage;
            QString file;
        };
        QList<Seen> seen;
        const QString printed = m_dir.filePath(QStringLiteral("paginas-2-a-3.pdf"));
        // For its scope the runner stands in for the print dialog. Each opening records whether
        // the dialog proposed all pages and which file; returning true prints with the printer as
        // left, returning false cancels.
        const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
            QPrinter *printer = dialog.printer();
            seen << Seen{printer->printRange() == QPrinter::AllPages, printer->outputFileName()};
            if (seen.size() > 1)
                return false;
            // Only the first opening prints, and only pages 2 to 3, into a file; every later
            // opening cancels.
            printer->setOutputFileName(printed); // the first run prints pages 2 to 3 to a file
            printer->setPrintRange(QPrinter::PageRange);
            printer->setFromTo(2, 3);
            return true;
        });
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        w->B_Imprime->click();
        QVERIFY(QFile::exists(printed));
        // The status line says what was written (the path may be shortened in the middle; the tooltip keeps it).
        const QString written = QStringLiteral("PDF gravado: 2 páginas em ") + printed;
        // The path may be elided in the middle of the label, so either the text or the tooltip
        // must hold the full sentence.
        QVERIFY2(w->L_Status->text() == written || w->L_Status->toolTip() == written, qPrintable(w->L_Status->text()));
        // The second opening must again propose all pages, even though the first run set a page
        // range, and cancelling clears the earlier status.
        w->B_Imprime->click(); // a new run, cancelled: no earlier outcome stays on show
        QCOMPARE(w->L_Status->text(), QString());
        w->cxDateEditData->setDate(QDate(2001, 1, 1));
        // A day with no rows never opens the dialog (seen stays at 2) and produces one message
        // instead.
        w->B_Imprime->click(); // a day with nothing shipped: no dialog, nothing printed
        QVERIFY2(w->L_Status->text().endsWith(QStringLiteral("nada foi impresso.")) ||
                     w->L_Status->toolTip().endsWith(QStringLiteral("nada foi impresso.")),
                 qPrintable(w->L_Status->text()));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].everyPage);
        QVERIFY(seen[1].everyPage);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].startsWith(QStringLiteral("Nenhum registro para ")), qPrintable(said[0]));
        // One order and the whole shipment are proposed under different names.
        QVERIFY2(!seen[1].file.contains(QStringLiteral("Pedido")), qPrintable(seen[1].file));
        w->cxDateEditData->setDate(kShipping);
        w->EditPedido->setText(QStringLiteral("900001"));
        // This third opening is only inspected, then cancelled by the runner.
        w->B_Imprime->click();
        QCOMPARE(seen.size(), 3);
        QVERIFY2(seen[2].file.endsWith(QStringLiteral("_2025-03-14_Pedido-900001.pdf")), qPrintable(seen[2].file));
        QVERIFY2(said[0].endsWith(QStringLiteral(", expedição em 01/01/2001, destino %1: nada foi impresso.")
                                      .arg(w->DBLookupComboBox1->currentText().trimmed())),
                 qPrintable(said[0]));
    }

    void orderBindsZeroWhenEmptyAndPrintingNeverPreviews_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<double>("bound");
        QTest::addColumn<int>("orders");
        // An empty order box binds 0 and the run covers both sample orders; "900002" binds that
        // number and yields one order.
        QTest::newRow("empty order: every order") << QString() << 0.0 << 2;
        QTest::newRow("one order") << "900002" << 900002.0 << 1;
    }
    void orderBindsZeroWhenEmptyAndPrintingNeverPreviews()
    {
        QFETCH(QString, order);
        QFETCH(double, bound);
        QFETCH(int, orders);
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        w->EditPedido->setText(order);
        w->setPdfOutput(m_dir.filePath(QStringLiteral("impressao.pdf")));
        int previews = 0;
        // Counts focus moving into any widget whose window is a preview. Printing must never show
        // a preview, so the count stays 0; the connection is dropped right after the click so the
        // lambda's references cannot outlive this function.
        QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) {
            previews += (now && qobject_cast<TCF_Preview7 *>(now->window())) ? 1 : 0;
        });
        w->B_Imprime->click();
        disconnect(watch);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(previews, 0);
        QVERIFY(CF_Preview7.isNull());
        // The order parameter's bound value must be 0 for an empty box and the order number
        // otherwise.
        QCOMPARE(w->run().Q_Relatorio->paramByName(QStringLiteral("sequencial_pedido")).value.toDouble(), bound);
        QSet<int> seen;
        // Collects the distinct orders among the report query's rows.
        for (w->run().Q_Relatorio->first(); !w->run().Q_Relatorio->eof(); w->run().Q_Relatorio->next())
            seen << w->run().Q_Relatorio->fieldByName(QStringLiteral("sequencial_pedido")).asInteger();
        QCOMPARE(seen.size(), orders);
        // The PDF has at least as many pages as the query has rows.
        QVERIFY(w->pdfPagesWritten() >= w->run().Q_Relatorio->recordCount());
        // The run left keys in the scratch table, the first of them under key 1.
        QVERIFY(scratchKeys().first().startsWith(QLatin1String("1:")));
    }

    void everyGenerationStartsWithNoPreviousCaption()
    {
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        w->setPdfOutput(m_dir.filePath(QStringLiteral("primeira.pdf")));
        w->B_Imprime->click();
        QVERIFY(m_errors.isEmpty());
        // As if the generation before had ended on the caption the next one starts with (printing
        // again from the preview generates the pages again without a new run).
        w->run().oldTipo = QStringLiteral("Escala Abate");
        const QString again = m_dir.filePath(QStringLiteral("de-novo.pdf"));
        // Exporting straight from the report generates its pages again without a new run; the call
        // returns the page count, which must be positive.
        QVERIFY(ReportOutput::exportPdf(*w->run().ppRelatorio, again) > 0);
        QProcess text;
        // -layout keeps each printed row on one text line, and -l 1 stops after page 1.
        text.start(QStringLiteral("pdftotext"),
                   {QStringLiteral("-layout"), QStringLiteral("-l"), QStringLiteral("1"), again, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        // The first check row is the first line holding a revision date.
        QString firstRow;
        // The first line with a dd/mm/yyyy date is taken as the first check row.
        for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (firstRow.isEmpty() && line.contains(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4}"))))
                firstRow = line;
        // The row must begin with the caption even though oldTipo already held it, so each
        // generation starts with no previous caption.
        QVERIFY2(firstRow.trimmed().startsWith(QLatin1String("Escala Abate")), qPrintable(firstRow));
    }

    // The PDF's bookmarks (read back with qpdf) are the preview's outline; the spreadsheet holds the
    // report's check rows in the order the PDF prints them, with typed values.
    void bookmarksAndSpreadsheetFollowTheReport()
    {
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        const QString pdf = m_dir.filePath(QStringLiteral("marcadores.pdf"));
        w->setPdfOutput(pdf);
        w->B_Imprime->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        Report &report = *w->run().ppRelatorio;

        // A separate viewer regenerates the printed report to read its page count and outline.
        ReportViewer viewer;
        viewer.setReport(&report);
        viewer.generate();
        const int pages = viewer.pageCount();
        // Outline lines are "title|page", indented two spaces per level: "  Pedido 900001|1" is a
        // level-1 entry pointing at page 1.
        const QStringList outline = viewer.outline()->lines();
        QVERIFY(outline.size() >= 9);
        QCOMPARE(outline.first(), QStringLiteral("20103 ALCATRA COMPLETA|1"));
        QCOMPARE(outline.at(1), QStringLiteral("  Pedido 900001|1"));

        QProcess qpdf;
        // qpdf's JSON output limited to the outlines key; a nested item's children sit under
        // "kids".
        qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), pdf});
        QVERIFY(qpdf.waitForFinished(60000));
        QStringList bookmarks;
        // A generic lambda cannot name itself, so it receives itself as the first argument to
        // recurse into "kids", building each line the way the viewer's outline does.
        const auto walk = [&bookmarks](const auto &self, const QJsonArray &items, int level) -> void {
            for (const QJsonValue &item : items) {
                const QJsonObject o = item.toObject();
                bookmarks << QString(level * 2, u' ') + o.value(QStringLiteral("title")).toString() + u'|'
                                 + QString::number(o.value(QStringLiteral("destpageposfrom1")).toInt());
                self(self, o.value(QStringLiteral("kids")).toArray(), level + 1);
            }
        };
        walk(walk, QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object().value(QStringLiteral("outlines")).toArray(), 0);
        QCOMPARE(bookmarks, outline);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(60000));
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        // The document title joins the window's caption, the company name, the destination and the
        // shipping date.
        QVERIFY2(infoText.contains(QStringLiteral("Title:           R213 - Relatório Controle Pré Embarque - FRIGORIFICO BOI "
                                                  "DOURADO LTDA - UNIAO EUROPEIA - 14/03/2025")), qPrintable(infoText));
        // pdfinfo's page count must equal the viewer's.
        QVERIFY2(infoText.contains(QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(pages))), qPrintable(infoText));

        // The spreadsheet against the PDF's check rows: traceability codes and weights in print order.
        const QString xlsx = m_dir.filePath(QStringLiteral("tabela.xlsx"));
        // Returns the number of data rows written, which must equal the rows parsed back from the
        // sheet.
        const int rows = w->run().exportSpreadsheet(xlsx);
        QProcess unzip;
        // An .xlsx file is a zip archive; unzip -p writes the first worksheet's XML to standard
        // output.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
        QVERIFY(unzip.waitForFinished(60000));
        const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(60000));
        // Takes a check row's date, its traceability code and the line's last token, the weight; a
        // line holding "14/03/2025 BR1234-56789-01 … 1.234,567" gives "14/03/2025 BR1234-56789-01
        // 1.234,567".
        const QRegularExpression checkRow(QStringLiteral("(\\d\\d/\\d\\d/\\d{4}) +(BR\\d{4}-\\d{5}-\\d\\d)\\s.*\\s(\\S+)$"));
        QStringList printed;
        for (const QString &line : QString::fromUtf8(text.readAllStandardOutput()).split(u'\n'))
            if (const QRegularExpressionMatch m = checkRow.match(line); m.hasMatch())
                printed << m.captured(1) + u' ' + m.captured(2) + u' ' + m.captured(3);
        // Each sheet row: revision date (a date serial), code (text), weight (a number or the "-").
        const QRegularExpression sheetRow(QStringLiteral("<row r=\"(\\d+)\">(.*?)</row>"), QRegularExpression::DotMatchesEverythingOption);
        // Captures the column letters and either a numeric <v> value or an inline string. Numbers
        // get a leading "#" below so the two kinds can be told apart.
        const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+)\\d+\"( s=\"\\d+\")?( t=\"inlineStr\")?>(?:<v>([^<]*)</v>|<is><t>([^<]*)</t></is>)</c>"));
        QStringList written;
        QStringList header;
        for (auto r = sheetRow.globalMatch(sheet); r.hasNext();) {
            const QRegularExpressionMatch row = r.next();
            QMap<QString, QString> values;
            for (auto c = cell.globalMatch(row.captured(2)); c.hasNext();) {
                const QRegularExpressionMatch m = c.next();
                const bool number = m.captured(3).isEmpty();
                values[m.captured(1)] = number ? QStringLiteral("#") + m.captured(4) : m.captured(5);
            }
            // Row 1 is the header; QMap orders its cells by column name, which for the single
            // letters A to L is column order.
            if (row.captured(1) == QStringLiteral("1")) {
                header = values.values();
                continue;
            }
            QVERIFY2(values.value(QStringLiteral("D")).startsWith(u'#'), "the revision date is a date serial");
            QVERIFY2(values.value(QStringLiteral("B")).startsWith(u'#'), "the order is a number");
            // A date serial counts days from 1899-12-30; 45730 gives 14/03/2025.
            const QDate revision = QDate(1899, 12, 30).addDays(values.value(QStringLiteral("D")).mid(1).toInt());
            QString weight = values.value(QStringLiteral("J"));
            // Numeric weights are formatted as Brazilian Portuguese with three decimals, 1234.5
            // becoming "1.234,500", to compare with the PDF text; a text cell such as "-" is kept
            // as it is.
            if (weight.startsWith(u'#'))
                weight = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(weight.mid(1).toDouble(), 'f', 3);
            written << revision.toString(QStringLiteral("dd/MM/yyyy")) + u' ' + values.value(QStringLiteral("E")) + u' ' + weight;
        }
        QCOMPARE(header.first(), QStringLiteral("Produto"));
        QCOMPARE(header.size(), 12);
        QCOMPARE(rows, written.size());
        QVERIFY(printed.size() > 20);
        QCOMPARE(written, printed);
        // The first row is frozen, and the filter spans A1 to L of the last row: 30 data rows give
        // A1:L31.
        QVERIFY(sheet.contains(QStringLiteral("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>")));
        QVERIFY(sheet.contains(QStringLiteral("<autoFilter ref=\"A1:L%1\"/>").arg(rows + 1)));
    }

    // The preview opens on page 1; the pages after it come in the background, so the outline becomes
    // whole without paging: the same outline paging to the end gives.
    void previewShowsPageOneAndIsReleased()
    {
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        int shownPage = -1;
        int pages = -1;
        QStringList outline;
        QString status;
        // Inside the preview's modal loop: the page first shown is read, then the inspector waits
        // up to 20000 ms for background generation to know the page count, and reads the outline
        // and status after that.
        closeModalSoon([&](QWidget *modal) {
            auto *preview = qobject_cast<TCF_Preview7 *>(modal);
            if (preview) {
                QTRY_VERIFY(preview->isExecuted());
                shownPage = preview->ppViewer1->absolutePageNo();
                QTRY_VERIFY_WITH_TIMEOUT(preview->ppViewer1->pageCountKnown(), 20000);
                pages = preview->ppViewer1->knownPageCount();
                outline = preview->ppViewer1->outline()->lines();
                status = preview->L_Status->text();
                // Background generation must not move the view away from page 1.
                QCOMPARE(preview->ppViewer1->absolutePageNo(), 1);
                if (const QByteArray dir = qgetenv("R213_SNAPSHOT_DIR"); !dir.isEmpty())
                    snapshots(*preview, QString::fromLocal8Bit(dir));
            }
        });
        w->B_Visualiza->click();
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(shownPage, 1);
        QVERIFY2(pages >= 15, qPrintable(QString::number(pages)));
        QCOMPARE(status, QStringLiteral("Página 1 de %1").arg(pages));
        // The closed preview is deleted only when deferred deletions run; after that the guarded
        // pointer must be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(CF_Preview7.isNull());

        ReportViewer paged;
        paged.setReport(w->run().ppRelatorio.get());
        // With background generation off, generate() produces every page before returning, as
        // paging to the end would; its count and outline must match the background result.
        paged.setBackgroundGeneration(false);
        paged.generate();
        QCOMPARE(paged.pageCount(), pages);
        QCOMPARE(outline, paged.outline()->lines());
    }

    void previewIsReleasedWhenGeneratingFails()
    {
        auto w = newWindow();
        w->DBLookupComboBox1->setKeyValue(1);
        w->cxDateEditData->setDate(kShipping);
        // The check rows are read when the first page asks for them: that is where generating fails.
        w->run().Q_RegistrosTodos->setSql(QStringLiteral(
            "select * from tabela_que_nao_existe where a = :codigo_empresa and b = :data and c = :sequencial_pedido "
            "and d = :id_destino_abate"));
        // Starts true, so the final check passes only if the inspector ran and found the preview
        // not executed.
        bool executed = true;
        closeModalSoon([&](QWidget *modal) {
            if (auto *preview = qobject_cast<TCF_Preview7 *>(modal)) {
                // The error arrives through the error handler while the preview's loop is running.
                QTRY_VERIFY(!m_errors.isEmpty());
                executed = preview->isExecuted();
            }
        });
        w->B_Visualiza->click();
        QVERIFY(!m_errors.isEmpty());
        QVERIFY(!executed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(CF_Preview7.isNull());
        // After the failure the preview is released and the window remains open.
        QVERIFY(w->isVisible());
    }

    // Pictures of what a plant user meets first (R213_SNAPSHOT_DIR): a run without a destination (the
    // window and its message box), a session company outside the list, an empty shipment's preview,
    // the find bar going round the report, and the print dialog's proposed file.
    void userFacingSnapshots()
    {
        const QString dir = QString::fromLocal8Bit(qgetenv("R213_SNAPSHOT_DIR"));
        if (dir.isEmpty())
            QSKIP("R213_SNAPSHOT_DIR not set");
        // Null handlers let the library show its real boxes so they can be photographed; the guard
        // puts back the capturing handlers from initTestCase.
        LibraryApplication::setErrorBoxHandler(nullptr); // the real message boxes, to be seen
        LibraryApplication::setMessageBoxHandler(nullptr);
        const auto restore = qScopeGuard([this] {
            LibraryApplication::setErrorBoxHandler([this](const QString &message) { m_errors << message; });
            LibraryApplication::setMessageBoxHandler([this](LibraryApplication::MessageKind kind, const QString &message) {
                (kind == LibraryApplication::MessageKind::Warning ? m_warnings : m_errors) << message;
            });
        });
        {
            auto w = newWindow();
            closeModalSoon([&](QWidget *modal) {
                modal->grab().save(dir + QStringLiteral("/r213-window-sem-destino-mensagem.png"));
            });
            // A fresh window has no destination, so the click is refused and its message box is
            // grabbed and closed.
            w->B_Visualiza->click();
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/r213-window-sem-destino.png"));
            w->DBLookupComboBoxEmpresa->setFocus();
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/r213-window-foco-empresa.png"));
        }
        {
            auto w = newWindow();
            w->cxDateEditData->setFocus();
            w->cxDateEditData->selectAll();
            QTest::keyClick(w->cxDateEditData, Qt::Key_Delete);
            // "1403" has no year, so Return brings the incomplete-date warning.
            QTest::keyClicks(w->cxDateEditData, QStringLiteral("1403"));
            closeModalSoon([&](QWidget *modal) {
                modal->grab().save(dir + QStringLiteral("/r213-window-data-incompleta-mensagem.png"));
            });
            QTest::keyClick(w->cxDateEditData, Qt::Key_Return);
        }
        {
            m_module->SetEmpresa(99);
            auto w = newWindow();
            m_module->SetEmpresa(1);
            w->grab().save(dir + QStringLiteral("/r213-window-empresa-fora.png"));
        }
        {
            auto w = newWindow();
            w->DBLookupComboBox1->setKeyValue(1);
            // A day with nothing shipped gives the empty preview.
            w->cxDateEditData->setDate(QDate(2001, 1, 1));
            closeModalSoon([&](QWidget *modal) {
                if (auto *preview = qobject_cast<TCF_Preview7 *>(modal)) {
                    QTRY_VERIFY(preview->isExecuted());
                    preview->showNormal();
                    preview->resize(1100, 700);
                    QCoreApplication::processEvents();
                    preview->grab().save(dir + QStringLiteral("/r213-preview-vazio.png"));
                }
            });
            w->B_Visualiza->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            auto w = newWindow();
            w->DBLookupComboBox1->setKeyValue(1);
            w->cxDateEditData->setDate(kShipping);
            closeModalSoon([&](QWidget *modal) {
                auto *preview = qobject_cast<TCF_Preview7 *>(modal);
                if (!preview)
                    return;
                QTRY_VERIFY(preview->isExecuted());
                preview->showNormal();
                preview->resize(1100, 700);
                // From the last page, the first product is found round the report's end.
                preview->ppViewer1->lastPage();
                preview->Localizar1->trigger();
                QTest::keyClicks(preview->E_Localizar, QStringLiteral("alcatra"));
                QTest::keyClick(preview->E_Localizar, Qt::Key_Return);
                // The picture waits until the finder has stopped running.
                QTRY_VERIFY(!preview->Finder->running());
                QCoreApplication::processEvents();
                preview->grab().save(dir + QStringLiteral("/r213-preview-localizar-volta.png"));
                QTest::keyClick(preview->E_Localizar, Qt::Key_Escape);
                QCoreApplication::processEvents();
                // Escape in the find bar may or may not close the preview, so pictures are taken
                // only while it is visible.
                if (preview->isVisible())
                    preview->grab().save(dir + QStringLiteral("/r213-preview-esc-na-barra.png"));
                // The print dialog as it opens, with its proposed file.
                const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
                    dialog.show();
                    QCoreApplication::processEvents();
                    dialog.grab().save(dir + QStringLiteral("/r213-imprimir-arquivo.png"));
                    // The dialog is photographed as it opens, then the print is cancelled.
                    return false;
                });
                if (preview->isVisible())
                    preview->B_Imprime->click();
            });
            w->B_Visualiza->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            // The window's status line after "&Imprime" to a file.
            auto w = newWindow();
            w->DBLookupComboBox1->setKeyValue(1);
            w->cxDateEditData->setDate(kShipping);
            // Accepting with an output file prints the whole report to that PDF, and the window's
            // status line then reports it.
            const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
                dialog.printer()->setOutputFileName(m_dir.filePath(QStringLiteral("R213-embarque.pdf")));
                return true;
            });
            w->B_Imprime->click();
            // The window is shown again before its picture in case printing hid it.
            w->show();
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/r213-window-pdf-gravado.png"));
        }
        {
            // At a laptop's 1366×768: a page the report lacks, typed in the page box; pages past the
            // report and a file that is no PDF, refused inside the print dialog; a foreign name
            // refused inside the spreadsheet's save dialog.
            auto w = newWindow();
            w->DBLookupComboBox1->setKeyValue(1);
            w->cxDateEditData->setDate(kShipping);
            closeModalSoon([&](QWidget *modal) {
                auto *preview = qobject_cast<TCF_Preview7 *>(modal);
                if (!preview)
                    return;
                QTRY_VERIFY(preview->isExecuted());
                preview->showNormal();
                preview->resize(1366, 768);
                // The page box is used only once the page count is known, so 99 is judged against
                // the whole report.
                QTRY_VERIFY(preview->ppViewer1->pageCountKnown());
                QTest::keyClicks(preview->NumEdit1, QStringLiteral("99"));
                QTest::keyClick(preview->NumEdit1, Qt::Key_Return);
                QCoreApplication::processEvents();
                preview->grab().save(dir + QStringLiteral("/r213-preview-pagina-inexistente.png"));
                preview->grab(QRect(0, 0, 460, 56)).save(dir + QStringLiteral("/r213-preview-paginacao.png"));
                preview->Panel1->grab(QRect(0, 0, 420, preview->Panel1->height()))
                    .save(dir + QStringLiteral("/r213-preview-status.png"));

                const QString notPdf = m_dir.filePath(QStringLiteral("notas.pdf"));
                QFile notes(notPdf);
                // A file with the .pdf name but text contents, for the print dialog to refuse.
                QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("notas do embarque\n") > 0);
                notes.close();
                int shot = 0;
                const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
                    dialog.show();
                    QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
                    // Arms a closer that photographs the refusal box, then clicks the accept-role
                    // buttons and photographs the dialog that stays open.
                    const auto print = [&](const QString &name) {
                        closeModalSoon([&, name](QWidget *box) {
                            box->grab().save(dir + QStringLiteral("/%1-mensagem.png").arg(name));
                        });
                        for (QAbstractButton *button : buttons->buttons())
                            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                                button->click();
                        QCoreApplication::processEvents();
                        dialog.grab().save(dir + QStringLiteral("/%1.png").arg(name));
                        ++shot;
                    };
                    print(QStringLiteral("r213-imprimir-paginas-recusadas"));
                    // The file field is found by its object name; it is changed only if present.
                    if (auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
                        name->setText(notPdf);
                    print(QStringLiteral("r213-imprimir-arquivo-recusado"));
                    return false;
                });
                preview->ppViewer1->report()->printRange = {16, 99};
                preview->B_Imprime->click();

                // The save dialog gets a title, a proposed path, a filter, a default suffix and
                // the file kind; selecting a .csv file then accepting produces the refusal box
                // that is photographed.
                ReportSaveDialog save(preview, QStringLiteral("Gravar planilha"), m_dir.filePath(QStringLiteral("R213.xlsx")),
                                      QStringLiteral("Planilha do Excel (*.xlsx)"), QStringLiteral("xlsx"), FileKind::xlsx());
                save.show();
                save.selectFile(m_dir.filePath(QStringLiteral("tabela.csv")));
                closeModalSoon([&](QWidget *box) { box->grab().save(dir + QStringLiteral("/r213-planilha-recusada-mensagem.png")); });
                save.accept();
                QCoreApplication::processEvents();
                save.grab().save(dir + QStringLiteral("/r213-planilha-recusada.png"));
                save.close();
            });
            w->B_Visualiza->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void serverClockWithinThreeHours_data()
    {
        QTest::addColumn<qint64>("serverAhead");
        QTest::addColumn<bool>("accepted");
        // The limit is three hours either way and inclusive: with local 10:00, a server at
        // 13:00:00 is accepted and one at 13:00:01 refused.
        QTest::newRow("3 h ahead") << qint64(3 * 3600) << true;
        QTest::newRow("3 h 1 s ahead") << qint64(3 * 3600 + 1) << false;
        QTest::newRow("3 h behind") << qint64(-3 * 3600) << true;
        QTest::newRow("3 h 1 s behind") << qint64(-3 * 3600 - 1) << false;
    }
    void serverClockWithinThreeHours()
    {
        QFETCH(qint64, serverAhead);
        QFETCH(bool, accepted);
        const QDateTime local(QDate(2025, 3, 14), QTime(10, 0));
        // ServerClockAcceptable takes the server's time first and the local time second.
        QCOMPARE(ServerClockAcceptable(local.addSecs(serverAhead), local), accepted);
    }

    void nonModalWindowsStayWithTheApplicationUntilClosed()
    {
        // Counts from the current number, since earlier functions may still hold owned windows.
        const int before = LibraryApplication::instance().ownedWindowCount();
        auto first = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        auto second = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        QPointer<TF_RControlePreEmbarqueV2> a = first.get(), b = second.get();
        // A non-modal show hands ownership to the application, which counts each window until it
        // closes.
        ShowReportWindow(std::move(first), false);
        ShowReportWindow(std::move(second), false);
        QCOMPARE(LibraryApplication::instance().ownedWindowCount(), before + 2);
        QVERIFY(a->isVisible() && b->isVisible());
        a->close();
        // Closing deletes the window; QPointer turns null once it is destroyed, which QTRY_VERIFY
        // waits for.
        QTRY_VERIFY(a.isNull());
        QVERIFY(b->isVisible());
        QCOMPARE(LibraryApplication::instance().ownedWindowCount(), before + 1);
        b->close();
        QTRY_VERIFY(b.isNull());
        QCOMPARE(LibraryApplication::instance().ownedWindowCount(), before);
    }

    // Each cycle opens a non-modal window, runs the sample shipment in it to a PDF (queries and report
    // filled) and closes it: after 50 cycles the process has not grown by a window's worth per cycle.
    void fiftyNonModalCyclesLeaveMemoryFlat()
    {
        const QString pdf = m_dir.filePath(QStringLiteral("ciclo.pdf"));
        const auto cycle = [&pdf] {
            auto window = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
            QPointer<TF_RControlePreEmbarqueV2> shown = window.get();
            ShowReportWindow(std::move(window), false);
            R213Selection selection;
            selection.codigo_empresa = 1;
            selection.data = kShipping;
            selection.id_destino_abate = 1;
            // Runs the selection and exports the PDF directly, without clicks, so each cycle fills
            // the queries and the report.
            shown->run().execute(selection);
            shown->run().exportPdf(pdf);
            shown->close();
            // Deferred deletions are flushed so the closed window is destroyed inside the cycle,
            // and the cycle reports whether it was.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shown.isNull();
        };
        // Ten cycles first, so one-off growth from caches and pools falls before the starting
        // reading.
        for (int i = 0; i < 10; ++i) // warm-up: caches, fonts, the allocator's pools
            QVERIFY(cycle());
        const qint64 start = residentBytes();
        for (int i = 0; i < 50; ++i)
            QVERIFY(cycle());
        // Where /proc/self/status cannot be read, both readings are 0 and the growth is 0.
        const qint64 grown = residentBytes() - start;
        qInfo("resident memory after 50 open/run/close cycles: %+lld KiB", grown / 1024);
        // A window kept per cycle costs well over this (its queries, report and pages).
        QVERIFY2(grown < 4 * 1024 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(grown / 1024)));
    }

    void modalWindowRefusedByTheClockIsNeverShown()
    {
        {
            // A separate administrator connection to the same database file sets the server clock
            // 4 hours ahead, past the 3-hour limit. It sits in its own block so the handle is gone
            // before removeDatabase, which Qt requires of a named connection.
            QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("relogio"),
                                                                    m_dir.filePath(QStringLiteral("host.db")));
            SqliteHostSetup::setClockOffset(admin, 4 * 3600);
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("relogio"));
        QString warning;
        // Armed before the modal show, so the clock warning box is read and closed inside that
        // call.
        closeModalSoon([&](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                warning = box->text();
        });
        auto window = TCF_Global_Form7::create<TF_RControlePreEmbarqueV2>();
        QPointer<TF_RControlePreEmbarqueV2> watched = window.get();
        // A modal show refused by the clock shows the warning and destroys the window without
        // showing it; the QPointer being null proves the deletion.
        ShowReportWindow(std::move(window), true);
        QCOMPARE(warning, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
        QVERIFY(watched.isNull());
        {
            QSqlDatabase admin = SqliteHostDriver::openAdministrator(QStringLiteral("relogio"),
                                                                    m_dir.filePath(QStringLiteral("host.db")));
            // The offset goes back to 0 so the database is left with the server clock in step.
            SqliteHostSetup::setClockOffset(admin, 0);
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("relogio"));
    }
};

// Builds the QApplication and runs the slots; the moc include supplies the meta-object for the
// Q_OBJECT class defined in this source file.
QTEST_MAIN(TestR213Window)
#include "tst_r213window.moc"
