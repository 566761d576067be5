#pragma once
// TF_RControlePreEmbarqueV2: "R213 - Relatório Controle Pré Embarque", the pre-shipment control of
// fresh meat exported to a destination. The user picks company, shipping date, destination and
// optionally an order; a run writes the shipment's production tables (key 1) and slaughter lots
// (key 2) into the scratch key table, opens the main query and hands the report to the preview
// window, the printer or a PDF file.
#include "forms/C_Print_Form7.h"

#include "reports/R213Run.h"

#include <QString>

class ClientDataSet;
class DataSetProvider;
class DataSource;
class DateEdit;
class DBLookupComboBox;
class Query;
class QLabel;
class TNumEdit;

class TF_RControlePreEmbarqueV2 : public TCF_Print_Form7 {
    Q_OBJECT
public:
    explicit TF_RControlePreEmbarqueV2(QWidget *parent = nullptr);
    ~TF_RControlePreEmbarqueV2() override;

    // Parameter controls.
    QLabel *Label1 = nullptr;
    DBLookupComboBox *DBLookupComboBoxEmpresa = nullptr;
    QLabel *Label2 = nullptr;
    DateEdit *cxDateEditData = nullptr;
    QLabel *Label3 = nullptr;
    DBLookupComboBox *DBLookupComboBox1 = nullptr;
    QLabel *Label4 = nullptr;
    TNumEdit *EditPedido = nullptr;
    QLabel *lbPedido = nullptr;

    // Data components, all on Global_Library.DBXConnection.
    Query *Q_Empresa = nullptr;
    DataSetProvider *dsp_Empresa = nullptr;
    ClientDataSet *cds_Empresa = nullptr;
    DataSource *ds_Empresa = nullptr;
    Query *Q_Destino = nullptr;
    DataSetProvider *dsp_Destino = nullptr;
    ClientDataSet *cds_Destino = nullptr;
    DataSource *ds_Destino = nullptr;
    DataSource *DS_Relatorio = nullptr;
    DataSource *DS_Registros = nullptr;
    // The outcome of the latest "&Imprime": what was printed or written, or why nothing was.
    QLabel *L_Status = nullptr;

    // The run behind "&Visualiza" and "&Imprime": statements, queries and the report ppRelatorio.
    R213Run &run() { return *m_run; }

    // Event handlers.
    void FormShow(QObject *Sender);
    void B_ImprimeClick(QObject *Sender) override;

    // The run of "&Imprime" sends its pages to this PDF file instead of the printer when set
    // (R213_ExportaPDF); returns the pages written by the last such run.
    void setPdfOutput(const QString &fileName) { m_pdfOutput = fileName; }
    int pdfPagesWritten() const { return m_pdfPages; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void describeWindow();
    void describeData();
    // Company, date, destination and order as the controls hold them; a Null key cannot be
    // converted and stops the run here.
    R213Selection selection() const;
    // What the preview's status line says when the run found no rows: the selection, as the boxes
    // show it; empty when there are rows.
    QString noRowsText(const R213Selection &chosen) const;
    // Shows text in the status line, shortened in the middle when it is wider than the window
    // (a long path); the whole text stays in its tooltip.
    void setStatusText(const QString &text);

    std::unique_ptr<R213Run> m_run;
    QString m_pdfOutput;
    int m_pdfPages = 0;
};

// Shows a freshly created report window: modal (after the server-clock check) or not.
// A modal window is destroyed before this returns; a non-modal one when the user closes it (or at
// unload, when it is still open then).
void ShowReportWindow(std::unique_ptr<TF_RControlePreEmbarqueV2> window, bool modal);

// The server clock is acceptable when it is at most 3 hours (0.125 day) away from the local clock.
bool ServerClockAcceptable(const QDateTime &server, const QDateTime &local);
