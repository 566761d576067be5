#pragma once
// TF_PesquisaGlobal7Report: the search dialog of report parameters. It works like the list search
// dialog and adds a multi-select mode (a SEL check column; all ticked rows come back), a filter on
// an active/inactive state column with inactive rows in red, and a call through a parameter record
// that goes back to its defaults after every call.
#include "platform/data/DataSet.h"
#include "search/PesquisaJanela.h"

#include <QHash>
#include <memory>

class ClientDataSet;
class DataSetProvider;
class DataSource;
class DBGrid;
class Query;
class QCheckBox;

struct TParametrosPesquisa {
    QString Sql;
    Variant ResultField = 1;
    Variant DefaultField = 2;
    Variant DefaultOperator = 3;
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal7Report : public TPesquisaJanela {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7Report() override;

    TParametrosPesquisa parametrosPesquisa;

    // The chosen texts, or no list when the user cancels.
    std::unique_ptr<QStringList> Open();

    Panel *pnlAtivo = nullptr;
    QCheckBox *chkAtivos = nullptr;
    QCheckBox *chkInativos = nullptr;
    DBGrid *cxGrid1 = nullptr;
    DBGrid *cxGrid1DBTableView1 = nullptr; // the grid's one table view
    Panel *pnlMultiplasSelecao = nullptr;
    SpeedButton *b_SelecionarTodos = nullptr;
    SpeedButton *b_DesmarcarTodos = nullptr;
    SpeedButton *b_InverterSelecao = nullptr;
    Query *query = nullptr;
    DataSetProvider *dspMain = nullptr;
    ClientDataSet *cdsMain = nullptr;
    DataSource *DataSource1 = nullptr;

    const QStringList &statementLines() const { return m_lines; }

    void FormCreate(QObject *Sender);
    void B_LocalizaClick(QObject *Sender) override;
    void FormShow(QObject *Sender) override;
    bool FormCloseQuery(QObject *Sender);
    void cxGrid1DBTableView1DblClick(QObject *Sender);
    void cxGrid1DBTableView1CustomDrawCell(int row, bool selected, QColor &text, QColor &background);
    void b_SelecionarTodosClick(QObject *Sender);
    void b_DesmarcarTodosClick(QObject *Sender);
    void b_InverterSelecaoClick(QObject *Sender);
    void chkAtivosClick(QObject *Sender);
    void chkInativosClick(QObject *Sender);

protected:
    QWidget *gridWidget() const override;
    void done(int result) override;

private:
    void placeComponents() override;
    void fitColumns();
    void buildStatement();
    void reopen();
    void tickRows(int mode);
    int stateField() const;
    // Ticks by key (the result column's text): kept across searches, state boxes and header filters.
    QString keyOf(const Row &row) const;
    void keepTicks();
    void restoreTicks();
    QStringList tickedKeys(const QString &alsoThis) const;

    QStringList m_lines;
    QString m_boundWord;
    bool vAtualizandoCheck = false;
    bool m_showing = false;
    QString m_stateFieldName;
    int m_selectionField = -1;
    QHash<QString, bool> m_ticks; // key -> ticked
    QStringList m_keyOrder;       // keys in the order of the caller's query
    bool m_restoringTicks = false;
};
