#pragma once
// TF_RControlePreEmbarqueV2: "R213 - Relatório Controle Pré Embarque", the pre-shipment control of
// fresh meat exported to a destination. The user picks company, shipping date, destination and
// optionally an order; a run writes the shipment's production tables (key 1) and slaughter lots
// (key 2) into the scratch key table, opens the main query and hands the report to the preview
// window, the printer or a PDF file.
#include "forms/C_Print_Form7.h"

#include "platform/data/Variant.h"

#include <QString>

class ClientDataSet;
class DataPipeline;
class DataSetProvider;
class DataSource;
class DateEdit;
class DBLookupComboBox;
class Query;
class QLabel;
class Report;
class ReportBand;
class ReportDBText;
class ReportLabel;
class ReportLine;
class Params;
class Statement;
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
    std::unique_ptr<Statement> Q_InsereOP;
    std::unique_ptr<Statement> Q_InsereRegistroAbate;
    Query *Q_Relatorio = nullptr;
    DataSource *DS_Relatorio = nullptr;
    Query *Q_Registros = nullptr;
    DataSource *DS_Registros = nullptr;

    // The report and the elements its events touch.
    std::unique_ptr<Report> ppRelatorio;
    DataPipeline *BDE_Relatorio = nullptr;
    DataPipeline *BDE_Registros = nullptr;
    ReportLabel *ppLabel7 = nullptr;
    ReportDBText *ppDBText14 = nullptr;
    ReportLine *ppLine2 = nullptr;

    // Check-type captions of the current and the previous check row while pages are generated.
    QString newTipo;
    QString oldTipo;

    // Event handlers.
    void FormShow(QObject *Sender);
    void B_ImprimeClick(QObject *Sender) override;
    void ppRelatorioBeforeGenerate();
    void ppHeaderBand1BeforePrint(ReportBand &band);
    void ppGroupHeaderBand1BeforePrint(ReportBand &band);
    void ppDetailBand2BeforePrint(ReportBand &band);
    void ppDetailBand2AfterPrint(ReportBand &band);

    // The run of "&Imprime" sends its pages to this PDF file instead of the printer when set
    // (R213_ExportaPDF); returns the pages written by the last such run.
    void setPdfOutput(const QString &fileName) { m_pdfOutput = fileName; }
    int pdfPagesWritten() const { return m_pdfPages; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void describeWindow();
    void describeData();
    void describeReport();
    // Company, date, destination and order, read from the controls, bound by name.
    void bindRunParameters(Params &params) const;

    Variant m_checkRowsProduct; // the product Q_Registros holds in this generation
    QString m_pdfOutput;
    int m_pdfPages = 0;
};

// Shows a freshly created report window: modal (after the server-clock check) or not.
// A modal window is destroyed before this returns; a non-modal one stays with its owner.
void ShowReportWindow(std::unique_ptr<TF_RControlePreEmbarqueV2> window, bool modal);

// The server clock is acceptable when it is at most 3 hours (0.125 day) away from the local clock.
bool ServerClockAcceptable(const QDateTime &server, const QDateTime &local);
