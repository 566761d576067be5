#include "reports/R213Run.h"

#include "platform/Errors.h"
#include "platform/data/DataSetSlice.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"
#include "platform/report/ReportFileNames.h"
#include "platform/report/PdfSignature.h"
#include "platform/report/ReportOutput.h"
#include "sql/SqlTexts.h"

#include <QStringList>

R213Run::R213Run(Connection *connection, const QString &engine) : m_engine(engine)
{
    describeData(connection, engine);
    describeReport();
    describeSheet();
}

R213Run::~R213Run() = default;

QString R213Run::tituloRelatorio()
{
    return QStringLiteral("RELATÓRIO DE PRÉ-EMBARQUE DE CARNE FRESCA EXPORTADAS PARA ");
}

void R213Run::describeData(Connection *connection, const QString &engine)
{
    auto sql = [&engine](const QString &component) { return sqlText(engine, component); };

    Q_InsereOP = std::make_unique<Statement>(connection);
    Q_InsereOP->setSql(sql(QStringLiteral("Q_InsereOP")));
    Q_InsereRegistroAbate = std::make_unique<Statement>(connection);
    Q_InsereRegistroAbate->setSql(sql(QStringLiteral("Q_InsereRegistroAbate")));

    Q_Relatorio = std::make_unique<Query>(connection);
    Q_Relatorio->setObjectName(QStringLiteral("Q_Relatorio"));
    Q_Relatorio->setSql(sql(QStringLiteral("Q_Relatorio")));

    // One statement for every product instead of one per product: the slaughter checks, the same
    // for all of them, are read once.
    Q_RegistrosTodos = std::make_unique<Query>(connection);
    Q_RegistrosTodos->setObjectName(QStringLiteral("Q_RegistrosTodos"));
    Q_RegistrosTodos->setSql(sql(QStringLiteral("Q_RegistrosTodos")));
    Q_Registros = std::make_unique<DataSetSlice>();
    Q_Registros->setObjectName(QStringLiteral("Q_Registros"));
    Q_Registros->setSource(Q_RegistrosTodos.get(), QStringLiteral("sequencial_produto"));
}

void R213Run::bindSelection(Params &params, const R213Selection &selection, const QString &engine)
{
    // Numbers are declared as 64-bit integers and receive doubles; the date is a date without time.
    for (const char *name : {"codigo_empresa", "sequencial_pedido", "id_destino_abate"})
        params.byName(QLatin1String(name)).dataType = FieldType::Largeint;
    Param &data = params.byName(QStringLiteral("data"));
    if (engine == QLatin1String("oracle")) {
        // Qt's OCI driver binds a QDate as a TIMESTAMP WITH TIME ZONE: the DATE column would be
        // converted to the session's time zone before the comparison, no index on it could serve, and
        // a session whose zone differs from the client's on that day would match nothing. As text in
        // digits the date reaches to_date whatever the locale or the zone.
        data.dataType = FieldType::String;
        data.value = selection.data.toString(QStringLiteral("dd/MM/yyyy"));
    } else {
        data.dataType = FieldType::Date;
        data.value = selection.data;
    }
    params.byName(QStringLiteral("codigo_empresa")).value = selection.codigo_empresa;
    params.byName(QStringLiteral("id_destino_abate")).value = selection.id_destino_abate;
    params.byName(QStringLiteral("sequencial_pedido")).value = selection.sequencial_pedido;
}

void R213Run::execute(const R213Selection &selection)
{
    oldTipo.clear();
    ppRelatorio->printRange = {}; // a new run prints every page unless its print dialog says otherwise
    // An empty shipping date matches no order: refuse the run before anything is written.
    if (!selection.data.isValid())
        throw Error(QStringLiteral("Informe a data de expedição."));

    bindSelection(Q_InsereOP->params(), selection, m_engine);
    Q_InsereOP->execute();
    Q_InsereRegistroAbate->execute();

    Q_Relatorio->close();
    bindSelection(Q_Relatorio->params(), selection, m_engine);
    Q_Relatorio->open();
    // This run's check rows are read when the report first needs them.
    Q_Registros->close();
    Q_RegistrosTodos->close();
    bindSelection(Q_RegistrosTodos->params(), selection, m_engine);

    // Every row of a run is of the one company and destination.
    const bool rows = Q_Relatorio->recordCount() > 0;
    if (rows)
        Q_Relatorio->first();
    const QString company = rows ? Q_Relatorio->fieldByName(QStringLiteral("ESTABELECIMENTO")).asString().trimmed()
                                 : QStringLiteral("Empresa %1").arg(selection.codigo_empresa, 0, 'f', 0);
    const QString destination = rows ? Q_Relatorio->fieldByName(QStringLiteral("titulo_relatorio")).asString().trimmed()
                                     : QString();
    ppRelatorio->documentTitle = documentTitle(company, destination, selection.data);
    // One order and the whole shipment of the day are different files: the order is in the name.
    ppRelatorio->fileBaseName = ReportFileNames::safeName(
        {QStringLiteral("R213"), company,
         rows ? destination : QStringLiteral("Destino %1").arg(selection.id_destino_abate, 0, 'f', 0),
         selection.data.toString(QStringLiteral("yyyy-MM-dd")),
         selection.sequencial_pedido != 0 ? QStringLiteral("Pedido %1").arg(selection.sequencial_pedido, 0, 'f', 0)
                                          : QString()});
}

