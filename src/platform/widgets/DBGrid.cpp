/*
 * Shows a data source's dataset in a table view through a DataSetModel and keeps the current cell
 * and the dataset's cursor in step both ways. A current-cell change moves the cursor, except while
 * the model adds or drops rows, and the source's scrolled signal moves the current cell. A custom
 * header draws filter buttons that open a checklist popup setting value filters on a
 * ClientDataSet. Title clicks build a sort list that becomes the client dataset's index in
 * in-memory mode. Columns can fit the viewport, rows are fetched in packets, and an optional
 * footer sits in a bottom viewport margin.
 */
#include "platform/widgets/DBGrid.h"

#include "platform/app/LibraryApplication.h"
#include "platform/data/ClientDataSet.h"
#include "platform/widgets/DataSetModel.h"
#include "platform/widgets/DataSource.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// Width in pixels of the filter button at each title's right end; it is also added to the width a
// title needs.
constexpr int kFilterButtonWidth = 14;

ClientDataSet *clientOf(const DataSource *source)
{
    // Only a ClientDataSet offers sorting indexes and column filters. Any other dataset, or no
    // source at all, gives null, and those features then do nothing.
    return source ? qobject_cast<ClientDataSet *>(source->dataSet()) : nullptr;
}
} // namespace

// Titles with a filter button at their right end while header filters are on.
class GridHeader : public QHeaderView {
public:
    explicit GridHeader(DBGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

protected:
    QRect filterButton(int section) const
    {
        // The rectangle is in the header's viewport coordinates, so it follows horizontal
        // scrolling. For example, a section at 200 that is 80 wide has its button from x 266 to
        // 279.
        const int x = sectionViewportPosition(section) + sectionSize(section) - kFilterButtonWidth;
        return QRect(x, 0, kFilterButtonWidth, height());
    }

public:
    // Room the title needs: its text, the sort arrow's place and the filter button.
    int titleWidth(int section) const
    {
        return sectionSizeFromContents(section).width() + (m_grid->headerFilters() ? kFilterButtonWidth : 0);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int section) const override
    {
        if (!m_grid->headerFilters()) {
            QHeaderView::paintSection(painter, rect, section);
            return;
        }
        // The title and its sort arrow keep clear of the filter button at the right end.
        const QRect button(rect.right() - kFilterButtonWidth + 1, rect.top(), kFilterButtonWidth, rect.height());
        // The button's strip is drawn as a header section of its own in End position, and the
        // title then fills the rest. The save and restore keep the base paint's painter state away
        // from the arrow.
        QStyleOptionHeader plain;
        initStyleOption(&plain);
        plain.rect = button;
        plain.section = section;
        plain.position = QStyleOptionHeader::End;
        style()->drawControl(QStyle::CE_HeaderSection, &plain, painter, this);
        painter->save();
        QHeaderView::paintSection(painter, rect.adjusted(0, 0, -kFilterButtonWidth, 0), section);
        painter->restore();
        const Field *field = m_grid->columnField(section);
        const ClientDataSet *client = clientOf(m_grid->dataSource());
        // The arrow is blue while the column's field has a filter in the client dataset, and grey
        // otherwise.
        const bool filtered = field && client && client->columnFilters().count(field->index());
        const QPoint c = button.center();
        // A downward triangle 8 pixels wide and 5 high around the button's centre.
        const QPolygon arrow({QPoint(c.x() - 4, c.y() - 2), QPoint(c.x() + 4, c.y() - 2), QPoint(c.x(), c.y() + 3)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(filtered ? QColor(0, 90, 200) : QColor(110, 110, 110));
        painter->drawPolygon(arrow);
        painter->restore();
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press on a section's filter button opens the menu. Any other press,
        // including one on the rest of the title, takes the header's normal path for clicks and
        // resizing.
        const int section = logicalIndexAt(event->position().toPoint());
        if (m_grid->headerFilters() && section >= 0 && event->button() == Qt::LeftButton
            && filterButton(section).contains(event->position().toPoint())) {
            // The popup opens at the button's bottom-left corner, in screen coordinates.
            m_grid->openFilterMenu(section, mapToGlobal(filterButton(section).bottomLeft()));
            event->accept();
            return;
        }
        QHeaderView::mousePressEvent(event);
    }

private:
    DBGrid *m_grid;
};

// The footer row under the last row, its cells lined up with the columns.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DBGrid *grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *header = m_grid->horizontalHeader();
        // The footer is a child of the grid, not of the viewport, so section positions are shifted
        // by the viewport's offset from the footer's left edge. This keeps the cells under their
        // columns.
        const int offset = m_grid->viewport()->x() - x();
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            // Each cell starts one pixel down, below the top line. Its text is right-aligned with
            // 3 pixels of padding on each side.
            const QRect cell(offset + header->sectionViewportPosition(c), 1, header->sectionSize(c), height() - 1);
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight, m_grid->footerText(c));
        }
    }

