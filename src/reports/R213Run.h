#pragma once
// One run of the R213 report, without any window: the shipment's selection bound to the key-1 and
// key-2 statements, the main query, every product's check rows read in one pass and shown per
// product from memory, and the report with its band events. The R213 window runs it on the library's main connection; the headless exports run it
// on a connection of their own, on whatever thread calls them.
#include "platform/data/Variant.h"

#include <QDate>
#include <QString>
#include <memory>

class Connection;
class DataPipeline;
namespace PdfSignature {
struct Settings;
}
class DataSetSlice;
class Params;
class Query;
class Report;
class ReportBand;
class ReportDBText;
class ReportLabel;
class ReportLine;
class Statement;

// What the user picked: company, shipping date, destination and order (0: every order).
struct R213Selection {
    double codigo_empresa = 0;
    QDate data;
    double id_destino_abate = 0;
    double sequencial_pedido = 0;
};

class R213Run {
public:
    // engine names the statement set (sqlite, postgres, oracle); the connection is not owned.
    R213Run(Connection *connection, const QString &engine);
    ~R213Run();
    R213Run(const R213Run &) = delete;
    R213Run &operator=(const R213Run &) = delete;

    // The printed title; the destination follows it.
    static QString tituloRelatorio();

    // Company, date, destination and order, declared and bound by name, as every run binds them. The
    // engine's statements decide how the date travels: Oracle's take it as the text dd/mm/yyyy and build
    // a DATE with to_date, as a DATE without time zone; the others take a date.
    static void bindSelection(Params &params, const R213Selection &selection, const QString &engine);

    // Writes the selection's keys and opens the main query; the report is then ready to generate.
    void execute(const R213Selection &selection);
    // Writes the report to a PDF file (replaced only once complete); returns the pages written.
    int exportPdf(const QString &fileName);
    // The same PDF signed with the settings' certificate before it replaces the file: reason the
    // report's name, location the company's city (signingLocation); *signer gets the signer's name.
    // The configured certificate with the report's reason and the company's city (signingLocation).
    PdfSignature::Settings signingSettings(PdfSignature::Settings signing) const;
    int exportSignedPdf(const QString &fileName, PdfSignature::Settings signing, QString *signer);
    // The company's city as the main rows give it (LOCALIZACAO is "city-UF"); empty when they name none.
    QString signingLocation() const;
    // Writes the check table to a spreadsheet (XLSX) file, replaced only once complete; returns the rows.
    int exportSpreadsheet(const QString &fileName);
    // The documents' title: the report, the company, the destination and the shipping date.
    static QString documentTitle(const QString &company, const QString &destination, const QDate &date);

    std::unique_ptr<Statement> Q_InsereOP;
    std::unique_ptr<Statement> Q_InsereRegistroAbate;
    std::unique_ptr<Query> Q_Relatorio;
    // Every product's check rows, read in one pass when the report first asks for them in a run.
    std::unique_ptr<Query> Q_RegistrosTodos;
    // The check rows of the group's product, taken from Q_RegistrosTodos (its columns less the product).
    std::unique_ptr<DataSetSlice> Q_Registros;

    // The report and the elements its events touch.
    std::unique_ptr<Report> ppRelatorio;
    DataPipeline *BDE_Relatorio = nullptr;
    DataPipeline *BDE_Registros = nullptr;
    ReportLabel *ppLabel7 = nullptr;
    ReportDBText *ppDBText14 = nullptr;
    ReportLine *ppLine2 = nullptr;

    // Where ppLine2, the rule above a check row, runs (inches, the report's unit): across the whole
    // table under a new caption, or from the caption column's border on, leaving the caption cell
    // open, under a caption equal to the row's above.
    struct CaptionRule {
        double left;
        double width;
    };
    static constexpr CaptionRule newCaptionRule{0, 11.1429};
    static constexpr CaptionRule repeatedCaptionRule{2.2866, 8.8496};

    // Check-type captions of the current and the previous check row while pages are generated.
    QString newTipo;
    QString oldTipo;

    // The page footer (software, user, date and time of printing, page number) on a band whose
    // pipeline gives USUARIO.
    static void describePageFooter(ReportBand &band, DataPipeline *pipeline);

    // Band events.
    void ppRelatorioBeforeGenerate();
    void ppHeaderBand1BeforePrint(ReportBand &band);
    void ppGroupHeaderBand1BeforePrint(ReportBand &band);
    void ppDetailBand2BeforePrint(ReportBand &band);
    void ppDetailBand2AfterPrint(ReportBand &band);

private:
    void describeData(Connection *connection, const QString &engine);
    // The report, band by band (U_RControlePreEmbarqueV2Layout.cpp).
    void describeReport();
    void describePipelines(Report &report);
    void describePageHeader(ReportBand &band);
    void describeGroupHeader(ReportBand &band);
    void describeCheckRow(ReportBand &band);
    void describeGroupFooter(ReportBand &band);
    // The check table as a spreadsheet: product, order, and the report's columns.
    void describeSheet();

    QString m_engine;
    Variant m_checkRowsProduct; // the product Q_Registros holds in this generation
};