QString R213Run::documentTitle(const QString &company, const QString &destination, const QDate &date)
{
    QStringList parts{QStringLiteral("R213 - Relatório Controle Pré Embarque"), company};
    if (!destination.isEmpty())
        parts << destination;
    parts << date.toString(QStringLiteral("dd/MM/yyyy"));
    return parts.join(QStringLiteral(" - "));
}

int R213Run::exportPdf(const QString &fileName)
{
    return ReportOutput::exportPdf(*ppRelatorio, fileName);
}

PdfSignature::Settings R213Run::signingSettings(PdfSignature::Settings signing) const
{
    signing.reason = QStringLiteral("R213 - Relatório Controle Pré Embarque");
    signing.location = signingLocation();
    return signing;
}

int R213Run::exportSignedPdf(const QString &fileName, PdfSignature::Settings signing, QString *signer)
{
    return ReportOutput::exportSignedPdf(*ppRelatorio, fileName, signingSettings(std::move(signing)), signer);
}

QString R213Run::signingLocation() const
{
    if (!Q_Relatorio || Q_Relatorio->recordCount() == 0)
        return QString();
    const QString place = Q_Relatorio->value(0, Q_Relatorio->fieldByName(QStringLiteral("localizacao")).index()).toString();
    const qsizetype dash = place.lastIndexOf(QLatin1Char('-'));
    return (dash < 0 ? place : place.left(dash)).trimmed();
}

int R213Run::exportSpreadsheet(const QString &fileName)
{
    return ReportOutput::exportSpreadsheet(*ppRelatorio, fileName);
}

void R213Run::describeSheet()
{
    using Type = ReportSheetColumn::Type;
    ReportSheet &sheet = ppRelatorio->sheet;
    sheet.name = QStringLiteral("Controle Pré Embarque");
    sheet.band = ppDBText14->band(); // a row per check row
    sheet.columns = {
        {QStringLiteral("Produto"), QString(), 0, Type::Text},
        {QStringLiteral("Pedido"), QStringLiteral("ppDBText8"), -1, Type::Code},
        {QStringLiteral("Registros Analisados"), QStringLiteral("ppDBText14"), -1, Type::Text},
        {QStringLiteral("Revisão do Registro"), QStringLiteral("ppDBText15"), -1, Type::Date},
        {QStringLiteral("No. Código de Rastreabilidade"), QStringLiteral("ppDBText9"), -1, Type::Text},
        {QStringLiteral("Animais / Meias Carcaças Desclassificadas"), QStringLiteral("ppDBText16"), -1, Type::Integer},
        {QStringLiteral("Animais / Meias Carcaças Habilitadas"), QStringLiteral("ppDBText17"), -1, Type::Integer},
        {QStringLiteral("Data de Produção"), QStringLiteral("ppDBText11"), -1, Type::Date},
        {QStringLiteral("No. de Volumes"), QStringLiteral("ppDBText12"), -1, Type::Integer},
        {QStringLiteral("Peso Líquido"), QStringLiteral("ppDBText13"), -1, Type::Decimal3},
        // Filled in by hand on the printed page: blank here too.
        {QStringLiteral("Resultado Conferência"), QString(), -1, Type::Text},
        {QStringLiteral("Rubrica Resp. Revisão"), QString(), -1, Type::Text},
    };
}

void R213Run::ppRelatorioBeforeGenerate()
{
    // Every generation (the preview, printing from it, a PDF) compares its first check row with
    // nothing, so a caption equal to the last one of the previous generation still prints.
    oldTipo.clear();
    m_checkRowsProduct = Variant();
}

void R213Run::ppHeaderBand1BeforePrint(ReportBand &)
{
    ppLabel7->setCaption(tituloRelatorio() + BDE_Relatorio->value(QStringLiteral("titulo_relatorio")).toString());
}

void R213Run::ppGroupHeaderBand1BeforePrint(ReportBand &)
{
    const double product = BDE_Relatorio->value(QStringLiteral("sequencial_produto")).toDouble();
    // The header prints again on every page its product runs onto; the product's check rows are
    // the same then, so they are shown once per product and generation.
    if (Q_Registros->active() && Variant(product) == m_checkRowsProduct)
        return;
    Q_Registros->close();
    Q_Registros->setKey(product);
    Q_Registros->open(); // the run's first open reads every product's rows (Q_RegistrosTodos)
    m_checkRowsProduct = product;
}

void R213Run::ppDetailBand2BeforePrint(ReportBand &)
{
    newTipo = ppDBText14->text();
    if (newTipo == oldTipo) {
        // The caption cell stays open over a run of equal captions.
        ppDBText14->setVisible(false);
        ppLine2->parentWidth = false;
        ppLine2->setLeft(repeatedCaptionRule.left);
        ppLine2->setWidth(repeatedCaptionRule.width);
    } else {
        ppDBText14->setVisible(true);
        ppLine2->setLeft(newCaptionRule.left);
        ppLine2->parentWidth = false;
        ppLine2->setWidth(newCaptionRule.width);
    }
}

void R213Run::ppDetailBand2AfterPrint(ReportBand &)
{
    oldTipo = ppDBText14->text();
}