private:
    DBGrid *m_grid;
};

// Cells in the colours of the grid's hook and its selection settings.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        if (selected && m_grid->boldSelection())
            option->font.setBold(true);
        if (!m_grid->cellColourHook())
            return;
        QColor text, background;
        // The hook fills in the text and background colours for this cell; a colour it leaves
        // invalid keeps the palette's own. The text colour also replaces the highlighted-text
        // colour and the background replaces the highlight, so a hooked cell keeps its colours
        // when selected.
        m_grid->cellColourHook()(index.row(), index.column(), selected, text, background);
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            if (text.isValid()) {
                option->palette.setColor(group, QPalette::Text, text);
                option->palette.setColor(group, QPalette::HighlightedText, text);
            }
            if (background.isValid())
                option->palette.setColor(group, QPalette::Highlight, background);
        }
        if (background.isValid())
            option->backgroundBrush = background;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The background first, then the content over it.
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // A hooked background fills the whole cell before any content is drawn over it.
        if (opt.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(option.rect, opt.backgroundBrush);
        if ((index.flags() & Qt::ItemIsUserCheckable) && (option.state & QStyle::State_Selected)) {
            // On the highlighted row the tick box is drawn as on any other row, over the
            // highlight colour, so that a ticked row still reads as ticked.
            if (opt.backgroundBrush.style() == Qt::NoBrush)
                painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Highlight));
            const QWidget *view = option.widget;
            QStyle *style = view ? view->style() : QApplication::style();
            QStyleOptionViewItem box(opt);
            // The box goes where the style places an item's check indicator. It is drawn with the
            // view's own palette, with selection, focus and old check states removed, so only a
            // Checked state turns it on. On this path the cell draws the box and no text.
            box.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
            box.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_On | QStyle::State_Off);
            box.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            box.palette = view ? view->palette() : QApplication::palette();
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, view);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    DBGrid *m_grid;
};

// Titles are not clickable until a sort mode or setTitlesClickable asks for it. Cells are
// read-only with single-cell selection, and Tab leaves the grid instead of moving between cells.
DBGrid::DBGrid(QWidget *parent) : QTableView(parent), m_model(new DataSetModel(this)), m_header(new GridHeader(this))
{
    setHorizontalHeader(m_header);
    m_header->setSectionsClickable(false);
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's line height plus 4. fillWithRows and the footer rely
    // on this same height.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumWidth(12);
    // After each reset the grid fills the viewport with rows, moves the current cell to the
    // cursor, refits the columns (the reset width forces it) and shows the sort arrow, in the
    // order these are connected.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::fillWithRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::followCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_fittedWidth = -1;
        fitColumns();
    });
    // A title given after the open changes the room its column needs.
    connect(m_model, &QAbstractItemModel::headerDataChanged, this, [this] { fitColumns(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::showSortIndicator);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { moveCursor(current); });
    // While the model adds or drops rows the view moves its current cell on its own; the dataset's
    // cursor is what counts, and the grid follows it afterwards.
    const auto hold = [this] { m_modelChanging = true; };
    const auto release = [this] { m_modelChanging = false; };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this](int section) { clickTitle(section, QApplication::keyboardModifiers()); });
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        // The footer's cells follow the section widths, so a resized column repaints it.
        if (m_footer)
            m_footer->update();
    });
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource *source)
{
    // Only connections from the old source to the grid itself are dropped here.
    if (DataSource *old = m_model->dataSource())
        disconnect(old, nullptr, this, nullptr);
    m_model->setDataSource(source);
    if (source)
        connect(source, &DataSource::scrolled, this, &DBGrid::followCursor);
}

DataSource *DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::refreshColumns()
{
    m_model->rebuild();
}

int DBGrid::fieldCount() const
{
    return m_model->columnCount();
}

Field *DBGrid::columnField(int column) const
{
    return m_model->fieldAt(column);
}

