#pragma once
// TF_PesquisaGlobal7: the modal list-search dialog. The caller's query, run on the shared
// connection, fills a read-only grid; in word-search mode a word, a column, an operator and a case
// mode narrow it through the database. OK gives one column's value of the current row, Cancel Null.
#include "search/PesquisaJanela.h"

class ClientDataSet;
class DataSet;
class DataSetProvider;
class DataSource;
class DBGrid;
class Field;
class Query;

class TF_PesquisaGlobal7 : public TPesquisaJanela {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7() override;

    Variant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                 const QString &OrderField);

    DBGrid *DBGrid1 = nullptr;
    Query *query = nullptr;
    DataSetProvider *dspMain = nullptr;
    ClientDataSet *cdsMain = nullptr;
    DataSource *DataSource1 = nullptr;

    // The statement's lines as the last open, search or sort left them.
    const QStringList &statementLines() const { return m_lines; }

    void B_LocalizaClick(QObject *Sender) override;
    static QStringList fieldNames(const DataSet &dataSet);
    void DBGrid1DblClick(QObject *Sender);
    void DBGrid1TitleClick(Field *Column);
    void cdsMainAfterOpen(DataSet *DataSet);

protected:
    QWidget *gridWidget() const override;

private:
    void reopen();
    void placeComponents() override;

    QStringList m_lines;
    QString m_boundWord;
};

// The library's shared instances (list dialog and multi-select dialog), created at start-up and
// released by LibExit, list dialog first.
class TF_PesquisaGlobal7Report;
extern TF_PesquisaGlobal7 *F_PesquisaGlobal7;
extern TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report;
void createSharedSearchDialogs();
void releaseSharedSearchDialogs();
