// The base window: its strip, Enter moving between fields and grid columns, and the two
// operations that set the fields' update flags.
#include "../common/MemoryDataSet.h"

#include "forms/C_Global_Form7.h"
#include "platform/Errors.h"
#include "platform/app/LibraryApplication.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/Panels.h"
#include "platform/widgets/ToolBar.h"

#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

// Registers ProviderFlags with Qt's meta-type system so that QTest::addColumn<ProviderFlags> and
// QFETCH can hold it in data rows, as setFlagKey_data and setFlagField_data do.
Q_DECLARE_METATYPE(ProviderFlags)

namespace {
// A window with two edits and a three-column grid below the strip, in that tab order.
class EntryWindow : public TCF_Global_Form7 {
public:
    // The object names are what the data-driven tests pass to findChild, so "first", "second" and
    // "grid" in enterKey_data must match them. The widgets start at y 50, below the 37-pixel
    // strip.
    EntryWindow()
    {
        first->setObjectName(QStringLiteral("first"));
        first->setGeometry(20, 50, 120, 21);
        second->setObjectName(QStringLiteral("second"));
        second->setGeometry(20, 80, 120, 21);
        grid->setObjectName(QStringLiteral("grid"));
        grid->setGeometry(20, 110, 400, 150);
        // The grid shows data through source. The data set is opened after the grid is bound, so
        // both of its rows are there when the tests run.
        grid->setDataSource(&source);
        data.open();
    }

    // Members are built in declaration order, so the widgets are created as first, second, grid.
    // That creation order is the tab order the Enter tests rely on.
    QLineEdit *first = new QLineEdit(this);
    QLineEdit *second = new QLineEdit(this);
    DBGrid *grid = new DBGrid(this);
    // Three columns (indices 0 to 2) and two rows. enterKey picks columns 0 and 2 from these.
    MemoryDataSet data{{fieldDef(QStringLiteral("ID"), FieldType::Integer), fieldDef(QStringLiteral("NOME"), FieldType::String),
                        fieldDef(QStringLiteral("CIDADE"), FieldType::String)},
                       {{Variant(1), Variant("Ana"), Variant("Chapecó")}, {Variant(2), Variant("Bia"), Variant("Lages")}}};
    // Declared after data, so &data points to an object that has already been constructed.
    DataSource source{&data, nullptr};
};

// Fields ID and NOME; NOME starts hidden from updates as well, to show which flags stay.
std::unique_ptr<MemoryDataSet> idAndName()
{
    // ID keeps fieldDef's defaults, which the rows below expect to be pfInUpdate | pfInWhere.
    FieldDef id = fieldDef(QStringLiteral("ID"), FieldType::Integer);
    FieldDef name = fieldDef(QStringLiteral("NOME"), FieldType::String);
    // pfHidden and required are set on NOME only so the tests can show which of them each
    // operation replaces and which it leaves alone.
    name.providerFlags = ProviderFlags(pfInUpdate) | pfInWhere | pfHidden;
    name.required = true;
    auto data = std::make_unique<MemoryDataSet>(std::vector<FieldDef>{id, name}, std::vector<Row>{});
    data->open();
    return data;
}

// The exact flags SetFlagKey leaves on each field it names. Any flags the field had before are
// dropped, pfHidden included.
const ProviderFlags kKeyFlags = ProviderFlags(pfInUpdate) | pfInWhere | pfInKey;
} // namespace