int DBGrid::selectedIndex() const
{
    const QModelIndex current = currentIndex();
    // With no current cell, the last remembered column is reported.
    return current.isValid() ? current.column() : m_selectedColumn;
}

void DBGrid::setSelectedIndex(int column)
{
    // An out-of-range column is ignored. A column set while the grid has no rows is remembered and
    // used when followCursor next places the current cell.
    if (column < 0 || column >= fieldCount())
        return;
    m_selectedColumn = column;
    if (m_model->rowCount() == 0)
        return;
    // The current row is kept, or row 0 is used when there is none.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    setCurrentIndex(m_model->index(row, column));
}

void DBGrid::followCursor()
{
    const DataSource *source = m_model->dataSource();
    if (!source || !source->active() || m_model->rowCount() == 0 || fieldCount() == 0)
        return;
    // A recNo below 0 counts as row 0. A cursor beyond the rows fetched so far leaves the current
    // cell where it is.
    const int row = std::max(0, source->dataSet()->recNo());
    if (row >= m_model->rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : m_selectedColumn;
    // The column is kept and clamped to the last one. For example, a remembered column 7 in a grid
    // with 5 columns becomes column 4.
    if (currentIndex().row() != row || !currentIndex().isValid())
        setCurrentIndex(m_model->index(row, std::min(column, fieldCount() - 1)));
    // The row the dataset stands on is always on screen.
    scrollTo(currentIndex());
}

void DBGrid::moveCursorToCurrentRow()
{
    DataSource *source = m_model->dataSource();
    const QModelIndex current = currentIndex();
    // The dataset moves only when the current row is within recordCount and differs from the
    // cursor.
    if (current.isValid() && source && source->active() && current.row() < source->dataSet()->recordCount()
        && source->dataSet()->recNo() != current.row())
        source->dataSet()->moveTo(current.row());
}

QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // In packets the last row is the last of the result, not of the packets fetched so far.
    if (cursorAction == MoveEnd && (modifiers & Qt::ControlModifier))
        while (m_model->canFetchMore({}))
            m_model->fetchMore({});
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DBGrid::fillWithRows()
{
    // Packets: a result opened again shows at once as many rows as the viewport holds.
    const int rowHeight = verticalHeader()->defaultSectionSize();
    // Fetching stops once the rows cover the viewport or when a fetch adds no row. For example,
    // with rows 20 high in a 300-pixel viewport it stops at 15 rows.
    while (m_model->canFetchMore({}) && m_model->rowCount() * rowHeight < viewport()->height()) {
        const int before = m_model->rowCount();
        m_model->fetchMore({});
        if (m_model->rowCount() == before)
            break;
    }
}

void DBGrid::setFitColumns(bool on)
{
    m_fitColumns = on;
    // Resetting the remembered width makes the next resize refit as well.
    m_fittedWidth = -1;
    fitColumns();
}

void DBGrid::fitColumns()
{
    // m_fitting makes a fit requested while one is running return at once.
    if (!m_fitColumns || m_fitting || fieldCount() == 0)
        return;
    m_fitting = true;
    QHeaderView *header = horizontalHeader();
    const int columns = fieldCount();
    std::vector<int> widths(size_t(columns), 0);
    int used = 0;
    int widest = -1;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c))
            continue;
        // Fixed columns keep their width, and the others take the larger of their content width
        // and their title width. Hidden columns add nothing to the total.
        if (header->sectionResizeMode(c) == QHeaderView::Fixed) {
            widths[size_t(c)] = header->sectionSize(c);
        } else {
            widths[size_t(c)] = std::max(sizeHintForColumn(c), m_header->titleWidth(c));
            const Field *f = columnField(c);
            const bool text = f && f->dataType() == FieldType::String;
            // Only String columns can take the spare room, and the first of equally wide columns
            // wins.
            if (text && (widest < 0 || widths[size_t(c)] > widths[size_t(widest)]))
                widest = c;
        }
        used += widths[size_t(c)];
    }
    // The widest text column takes the room left, or gives up what is missing down to its title.
    const int room = viewport()->width();
    if (widest >= 0) {
        // Example: a 500-pixel viewport holds columns of 100, 150 and 300, so 550 are used, and
        // the 300 one is the widest text column with an 80-pixel title. Its floor is min(300,
        // max(80, 60)) = 80, so it becomes max(80, 300 + 500 - 550) = 250. If 800 were used
        // instead, it would shrink to 80. The floor never exceeds the column's own width.
        const int floor = std::min(widths[size_t(widest)], std::max(m_header->titleWidth(widest), 60));
        widths[size_t(widest)] = std::max(floor, widths[size_t(widest)] + room - used);
    }
    for (int c = 0; c < columns; ++c)
        if (!header->isSectionHidden(c) && header->sectionResizeMode(c) != QHeaderView::Fixed)
            header->resizeSection(c, widths[size_t(c)]);
    // The remembered width lets resizeEvent skip the refit when only the height changed.
    m_fittedWidth = viewport()->width();
    m_fitting = false;
}

void DBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // A taller grid may need more packets to fill its viewport.
    fillWithRows();
    if (m_fitColumns && viewport()->width() != m_fittedWidth)
        fitColumns();
}

void DBGrid::moveCursor(const QModelIndex &current)
{
    // Current-cell moves made by the view while rows are being added or removed leave the
    // dataset's cursor where it is.
    if (m_modelChanging)
        return;
    // The column is remembered, so that followCursor and selectedIndex keep it when the row
    // changes.
    if (current.isValid())
        m_selectedColumn = current.column();
    DataSource *source = m_model->dataSource();
    if (current.isValid() && source && source->active() && source->dataSet()->recNo() != current.row())
        source->dataSet()->moveTo(current.row());
}

void DBGrid::setTitlesClickable(bool on)
{
    m_header->setSectionsClickable(on);
    // Hover feedback on the titles comes with clickable sections.
    m_header->setHighlightSections(false);
    m_header->setMouseTracking(on);
}

void DBGrid::setSortMode(SortMode mode)
{
    m_sortMode = mode;
    // Any mode other than None makes the titles clickable. Returning to None hides the arrow but
    // leaves the titles clickable.
    if (mode != SortMode::None)
        setTitlesClickable(true);
    m_header->setSortIndicatorShown(mode != SortMode::None);
    showSortIndicator();
}

void DBGrid::setSortColumns(std::vector<SortColumn> columns)
{
    // The arrow is updated first, then sortingChanged is emitted, then the in-memory index is
    // applied.
    m_sortColumns = std::move(columns);
    showSortIndicator();
    emit sortingChanged();
    applySorting();
}

void DBGrid::clickTitle(int column, Qt::KeyboardModifiers modifiers)
{
    Field *field = columnField(column);
    if (!field)
        return;
    emit titleClick(field);
    if (m_sortMode == SortMode::None)
        return;
    std::vector<SortColumn> next = m_sortColumns;
    const auto found = std::find_if(next.begin(), next.end(), [&](const SortColumn &s) { return s.field == field->index(); });
    // With the list [A ascending, B descending]: Control-click on B removes it, Shift-click on C
    // appends C ascending, and a plain click on A restarts as [A ascending]. A plain click on A
    // when the list is only [A ascending] flips it to descending. A Control-click on a column
    // outside the list changes nothing and emits no sortingChanged.
    if (modifiers & Qt::ControlModifier) {
        if (found == next.end())
            return;
        next.erase(found);
    } else if (modifiers & Qt::ShiftModifier) {
        if (found == next.end())
            next.push_back({field->index(), false});
        else
            found->descending = !found->descending;
    } else if (next.size() == 1 && found != next.end()) {
        found->descending = !found->descending;
    } else {
        next = {{field->index(), false}};
    }
    setSortColumns(std::move(next));
}

void DBGrid::applySorting()
{
    // Outside in-memory mode the sort list only drives the arrow and sortingChanged.
    if (m_sortMode != SortMode::InMemory)
        return;
    ClientDataSet *client = clientOf(dataSource());
    if (!client || !client->active())
        return;
    std::vector<ClientDataSet::IndexKey> keys;
    for (const SortColumn &s : m_sortColumns)
        keys.push_back({s.field, s.descending});
    // The keys are passed in the sort list's order.
    LibraryApplication::runGuarded([&] { client->setIndex(std::move(keys)); });
}

