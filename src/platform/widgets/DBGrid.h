#pragma once
// A data grid: one column per visible field of its data source's dataset, one row per record.
// The current row follows the dataset's cursor and moves it; the selected column is what Enter
// handling of the windows steps through.
#include <QTableView>

class DataSetModel;
class DataSource;

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;

    // Reads the columns again; fields do not announce when they are shown or hidden.
    void refreshColumns();

    // Number of columns shown (the visible fields).
    int fieldCount() const;
    // 0-based column of the current cell; 0 when nothing is current.
    int selectedIndex() const;
    void setSelectedIndex(int column);

private:
    void followCursor();
    void moveCursor(const QModelIndex &current);

    DataSetModel *m_model;
    int m_selectedColumn = 0; // kept while there is no row to hold a current cell
};
