/*
 * Exercises the data-aware widgets against in-memory datasets. These are a lookup combo box that
 * maps a key to a list text, a date edit that takes its value on focus loss, and a grid that
 * follows the dataset cursor, sorts, filters from its header and ticks a check column. Every test
 * wires the same chain: a dataset, either a MemoryDataSet or a ClientDataSet fed by a
 * DataSetProvider; a DataSource over it; and a widget given that source. The dataset is usually
 * opened only after wiring, so the widget has to react to the open. Modal and popup dialogs block
 * the code that raises them, so timers inspect and close them.
 */
#include "../common/MemoryDataSet.h"

#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DBLookupComboBox.h"
#include "platform/widgets/DataSource.h"
#include "platform/widgets/DateEdit.h"

#include <QCalendarWidget>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

// Lets Variant serve as a QTest data column for the lookup keys.
Q_DECLARE_METATYPE(Variant)

namespace {
// Three rows keyed by integer CODIGO_EMPRESA 1 to 3. The dataset is returned closed, so each test
// opens it after the widget is attached.
std::unique_ptr<MemoryDataSet> companies()
{
    return std::make_unique<MemoryDataSet>(
        std::vector<FieldDef>{fieldDef(QStringLiteral("CODIGO_EMPRESA"), FieldType::Integer),
                              fieldDef(QStringLiteral("RAZAO_SOCIAL"), FieldType::String)},
        std::vector<Row>{{Variant(1), Variant("Frigorífico Alfa")},
                         {Variant(2), Variant("Frigorífico Beta")},
                         {Variant(3), Variant("Gama Alimentos")}});
}

// A window with a date edit and a second field to take the focus away to.
struct DateWindow {
    QWidget window;
    // Parented to window, so both widgets are destroyed with it.
    DateEdit *date = new DateEdit(&window);
    QLineEdit *other = new QLineEdit(&window);

    // The focus-out checks need real focus changes, and only an active window gets them, so
    // construction waits until the window is active.
    DateWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(date);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
};
} // namespace

