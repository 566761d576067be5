#pragma once
// A data grid: one column per visible field of its data source's dataset, one row per record.
// The current row follows the dataset's cursor and moves it; the selected column is what Enter
// handling of the windows steps through.
//
// Optional, all off at creation: columns fitted to the window (each to its content, the widest
// text column taking the room that is left or giving up what is missing), clickable hot-tracked titles, sorting by the titles (in memory
// on a client dataset, or only announced so that the owner sorts through the database), header
// filters that keep chosen values of a column among the loaded rows, a footer row, alternating
// row colours, a check column, whole-row selection, a cell-colour hook, and a buffered mode that
// asks a client dataset for its rows packet by packet as the grid scrolls.
#include <QColor>
#include <QTableView>
#include <functional>
#include <vector>

class DataSetModel;
class DataSource;
class Field;
class GridFooter;
class GridHeader;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    DataSetModel *dataModel() const { return m_model; }

    // Reads the columns again; fields do not announce when they are shown or hidden.
    void refreshColumns();

    // Number of columns shown (the visible fields).
    int fieldCount() const;
    // 0-based column of the current cell; 0 when nothing is current.
    int selectedIndex() const;
    void setSelectedIndex(int column);
    // The field of a column; nullptr outside the columns.
    Field *columnField(int column) const;

    // Titles that react to the mouse: a click raises titleClick (and sorts when sorting is on).
    void setTitlesClickable(bool on);

    enum class SortMode { None, InMemory, Notify };
    struct SortColumn {
        int field;
        bool descending = false;
    };
    // A click on a title makes it the one sort column (a second click turns its direction);
    // Shift+click adds it to the sort columns or turns its direction, Ctrl+click removes it.
    void setSortMode(SortMode mode);
    SortMode sortMode() const { return m_sortMode; }
    const std::vector<SortColumn> &sortColumns() const { return m_sortColumns; }
    void setSortColumns(std::vector<SortColumn> columns);
    void clickTitle(int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Header filters act on a client dataset's loaded rows: the texts of a column to keep.
    void setHeaderFilters(bool on);
    bool headerFilters() const { return m_headerFilters; }
    void setColumnFilter(int column, const QStringList &keep);
    void clearColumnFilters();

    void setFooterVisible(bool on);
    bool footerVisible() const { return m_footerVisible; }
    void setFooterText(int column, const QString &text);
    QString footerText(int column) const;

    void setRowColours(const QColor &even, const QColor &selected, const QColor &selectedText, bool boldSelection);
    void setCheckField(const QString &fieldName);
    void setWholeRowSelect(bool on);
    // Buffered mode: rows come from the client dataset in packets as the grid scrolls.
    void setBufferedMode(bool on);

    // Columns fitted at every open and whenever the grid's width changes; columns whose size the
    // header holds fixed keep their width.
    void setFitColumns(bool on);
    void fitColumns();
    // The dataset's cursor on the row the grid highlights (what OK hands back is what is seen).
    void moveCursorToCurrentRow();

    // Before a cell is drawn: the colours it takes (text and background; invalid keeps the default).
    using CellColourHook = std::function<void(int row, int column, bool selected, QColor &text, QColor &background)>;
    void setCellColourHook(CellColourHook hook) { m_cellColourHook = std::move(hook); }
    const CellColourHook &cellColourHook() const { return m_cellColourHook; }
    bool boldSelection() const { return m_boldSelection; }

signals:
    void titleClick(Field *field);
    // The sort columns changed (by a click or by setSortColumns).
    void sortingChanged();

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class GridHeader;
    void followCursor();
    void fillWithRows();
    void moveCursor(const QModelIndex &current);
    void applySorting();
    void showSortIndicator();
    void openFilterMenu(int column, const QPoint &at);
    void placeFooter();

    DataSetModel *m_model;
    GridHeader *m_header;
    GridFooter *m_footer = nullptr;
    int m_selectedColumn = 0; // kept while there is no row to hold a current cell
    SortMode m_sortMode = SortMode::None;
    std::vector<SortColumn> m_sortColumns;
    bool m_headerFilters = false;
    bool m_footerVisible = false;
    bool m_boldSelection = false;
    bool m_placing = false;
    bool m_modelChanging = false;
    bool m_fitColumns = false;
    bool m_fitting = false;
    int m_fittedWidth = -1;
    std::vector<QString> m_footerTexts;
    CellColourHook m_cellColourHook;
};