void DBGrid::showSortIndicator()
{
    if (m_sortMode == SortMode::None)
        return;
    // With no sort columns the arrow is removed. Otherwise only the first sort column's title
    // carries the arrow.
    if (m_sortColumns.empty()) {
        m_header->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    for (int c = 0; c < fieldCount(); ++c)
        if (columnField(c)->index() == m_sortColumns.front().field)
            m_header->setSortIndicator(c, m_sortColumns.front().descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DBGrid::setHeaderFilters(bool on)
{
    m_headerFilters = on;
    // Turning filters off clears every column filter on the client dataset; turning them on keeps
    // any filters already set.
    if (!on)
        clearColumnFilters();
    m_header->viewport()->update();
}

void DBGrid::setColumnFilter(int column, const QStringList &keep)
{
    ClientDataSet *client = clientOf(dataSource());
    const Field *field = columnField(column);
    if (!client || !field || !m_headerFilters)
        return;
    // An empty list removes the column's filter. Otherwise the kept texts are passed as a set, so
    // duplicates collapse.
    if (keep.isEmpty())
        client->clearColumnFilter(field->index());
    else
        client->setColumnFilter(field->index(), QSet<QString>(keep.begin(), keep.end()));
    m_header->viewport()->update();
}

void DBGrid::clearColumnFilters()
{
    if (ClientDataSet *client = clientOf(dataSource()))
        client->clearColumnFilters();
    m_header->viewport()->update();
}

// The values of a column, each with a check box that a click anywhere on its row turns.
class FilterValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Presses and double clicks inside the row are consumed without changing anything, so only
        // a release inside the row turns the box, wherever on the row it lands.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (event->type() == QEvent::MouseButtonRelease) {
            if (!option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                return false;
            const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
};

void DBGrid::openFilterMenu(int column, const QPoint &at)
{
    ClientDataSet *client = clientOf(dataSource());
    const Field *field = columnField(column);
    if (!client || !field)
        return;
    const auto current = client->columnFilters().find(field->index());
    // On opening, the ticked values are the ones the column's filter keeps now; with no filter,
    // none are ticked.
    const QSet<QString> kept = current == client->columnFilters().end() ? QSet<QString>() : current->second;

    // Several values may be ticked; OK applies them, "Todos" shows every row again, and a click
    // outside or Esc leaves the filter as it was.
    QDialog popup(this, Qt::Popup);
    popup.setObjectName(QStringLiteral("FiltroColuna"));
    auto *layout = new QVBoxLayout(&popup);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *values = new QListWidget(&popup);
    values->setObjectName(QStringLiteral("ValoresFiltro"));
    values->setItemDelegate(new FilterValueDelegate(values));
    values->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QString &text : client->distinctTexts(field->index())) {
        // An empty value gets a placeholder label, while the item's user data keeps the exact text
        // used for filtering.
        auto *item = new QListWidgetItem(text.isEmpty() ? QStringLiteral("(Vazios)") : text, values);
        item->setData(Qt::UserRole, text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(kept.contains(text) ? Qt::Checked : Qt::Unchecked);
    }
    values->setCurrentRow(0);
    layout->addWidget(values);
    auto *buttons = new QDialogButtonBox(&popup);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OkFiltro"));
    QPushButton *all = buttons->addButton(QStringLiteral("Todos"), QDialogButtonBox::ResetRole);
    all->setObjectName(QStringLiteral("TodosFiltro"));
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("CancelarFiltro"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &popup, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &popup, &QDialog::reject);
    // This result code differs from Accepted (1) and Rejected (0), so exec can tell the three
    // endings apart.
    constexpr int kShowAll = 2;
    connect(all, &QPushButton::clicked, &popup, [&popup] { popup.done(kShowAll); });
    const int rows = std::min(values->count(), 12);
    // The list shows up to 12 rows and at least one. For example, 30 values with 18-pixel rows and
    // a 1-pixel frame give 18 * 12 + 2 + 2 = 220 pixels.
    values->setFixedHeight(values->sizeHintForRow(0) * std::max(rows, 1) + 2 * values->frameWidth() + 2);
    values->setMinimumWidth(std::max(values->sizeHintForColumn(0) + 24, 160));
    popup.adjustSize();
    popup.move(at);
    const int result = popup.exec();
    if (result == kShowAll) {
        setColumnFilter(column, {});
    } else if (result == QDialog::Accepted) {
        // Accepting with nothing ticked passes an empty list, which removes the filter just as the
        // show-all button does.
        QStringList ticked;
        for (int i = 0; i < values->count(); ++i)
            if (values->item(i)->checkState() == Qt::Checked)
                ticked << values->item(i)->data(Qt::UserRole).toString();
        setColumnFilter(column, ticked);
    }
}

void DBGrid::setFooterVisible(bool on)
{
    m_footerVisible = on;
    // The footer is created on first request and afterwards only hidden or shown.
    if (on && !m_footer)
        m_footer = new GridFooter(this);
    if (m_footer)
        m_footer->setVisible(on);
    placeFooter();
}

void DBGrid::setFooterText(int column, const QString &text)
{
    if (column < 0)
        return;
    // The list of texts grows on demand. For example, setting column 5 on an empty list makes six
    // entries, with columns 0 to 4 empty.
    if (size_t(column) >= m_footerTexts.size())
        m_footerTexts.resize(size_t(column) + 1);
    m_footerTexts[size_t(column)] = text;
    if (m_footer)
        m_footer->update();
}

QString DBGrid::footerText(int column) const
{
    return column >= 0 && size_t(column) < m_footerTexts.size() ? m_footerTexts[size_t(column)] : QString();
}

void DBGrid::placeFooter()
{
    updateGeometries();
}

void DBGrid::updateGeometries()
{
    // m_placing makes a call made while one is already running return at once.
    if (m_placing)
        return;
    m_placing = true;
    QTableView::updateGeometries();
    // The table keeps room for its headers only; the footer takes a row under the viewport.
    const int h = m_footerVisible ? verticalHeader()->defaultSectionSize() + 2 : 0;
    const QMargins margins = viewportMargins();
    if (margins.bottom() != h)
        setViewportMargins(margins.left(), margins.top(), margins.right(), h);
    if (m_footer && m_footerVisible) {
        // The table measured its row header and scroll range before the footer took its row from
        // the viewport: measure again, so that the last rows can be scrolled clear of the footer.
        const QRect rowsArea = viewport()->geometry();
        QHeaderView *rowHeader = verticalHeader();
        if (!rowHeader->isHidden() && rowHeader->height() != rowsArea.height())
            rowHeader->setGeometry(rowHeader->x(), rowsArea.top(), rowHeader->width(), rowsArea.height());
        if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
            const int rows = m_model->rowCount();
            int room = viewport()->height();
            int fitting = 0;
            // Counts from the bottom how many whole rows fit. For example, 10 rows of 20 pixels in
            // a 150-pixel viewport: 7 fit, so the range reaches 3 and the last row can sit at the
            // viewport's foot.
            for (int row = rows - 1; row >= 0; --row) {
                room -= rowHeight(row);
                if (room < 0)
                    break;
                ++fitting;
            }
            const int last = std::max(0, rows - fitting);
            // The range only widens; a maximum that already reaches last is kept.
            if (verticalScrollBar()->maximum() < last)
                verticalScrollBar()->setRange(0, last);
            // Rows that all fit start at the top: only a list longer than the viewport lines its
            // last row up with the viewport's foot.
            if (last > 0 && verticalScrollBar()->value() == verticalScrollBar()->maximum())
                rowHeader->setOffsetToLastSection();
            else if (last == 0 && rowHeader->offset() != 0)
                rowHeader->setOffset(0);
        }
        const QRect vp = viewport()->geometry();
        // Under the rows only: the vertical scroll bar keeps its bottom arrow.
        m_footer->setGeometry(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(), h);
        // Raised so that it paints over the viewport and headers it borders.
        m_footer->raise();
    }
    m_placing = false;
}

void DBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's cells, so vertical scrolling needs no repaint.
    if (m_footer && dx != 0)
        m_footer->update();
}

void DBGrid::setRowColours(const QColor &even, const QColor &selected, const QColor &selectedText, bool boldSelection)
{
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::AlternateBase, even);
        colours.setColor(group, QPalette::Highlight, selected);
        colours.setColor(group, QPalette::HighlightedText, selectedText);
    }
    setPalette(colours);
    // An invalid even colour turns alternating rows off. The highlight colours are set for both
    // the active and the inactive groups, so the selection looks the same when the grid loses
    // focus.
    setAlternatingRowColors(even.isValid());
    m_boldSelection = boldSelection;
}

void DBGrid::setCheckField(const QString &fieldName)
{
    m_model->setCheckField(fieldName);
}

void DBGrid::setWholeRowSelect(bool on)
{
    // With this on, a click selects the whole row; otherwise it selects one cell.
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DBGrid::setBufferedMode(bool on)
{
    // Whether rows come in packets is left to the model's fetch-on-demand setting.
    m_model->setFetchOnDemand(on);
}