class TestGlobalForm7 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Any message the application would show in an error box fails the running test instead.
        LibraryApplication::setErrorBoxHandler([](const QString &message) { QFAIL(qPrintable(message)); });
    }

    void description()
    {
        TCF_Global_Form7 form;
        QCOMPARE(form.windowTitle(), QStringLiteral("<Inserir um Título>"));
        QCOMPARE(form.size(), QSize(615, 335));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QCOMPARE(form.font().pointSize(), 8);
        QCOMPARE(form.Panel_ToolBar->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(form.ToolBar1->buttonSize(), QSize(70, 26));
    }

    // The strip as the description places it: aligned panels take their parent's width.
    void stripLayout_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<int>("left");   // -1: not given
        QTest::addColumn<int>("top");    // -1: not given
        QTest::addColumn<int>("width");  // -1: the parent's width
        QTest::addColumn<int>("height"); // -1: not given
        QTest::newRow("Panel_ToolBar: top of the window, 37 high") << "Panel_ToolBar" << "" << 0 << 0 << -1 << 37;
        QTest::newRow("Panel_TopToolBar: top of the strip, 5 high") << "Panel_TopToolBar" << "Panel_ToolBar" << 0 << 0 << -1 << 5;
        QTest::newRow("ToolBar1: at top 5, 30 high") << "ToolBar1" << "Panel_ToolBar" << 0 << 5 << -1 << 30;
        QTest::newRow("Template_Separator1: first item, 4 wide") << "Template_Separator1" << "ToolBar1" << 0 << -1 << 4 << -1;
        QTest::newRow("Panel_Separator_1: 1 x 26") << "Panel_Separator_1" << "ToolBar1" << -1 << -1 << 1 << 26;
        // The bevel sits at top 34, so it fills the last 3 rows of the 37-high strip.
        QTest::newRow("Bevel_Panel: bottom of the strip, 3 high") << "Bevel_Panel" << "Panel_ToolBar" << 0 << 37 - 3 << -1 << 3;
    }

    void stripLayout()
    {
        QFETCH(QString, component);
        QFETCH(QString, parentName);
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        TCF_Global_Form7 form;
        const auto *widget = form.findChild<QWidget *>(component);
        QVERIFY(widget);
        // An empty parent name stands for the form itself.
        const QWidget *parent = parentName.isEmpty() ? &form : form.findChild<QWidget *>(parentName);
        QVERIFY(parent);
        // Checks ancestry rather than the direct parent, so the component may sit deeper inside
        // the named parent.
        QVERIFY(parent->isAncestorOf(widget));
        const QRect box = widget->geometry();
        if (left >= 0)
            QCOMPARE(box.left(), left);
        if (top >= 0)
            QCOMPARE(box.top(), top);
        // With width -1, an aligned panel must match its parent. For Panel_ToolBar that is the
        // form's 615.
        QCOMPARE(box.width(), width >= 0 ? width : parent->width());
        if (height >= 0)
            QCOMPARE(box.height(), height);
    }

    void separatorPanelFollowsTheSeparator()
    {
        TCF_Global_Form7 form;
        // QRect::right() is left + width - 1. With the separator at 0 and 4 wide, the panel must
        // start at 0 + 4 - 1 + 1 = 4.
        QCOMPARE(form.Panel_Separator_1->geometry().left(), form.Template_Separator1->geometry().right() + 1);
    }

    void enterWorksInEveryWindowWhileOthersComeAndGo()
    {
        // One filter serves every window: it outlives the first window closed and comes back for a
        // window opened after all the others are gone.
        auto first = std::make_unique<EntryWindow>();
        EntryWindow second;
        // Destroys one base window while another still exists, so the shared filter has to keep
        // working for the window that remains.
        first.reset();
        second.show();
        QVERIFY(QTest::qWaitForWindowActive(&second));
        second.first->setFocus();
        QTest::keyClick(second.first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), second.second);
    }

    void enterWorksInAWindowOpenedAfterTheOthersClosed()
    {
        { EntryWindow earlier; }
        EntryWindow later;
        later.show();
        QVERIFY(QTest::qWaitForWindowActive(&later));
        later.first->setFocus();
        QTest::keyClick(later.first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), later.second);
    }

    void enterInAnotherWindowIsLeftAlone()
    {
        // A plain window beside a base window keeps its own Enter.
        EntryWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // A plain QWidget, not a base window. Its edit must still emit returnPressed and keep
        // focus rather than moving to the second edit.
        QWidget plain;
        auto *edit = new QLineEdit(&plain);
        new QLineEdit(&plain);
        plain.show();
        QVERIFY(QTest::qWaitForWindowActive(&plain));
        edit->setFocus();
        QSignalSpy enter(edit, &QLineEdit::returnPressed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(enter.count(), 1);
        QCOMPARE(QApplication::focusWidget(), edit);
    }

    void enterKey_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<int>("columnAfter");
        QTest::addColumn<bool>("controlSawEnter");
        // Only in the grid rows should the control itself see Enter. An edit gets neither
        // returnPressed nor a focus-less Enter.
        QTest::newRow("edit: next tab stop, edit never sees Enter") << "first" << -1 << "second" << -1 << false;
        // Enter on the last of the three columns wraps back to column 0.
        QTest::newRow("grid, last column: back to the first") << "grid" << 2 << "grid" << 0 << true;
        QTest::newRow("grid, first column: the second") << "grid" << 0 << "grid" << 1 << true;
    }

    void enterKey()
    {
        QFETCH(QString, focused);
        QFETCH(int, column);
        QFETCH(QString, focusAfter);
        QFETCH(int, columnAfter);
        QFETCH(bool, controlSawEnter);
        EntryWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *target = form.findChild<QWidget *>(focused);
        target->setFocus();
        // Column -1 marks rows where the grid is not focused, so no selection is set.
        if (column >= 0)
            form.grid->setSelectedIndex(column);
        QSignalSpy editEnter(form.first, &QLineEdit::returnPressed);
        QSignalSpy gridEnter(form.grid, &QAbstractItemView::activated);

        QTest::keyClick(target, Qt::Key_Return);

        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
        if (columnAfter >= 0)
            QCOMPARE(form.grid->selectedIndex(), columnAfter);
        // True when either control reacted at least once, through returnPressed on the edit or
        // activated on the grid.
        QCOMPARE(editEnter.count() + gridEnter.count() > 0, controlSawEnter);
    }

    void shownCentredAndEscapeDoesNotClose()
    {
        EntryWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The difference between the frame's centre and the screen's available centre. For
        // example, (3, 4) has a Manhattan length of 7 and passes.
        const QPoint offCentre = form.frameGeometry().center() - form.screen()->availableGeometry().center();
        // The frame's own width is known only once the window is up: a few pixels either way.
        QVERIFY2(offCentre.manhattanLength() <= 8, "the window is not centred on its screen");
        form.first->setFocus();
        QTest::keyClick(form.first, Qt::Key_Escape);
        // Escape must leave the window open.
        QVERIFY(form.isVisible());
    }

    void otherCharactersReachTheControl()
    {
        EntryWindow form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.first->setFocus();
        // Each character is sent separately. Both must reach the edit, and focus must not move,
        // unlike with Enter.
        QTest::keyClicks(form.first, QStringLiteral("ab"));
        QCOMPARE(form.first->text(), QStringLiteral("ab"));
        QCOMPARE(QApplication::focusWidget(), form.first);
    }

    void setFlagKey_data()
    {
        const ProviderFlags plain = ProviderFlags(pfInUpdate);
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<ProviderFlags>("idFlags");
        QTest::addColumn<ProviderFlags>("nameFlags");
        // With a non-empty list, every field loses pfInWhere and the named ones get exactly
        // kKeyFlags. Here NOME drops from pfInUpdate | pfInWhere | pfHidden to pfInUpdate |
        // pfHidden.
        QTest::newRow("ID") << QStringList{"ID"} << kKeyFlags << (plain | pfHidden);
        // The match is case-sensitive, so nothing gets kKeyFlags. pfInWhere is still cleared on
        // both fields, because the list is not empty.
        QTest::newRow("id: case counts, nothing matches") << QStringList{"id"} << plain << (plain | pfHidden);
        QTest::newRow("two names") << QStringList{"ID", "NOME"} << kKeyFlags << kKeyFlags;
        QTest::newRow("two names, other order") << QStringList{"NOME", "ID"} << kKeyFlags << kKeyFlags;
        QTest::newRow("unknown name ignored") << QStringList{"XYZ", "ID"} << kKeyFlags << (plain | pfHidden);
        // Only an empty list skips the clearing, so both fields keep their starting flags.
        QTest::newRow("empty list changes nothing") << QStringList{} << (plain | pfInWhere) << (plain | pfInWhere | pfHidden);
    }

    void setFlagKey()
    {
        QFETCH(QStringList, keys);
        QFETCH(ProviderFlags, idFlags);
        QFETCH(ProviderFlags, nameFlags);
        auto data = idAndName();
        // Called as a static member, so no window is needed.
        TCF_Global_Form7::SetFlagKey(data.get(), keys);
        QCOMPARE(data->fieldByName("ID").providerFlags(), idFlags);
        QCOMPARE(data->fieldByName("NOME").providerFlags(), nameFlags);
        QVERIFY(data->fieldByName("NOME").required()); // required marks untouched
    }

    void setFlagField_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("error");
        QTest::addColumn<ProviderFlags>("nameFlags");
        QTest::addColumn<bool>("nameRequired");
        // SetFlagField replaces a named field's flags with exactly the given ones and clears its
        // required mark. Unlike SetFlagKey, it looks up names regardless of case.
        QTest::newRow("required field: exactly the flags, no longer required")
            << QStringList{"NOME"} << QString() << ProviderFlags(pfInUpdate) << false;
        QTest::newRow("name looked up without regard to case")
            << QStringList{"nome"} << QString() << ProviderFlags(pfInUpdate) << false;
        // Names are handled in order. NOME is already changed when XYZ raises the Error, and that
        // change stays.
        QTest::newRow("unknown name fails; earlier fields keep their settings")
            << QStringList{"NOME", "XYZ"} << QStringLiteral("Field 'XYZ' not found") << ProviderFlags(pfInUpdate) << false;
        QTest::newRow("empty list changes nothing")
            << QStringList{} << QString() << (ProviderFlags(pfInUpdate) | pfInWhere | pfHidden) << true;
    }

    void setFlagField()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, error);
        QFETCH(ProviderFlags, nameFlags);
        QFETCH(bool, nameRequired);
        auto data = idAndName();
        // Stays empty when nothing is raised, which matches the QString() expected in the rows
        // without an error.
        QString raised;
        try {
            TCF_Global_Form7::SetFlagField(data.get(), fields, pfInUpdate);
        } catch (const Error &e) {
            raised = e.message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(data->fieldByName("NOME").providerFlags(), nameFlags);
        QCOMPARE(data->fieldByName("NOME").required(), nameRequired);
        // ID is never named in these rows, so it keeps its starting flags every time.
        QCOMPARE(data->fieldByName("ID").providerFlags(), ProviderFlags(pfInUpdate) | pfInWhere);
    }
};

// Builds main() for this test, running every private slot, with the data functions feeding their
// matching tests. The moc include is needed because the Q_OBJECT class is declared in this source
// file.
QTEST_MAIN(TestGlobalForm7)
#include "tst_global_form7.moc"
