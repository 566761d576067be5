#pragma once
// TF_PesquisaGlobal_sg: the search button's grid search dialog. With every row loaded (packet size
// -1) it narrows and sorts the loaded rows while the user types; with packets it fetches rows as
// the grid scrolls and sends each search and sort to the database. Column titles come from the
// double-quoted aliases of the caller's SQL.
#include "platform/data/DataSet.h"
#include "search/PesquisaJanela.h"

class ClientDataSet;
class DataSetProvider;
class DataSource;
class DBGrid;
class Query;
class QLabel;

class TF_PesquisaGlobal_sg : public TPesquisaJanela {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal_sg(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal_sg() override;

    Variant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                 int PacketRecord, const QString &OrderField);

    Panel *Panel4 = nullptr;      // the toolbar strip
    ToolBar *ToolBar1 = nullptr;
    QLabel *Label1 = nullptr;     // "Campo"
    QLabel *Label2 = nullptr;     // "Operador"
    QLabel *Label3 = nullptr;     // "Procurar por"
    Panel *PanelRadioCheck = nullptr;
    DBGrid *cxGrid1 = nullptr;
    DBGrid *cxGrid1DBTableView1 = nullptr;
    Query *qryPesquisa = nullptr;
    DataSetProvider *dsp = nullptr;
    ClientDataSet *cdsPesquisa = nullptr;
    DataSource *dtsPesquisa = nullptr;

    // The double-quoted names of the SQL and the SQL without them.
    QStringList Campos;
    QString Select;

    bool allRowsMode() const { return m_packetRecord == -1; }
    // The type of the field whose value the last OK handed back.
    FieldType resultType() const { return m_resultType; }
    const QStringList &statementLines() const { return m_lines; }

    void B_LocalizaClick(QObject *Sender) override;
    void Word_SearchChange(QObject *Sender) override;
    void Word_SearchKeyDown(QObject *Sender, int &Key) override;
    void FormShow(QObject *Sender) override;
    void FormClose(QObject *Sender);
    void cxGrid1DBTableView1DataControllerSortingChanged(QObject *Sender);

protected:
    QWidget *gridWidget() const override;
    void done(int result) override;

private:
    void placeComponents() override;
    void reopenWithLines();
    void filterLoadedRows();
    bool integerOrFloat(int field) const;

    QStringList m_lines;
    int m_packetRecord = -1;
    FieldType m_resultType = FieldType::Unknown;
};