class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // An error box would block the test run; the handler records its message as the running
        // test's failure instead.
        LibraryApplication::setErrorBoxHandler([](const QString &message) { QFAIL(qPrintable(message)); });
    }

    // A key shows the list text of the row whose key equals it. The double 3.0 matches the integer
    // 3, and the text "2" matches nothing. An unmatched or null key shows an empty text, and
    // keyValue still returns exactly what was set.
    void lookupBoxShowsTheRowOfItsKey_data()
    {
        QTest::addColumn<Variant>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("integer key") << Variant(2) << QStringLiteral("Frigorífico Beta");
        QTest::newRow("double key compares by value") << Variant(3.0) << QStringLiteral("Gama Alimentos");
        QTest::newRow("no such row: nothing shown, key kept") << Variant(99) << QString();
        QTest::newRow("text never equals a number") << Variant("2") << QString();
        QTest::newRow("null") << Variant() << QString();
    }

    void lookupBoxShowsTheRowOfItsKey()
    {
        QFETCH(Variant, key);
        QFETCH(QString, shown);
        auto data = companies();
        DataSource source(data.get(), nullptr);
        DBLookupComboBox box;
        box.setListSource(&source);
        box.setKeyField(QStringLiteral("codigo_empresa")); // names ignore case
        box.setListField(QStringLiteral("Razao_Social"));
        // Opened after the box is wired, so the box must load its list when the dataset opens.
        data->open();

        box.setKeyValue(key);
        QCOMPARE(box.currentText(), shown);
        QVERIFY(box.keyValue() == key);
    }

    // Before open the list is empty, but the key set earlier is kept. On open the three rows load
    // and that key selects its row. Closing empties the list again and still leaves the key.
    void lookupBoxListFollowsTheDataset()
    {
        auto data = companies();
        DataSource source(data.get(), nullptr);
        DBLookupComboBox box;
        box.setListSource(&source);
        box.setKeyField(QStringLiteral("CODIGO_EMPRESA"));
        box.setListField(QStringLiteral("RAZAO_SOCIAL"));
        box.setKeyValue(Variant(2));
        QCOMPARE(box.count(), 0);
        QCOMPARE(box.currentText(), QString());

        data->open();
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.currentText(), QStringLiteral("Frigorífico Beta"));

        data->close();
        QCOMPARE(box.count(), 0);
        QVERIFY(box.keyValue() == Variant(2));
    }

    // The box is not editable. Typing G jumps to the only item starting with G, setting key 3 and
    // emitting keyValueChanged once. Letters that start no item leave the choice as it was.
    void lookupBoxTakesOnlyRowsTheUserPicks()
    {
        auto data = companies();
        DataSource source(data.get(), nullptr);
        DBLookupComboBox box;
        box.setListSource(&source);
        box.setKeyField(QStringLiteral("CODIGO_EMPRESA"));
        box.setListField(QStringLiteral("RAZAO_SOCIAL"));
        data->open();
        box.show();
        box.setFocus();
        QVERIFY(box.keyValue().isNull());
        QVERIFY(!box.isEditable());

        QSignalSpy changed(&box, &DBLookupComboBox::keyValueChanged);
        QTest::keyClicks(&box, QStringLiteral("G"));
        QVERIFY(box.keyValue() == Variant(3));
        QCOMPARE(changed.count(), 1);
        QTest::keyClicks(&box, QStringLiteral("xyz"));
        QCOMPARE(box.currentText(), QStringLiteral("Gama Alimentos"));
        QVERIFY(box.keyValue() == Variant(3));
    }

    // Each row types into an emptied mask and then moves the focus away. A complete valid date
    // replaces the old one, and an emptied mask clears it to a null QDate. An impossible or
    // incomplete date is refused: the earlier date stays, the text stays as typed, and the message
    // quotes only the typed digits and separators, e.g. "1508" quotes "15/08".
    void dateEditTakesTheTypedDateWhenItLosesTheFocus_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("expected");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("quoted"); // what a refusal quotes: the digits typed, never the mask's blanks
        QTest::newRow("a date") << QStringLiteral("15082025") << QDate(2025, 8, 15) << QStringLiteral("15/08/2025") << false << QString();
        QTest::newRow("emptied") << QString() << QDate() << QStringLiteral("__/__/____") << false << QString();
        QTest::newRow("no such day: refused, kept as typed") << QStringLiteral("31022025") << QDate(2024, 3, 5)
                                                             << QStringLiteral("31/02/2025") << true
                                                             << QStringLiteral("31/02/2025");
        QTest::newRow("incomplete: refused, kept as typed") << QStringLiteral("1508") << QDate(2024, 3, 5)
                                                            << QStringLiteral("15/08/____") << true
                                                            << QStringLiteral("15/08");
    }

    void dateEditTakesTheTypedDateWhenItLosesTheFocus()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, expected);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        QFETCH(QString, quoted);
        DateWindow w;
        w.date->setDate(QDate(2024, 3, 5));
        w.date->setFocus();
        w.date->selectAll();
        // Deleting the selection leaves the mask's blanks, so the typed digits fill it from the
        // first position.
        QTest::keyClick(w.date, Qt::Key_Delete);
        QTest::keyClicks(w.date, typed);
        // Typing alone does not change date(); the value is taken only when the focus leaves.
        QCOMPARE(w.date->date(), QDate(2024, 3, 5));

        QString message;
        // The refusal box is modal and blocks inside setFocus, so a 20 ms timer polls for it,
        // keeps its text and closes it.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                message = box->text();
                box->close();
            }
        });
        closer.start();
        w.other->setFocus();
        closer.stop();
        QCOMPARE(w.date->date(), expected);
        QCOMPARE(w.date->displayText(), shown);
        QCOMPARE(!message.isEmpty(), refused);
        if (refused) {
            QCOMPARE(message, QStringLiteral("\"%1\" não é uma data válida.\nInforme a data como dd/mm/aaaa.").arg(quoted));
            // After a refusal the focus is put back on the date edit.
            QCOMPARE(w.window.focusWidget(), static_cast<QWidget *>(w.date));
        }
    }

    // Opening the calendar selects today. Activating a date hides the calendar and sets both the
    // date and its dd/MM/yyyy text.
    void dateEditCalendarPicksADate()
    {
        DateWindow w;
        w.date->showCalendar();
        QVERIFY(w.date->calendar()->isVisible());
        QCOMPARE(w.date->calendar()->selectedDate(), QDate::currentDate());
        emit w.date->calendar()->activated(QDate(2025, 1, 31));
        QVERIFY(!w.date->calendar()->isVisible());
        QCOMPARE(w.date->date(), QDate(2025, 1, 31));
        QCOMPARE(w.date->text(), QStringLiteral("31/01/2025"));
    }

    void gridShowsVisibleFieldsAndFollowsTheCursor()
    {
        auto data = companies();
        DataSource source(data.get(), nullptr);
        DBGrid grid;
        grid.setDataSource(&source);
        data->open();
        // Hiding the field takes effect only after refreshColumns, which leaves one column, titled
        // with the field name.
        data->field(0).setVisible(false);
        grid.refreshColumns();

        QCOMPARE(grid.fieldCount(), 1);
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("RAZAO_SOCIAL"));
        QCOMPARE(grid.model()->rowCount(), 3);

        // The link runs both ways, with zero-based rows: moving the dataset moves the grid's
        // current row, and setting the grid's index moves recNo.
        data->moveTo(2);
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setCurrentIndex(grid.model()->index(1, 0));
        QCOMPARE(data->recNo(), 1);
    }

    void gridSelectedColumn()
    {
        auto data = companies();
        DataSource source(data.get(), nullptr);
        DBGrid grid;
        grid.setDataSource(&source);
        data->open();
        QCOMPARE(grid.fieldCount(), 2);
        QCOMPARE(grid.selectedIndex(), 0);
        // The selection starts at column 0. Index 2 equals the column count, one past the last
        // column.
        grid.setSelectedIndex(1);
        QCOMPARE(grid.selectedIndex(), 1);
        grid.setSelectedIndex(2); // beyond the columns: unchanged
        QCOMPARE(grid.selectedIndex(), 1);
    }

    void gridSortsInMemoryByItsTitles()
    {
        MemoryDataSet source({fieldDef(QStringLiteral("GRUPO"), FieldType::Integer),
                              fieldDef(QStringLiteral("NOME"), FieldType::String)},
                             {{Variant(2), Variant("b")}, {Variant(1), Variant("c")}, {Variant(2), Variant("a")},
                              {Variant(1), Variant("a")}});
        DataSetProvider provider;
        provider.setDataSet(&source);
        ClientDataSet data;
        data.setProvider(&provider);
        data.open();
        DataSource ds(&data, nullptr);
        DBGrid grid;
        grid.setDataSource(&ds);
        grid.setSortMode(DBGrid::SortMode::InMemory);
        QSignalSpy titles(&grid, &DBGrid::titleClick);
        const auto shown = [&] {
            QStringList rows;
            for (int r = 0; r < grid.model()->rowCount(); ++r)
                rows << grid.model()->index(r, 0).data().toString() + grid.model()->index(r, 1).data().toString();
            return rows.join(QLatin1Char(' '));
        };
        // The rows load as 2b 1c 2a 1a. Sorting by NOME ascending keeps rows with equal names in
        // load order, so 2a comes before 1a.
        grid.clickTitle(1);
        QCOMPARE(shown(), QStringLiteral("2a 1a 2b 1c"));
        grid.clickTitle(1); // the same title again turns the direction
        QCOMPARE(shown(), QStringLiteral("1c 2b 2a 1a"));
        grid.clickTitle(0);
        // Shift adds NOME as a second key after GRUPO, ordering within each group.
        grid.clickTitle(1, Qt::ShiftModifier);
        QCOMPARE(shown(), QStringLiteral("1a 1c 2a 2b"));
        // Control-clicking GRUPO's title leaves the order of a sort by NOME alone.
        grid.clickTitle(0, Qt::ControlModifier);
        QCOMPARE(shown(), QStringLiteral("2a 1a 2b 1c"));
        // Every title click emits titleClick, with or without a modifier, so five clicks give five
        // signals.
        QCOMPARE(titles.count(), 5);

        // Header filters keep the chosen texts of a column; the check column ticks through the dataset.
        grid.setHeaderFilters(true);
        // Keeps only NOME "a", in the current sort order.
        grid.setColumnFilter(1, {QStringLiteral("a")});
        QCOMPARE(shown(), QStringLiteral("2a 1a"));
        // The check column shows GRUPO's value as the tick, so the second shown row, 1a, is
        // checked. Unticking it writes 0 to GRUPO and leaves the dataset in Browse state.
        grid.setCheckField(QStringLiteral("GRUPO"));
        const QModelIndex cell = grid.model()->index(1, 0);
        QCOMPARE(cell.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(grid.model()->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(data.value(1, 0).toInt(), 0);
        QCOMPARE(data.state(), DataSet::State::Browse);
    }

    // The header filter's popup takes several values: a click on a value ticks it and leaves the
    // popup open, OK applies the ticked ones, "Todos" shows every row again, Cancelar changes nothing.
    void gridHeaderFilterTakesSeveralValues_data()
    {
        QTest::addColumn<QStringList>("clicked"); // values clicked, then the button pressed
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shown");
        // The filter keeps "b" when the popup opens.
        QTest::newRow("two values ticked, one cleared, OK") << QStringList{"a", "c", "b"} << "OkFiltro" << "1a 2a 1c";
        // From b ticked: a on, c on, a off leaves b and c, which shows rows 1b and 1c.
        QTest::newRow("a value clicked twice is clear") << QStringList{"a", "c", "a"} << "OkFiltro" << "1b 1c";
        // Clicking b unticks it in the popup, but Cancelar discards the change, so the filter on b
        // stays.
        QTest::newRow("Cancelar keeps the filter") << QStringList{"b"} << "CancelarFiltro" << "1b";
        QTest::newRow("Todos shows every row") << QStringList{"a"} << "TodosFiltro" << "1a 1b 2a 1c";
    }
    void gridHeaderFilterTakesSeveralValues()
    {
        QFETCH(QStringList, clicked);
        QFETCH(QString, button);
        QFETCH(QString, shown);
        MemoryDataSet source({fieldDef(QStringLiteral("GRUPO"), FieldType::Integer),
                              fieldDef(QStringLiteral("NOME"), FieldType::String)},
                             {{Variant(1), Variant("a")}, {Variant(1), Variant("b")}, {Variant(2), Variant("a")},
                              {Variant(1), Variant("c")}});
        DataSetProvider provider;
        provider.setDataSet(&source);
        ClientDataSet data;
        data.setProvider(&provider);
        data.open();
        DataSource ds(&data, nullptr);
        DBGrid grid;
        grid.setDataSource(&ds);
        grid.setHeaderFilters(true);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // A preset filter on NOME "b", so the popup must open with b ticked.
        grid.setColumnFilter(1, {QStringLiteral("b")});
        bool openAfterEachClick = true;
        QStringList tickedAtOpen;
        // The popup blocks inside the header click below, so its checks run from a zero-delay
        // timer. QTRY_VERIFY waits until the popup is up.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activePopupWidget());
            QWidget *popup = QApplication::activePopupWidget();
            QCOMPARE(popup->objectName(), QStringLiteral("FiltroColuna"));
            auto *values = popup->findChild<QListWidget *>(QStringLiteral("ValoresFiltro"));
            for (int i = 0; i < values->count(); ++i)
                if (values->item(i)->checkState() == Qt::Checked)
                    tickedAtOpen << values->item(i)->text();
            for (const QString &value : clicked) {
                // The click lands 10 pixels in from the row's right edge, on the text rather than
                // on the item's check box.
                const QRect row = values->visualItemRect(values->findItems(value, Qt::MatchExactly).value(0));
                QTest::mouseClick(values->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 10, row.center().y()));
                // Stays true only if the popup is still visible after every click.
                openAfterEachClick = openAfterEachClick && popup->isVisible();
            }
            // With R213_FOTOS naming a folder, the popup as the user sees it before the button.
            if (const QString folder = qEnvironmentVariable("R213_FOTOS"); !folder.isEmpty())
                QVERIFY(popup->grab().save(folder + QStringLiteral("/filtro-coluna-") + QTest::currentDataTag()
                                           + QStringLiteral(".png")));
            // Every value and button in sight, none over another.
            QPushButton *pressed = popup->findChild<QPushButton *>(button);
            // The button and list rectangles are mapped into popup coordinates. Both must lie
            // inside the popup and must not overlap. The last value must also fit in the list's
            // viewport without scrolling.
            const QRect buttonArea(pressed->mapTo(popup, QPoint(0, 0)), pressed->size());
            const QRect listArea(values->mapTo(popup, QPoint(0, 0)), values->size());
            QVERIFY(popup->rect().contains(buttonArea) && popup->rect().contains(listArea));
            QVERIFY(!buttonArea.intersects(listArea));
            QVERIFY(values->viewport()->rect().contains(values->visualItemRect(values->item(values->count() - 1))));
            pressed->click();
        });
        QHeaderView *header = grid.horizontalHeader();
        // The filter button sits at the right end of column 1's header section, so a click 7
        // pixels in from that edge at mid-height hits it.
        const QPoint filterButton(header->sectionViewportPosition(1) + header->sectionSize(1) - 7, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, filterButton);
        QCOMPARE(tickedAtOpen, QStringList{"b"});
        QVERIFY(openAfterEachClick);
        QStringList rows;
        for (int r = 0; r < grid.model()->rowCount(); ++r)
            rows << grid.model()->index(r, 0).data().toString() + grid.model()->index(r, 1).data().toString();
        // Rows are read back in the grid's order after the popup has closed.
        QCOMPARE(rows.join(QLatin1Char(' ')), shown);
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
