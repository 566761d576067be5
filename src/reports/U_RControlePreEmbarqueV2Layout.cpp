// The printed form of the pre-shipment control (ppRelatorio): A4 landscape, one page per product,
// company lines and title, the product's totals, the check table and the footer.
#include "reports/R213Run.h"

#include "platform/data/Query.h"
#include "platform/report/Report.h"

namespace {
struct Box {
    double left, top, width, height; // millimetres
};

template<class T>
T *place(T *element, const Box &box)
{
    element->setGeometryMm(box.left, box.top, box.width, box.height);
    return element;
}

ReportLabel *label(ReportBand &band, const QString &name, const QString &caption, const Box &box, double points,
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, bool fixedSize = false, bool bold = false)
{
    auto *l = place(band.add<ReportLabel>(name, caption), box);
    l->font.pointSize = points;
    l->font.bold = bold;
    l->alignment = alignment;
    l->autoSize = !fixedSize;
    return l;
}

ReportDBText *dbText(ReportBand &band, const QString &name, DataPipeline *pipeline, const QString &field, const Box &box,
                     double points, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop,
                     const QString &format = QString(), bool bold = false)
{
    auto *t = place(band.add<ReportDBText>(name, pipeline, field, format), box);
    t->font.pointSize = points;
    t->font.bold = bold;
    t->alignment = alignment;
    return t;
}

ReportShape *rectangle(ReportBand &band, const QString &name, const Box &box, const QColor &fill = Qt::white)
{
    auto *shape = place(band.add<ReportShape>(name), box);
    shape->brushColor = fill;
    return shape;
}

ReportLine *verticalRule(ReportBand &band, const QString &name, double left, double width)
{
    auto *line = place(band.add<ReportLine>(name, ReportLine::Position::Left), Box{left, 0.242, width, 4.233});
    line->parentHeight = true;
    return line;
}

constexpr Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment centredBoth = Qt::AlignHCenter | Qt::AlignVCenter;
} // namespace

void R213Run::describeReport()
{
    ppRelatorio = std::make_unique<Report>();
    Report &r = *ppRelatorio;
    r.setObjectName(QStringLiteral("ppRelatorio"));
    r.pageSetup.paper = QPageSize::A4;
    r.pageSetup.orientation = QPageLayout::Landscape;
    r.pageSetup.marginLeft = r.pageSetup.marginTop = r.pageSetup.marginRight = r.pageSetup.marginBottom = 6350;
    r.pageSetup.documentName = QStringLiteral("Report");
    r.unit = ReportUnit::Inch;
    r.device = Report::Device::Screen;
    r.showPrintDialog = true;
    r.showCancelDialog = true;
    r.allowPrintToFile = true;
    r.beforeGenerate = [this] { ppRelatorioBeforeGenerate(); };

    BDE_Relatorio = r.addPipeline(QStringLiteral("BDE_Relatorio"), Q_Relatorio.get());
    r.setMainPipeline(BDE_Relatorio);
    BDE_Registros = r.addPipeline(QStringLiteral("BDE_Registros"), Q_Registros.get());
    BDE_Registros->declareField(QStringLiteral("TIPO_RELATORIO"), FieldType::Float, 0, Qt::AlignRight);
    BDE_Registros->declareField(QStringLiteral("DESCRICAO_TIPO"), FieldType::String, 29);
    BDE_Registros->declareField(QStringLiteral("REVISAO_REGISTRO"), FieldType::DateTime);
    BDE_Registros->declareField(QStringLiteral("CODIGO_RASTREABILIDADE"), FieldType::String, 4000);
    BDE_Registros->declareField(QStringLiteral("DATA_PRODUCAO"), FieldType::String, 8);
    BDE_Registros->declareField(QStringLiteral("VOLUMES"), FieldType::String, 40);
    BDE_Registros->declareField(QStringLiteral("PESO_LIQUIDO"), FieldType::String, 20);
    BDE_Registros->declareField(QStringLiteral("HABILITADO"), FieldType::String, 40);
    BDE_Registros->declareField(QStringLiteral("NAO_HABILITADO"), FieldType::String, 40);

    // Page header: company, location, SIF and the title with the destination.
    ReportBand &header = r.pageHeader();
    header.setHeightMm(24.871);
    dbText(header, QStringLiteral("ppDBText1"), BDE_Relatorio, QStringLiteral("ESTABELECIMENTO"),
           {0.508, 3.175, 282.957, 3.979}, 12, centredBoth, QString(), true);
    dbText(header, QStringLiteral("ppDBText2"), BDE_Relatorio, QStringLiteral("LOCALIZACAO"),
           {0.508, 7.960, 282.957, 3.969}, 10, centredBoth);
    dbText(header, QStringLiteral("ppDBText3"), BDE_Relatorio, QStringLiteral("SIF"), {0.508, 12.481, 282.957, 3.969}, 10,
           centredBoth);
    ppLabel7 = label(header, QStringLiteral("ppLabel7"), tituloRelatorio(),
                     {0.508, 18.528, 282.957, 3.969}, 10, centredBoth, true);
    header.beforePrint = [this](ReportBand &band) { ppHeaderBand1BeforePrint(band); };

    // One group per product: a page of its own, the header again on every further page.
    ReportGroup *group = r.addGroup(QStringLiteral("ppGroup1"), QStringLiteral("AGRUPAMENTO"));
    group->newPage = true;
    group->reprintOnSubsequentPage = true;
    ReportBand &gh = group->header();
    gh.setHeightMm(29.369);
    rectangle(gh, QStringLiteral("ppShape26"), {0, 0.749, 283.030, 5.292}, QColor(192, 192, 192));
    rectangle(gh, QStringLiteral("ppShape2"), {0, 10.561, 283.030, 5.533});
    rectangle(gh, QStringLiteral("ppShape4"), {0, 15.754, 58.012, 13.881});
    label(gh, QStringLiteral("ppLabel9"), QStringLiteral("Registros Analisados"), {13.169, 20.728, 32.978, 4.022}, 10, centred);
    rectangle(gh, QStringLiteral("ppShape5"), {75.890, 15.754, 39.158, 13.881});
    label(gh, QStringLiteral("ppLabel10"), QStringLiteral("No. Código de"), {79.330, 18.484, 31.221, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel11"), QStringLiteral("Rastreabilidade"), {79.330, 22.717, 31.221, 3.969}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape6"), {179.855, 15.754, 17.992, 13.881});
    label(gh, QStringLiteral("ppLabel12"), QStringLiteral("Data de"), {181.110, 18.484, 15.459, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel13"), QStringLiteral("Produção"), {181.110, 22.959, 15.459, 4.022}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape7"), {197.340, 15.754, 19.292, 13.881});
    label(gh, QStringLiteral("ppLabel14"), QStringLiteral("No. de"), {198.111, 18.726, 17.727, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel15"), QStringLiteral("Volumes"), {198.111, 22.959, 17.727, 4.022}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape8"), {216.367, 15.754, 22.871, 13.881});
    label(gh, QStringLiteral("ppLabel16"), QStringLiteral("Peso Líquido"), {217.864, 20.660, 20.147, 3.969}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape9"), {238.782, 15.754, 20.086, 13.881});
    label(gh, QStringLiteral("ppLabel18"), QStringLiteral("Resultado"), {240.037, 18.484, 17.795, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel19"), QStringLiteral("Conferência"), {240.037, 22.959, 17.795, 4.022}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape10"), {258.603, 15.754, 24.651, 13.881});
    label(gh, QStringLiteral("ppLabel20"), QStringLiteral("Rubrica Resp."), {259.132, 18.726, 24.342, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel21"), QStringLiteral("Revisão"), {259.132, 22.959, 24.342, 4.022}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape1"), {0, 5.776, 283.030, 5.292});
    label(gh, QStringLiteral("ppLabel8"), QStringLiteral("Peso:"), {77.334, 6.305, 8.995, 3.485}, 10);
    dbText(gh, QStringLiteral("ppDBText10"), BDE_Relatorio, QStringLiteral("PESO_TOTAL"), {87.357, 6.305, 22.490, 3.485}, 10,
           Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("#,##0.000"));
    label(gh, QStringLiteral("ppLabel3"), QStringLiteral("Volume: "), {1.323, 6.305, 15.344, 3.485}, 10, Qt::AlignRight | Qt::AlignTop);
    dbText(gh, QStringLiteral("ppDBText7"), BDE_Relatorio, QStringLiteral("QUANTIDADE_CAIXA_TOTAL"),
           {17.840, 6.305, 17.788, 3.485}, 10, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(",0"));
    label(gh, QStringLiteral("ppLabel1"), QStringLiteral("Produto: "), {1.588, 1.323, 15.344, 4.233}, 10,
          Qt::AlignRight | Qt::AlignTop, false, true);
    dbText(gh, QStringLiteral("ppDBText6"), BDE_Relatorio, QStringLiteral("DESCRICAO_PRODUTO"), {36.788, 1.255, 231.550, 3.727},
           10, Qt::AlignLeft | Qt::AlignVCenter, QString(), true);
    label(gh, QStringLiteral("ppLabel5"), QStringLiteral("Pedido:"), {1.323, 11.309, 15.344, 3.485}, 10, Qt::AlignRight | Qt::AlignTop);
    dbText(gh, QStringLiteral("ppDBText8"), BDE_Relatorio, QStringLiteral("SEQUENCIAL_PEDIDO"), {17.780, 11.325, 17.788, 3.485},
           10, Qt::AlignLeft | Qt::AlignVCenter);
    rectangle(gh, QStringLiteral("ppShape11"), {57.515, 15.777, 18.718, 13.881});
    label(gh, QStringLiteral("ppLabel17"), QStringLiteral("Revisão do"), {58.770, 18.265, 16.669, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel24"), QStringLiteral("Registro"), {58.770, 22.498, 16.669, 4.022}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape3"), {114.883, 15.830, 33.834, 13.881});
    label(gh, QStringLiteral("ppLabel6"), QStringLiteral("Animais / Meias"), {118.322, 16.624, 25.897, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel23"), QStringLiteral("Carcaças"), {118.322, 21.099, 25.897, 3.969}, 10, centred, true);
    rectangle(gh, QStringLiteral("ppShape12"), {148.210, 15.807, 32.382, 13.881});
    label(gh, QStringLiteral("ppLabel27"), QStringLiteral("Desclassificadas"), {118.451, 25.129, 25.897, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel25"), QStringLiteral("Animais / Meias"), {151.107, 16.783, 25.897, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel26"), QStringLiteral("Carcaças"), {151.107, 21.016, 25.897, 3.969}, 10, centred, true);
    label(gh, QStringLiteral("ppLabel28"), QStringLiteral("Habilitadas"), {151.371, 25.272, 25.897, 3.969}, 10, centred, true);
    dbText(gh, QStringLiteral("ppDBText5"), BDE_Relatorio, QStringLiteral("CODIGO_PRODUTO"), {17.772, 1.263, 17.788, 3.727}, 10,
           Qt::AlignLeft | Qt::AlignVCenter, QString(), true);
    gh.beforePrint = [this](ReportBand &band) { ppGroupHeaderBand1BeforePrint(band); };
    // The outline: a node per product ("20103 ALCATRA COMPLETA"), under it one per order.
    gh.outline = {0, QStringLiteral("%1 %2"), {QStringLiteral("ppDBText5"), QStringLiteral("ppDBText6")}};
    r.detail().outline = {1, QStringLiteral("Pedido %1"), {QStringLiteral("ppDBText8")}};

    // Main detail: the check table of the product under each of its main rows.
    ReportBand &detail = r.detail();
    detail.setHeightMm(5.292);
    detail.fixedHeight = false;
    auto *sub = place(detail.add<ReportSubReport>(QStringLiteral("ppSubReport1"), &r), Box{0, 0, 284.300, 5.027});
    ChildReport &child = sub->child();
    child.pipeline = BDE_Registros;
    ReportBand &row = child.detail();
    row.setHeightMm(4.233);
    row.fixedHeight = true;
    verticalRule(row, QStringLiteral("ppLine4"), 0, 1.058);
    ppLine2 = place(row.add<ReportLine>(QStringLiteral("ppLine2"), ReportLine::Position::Bottom), Box{58.080, 0, 224.526, 0.265});
    ppLine2->parentWidth = true;
    verticalRule(row, QStringLiteral("ppLine3"), 75.936, 1.058);
    verticalRule(row, QStringLiteral("ppLine5"), 180.401, 0.574);
    verticalRule(row, QStringLiteral("ppLine6"), 197.334, 0.816);
    verticalRule(row, QStringLiteral("ppLine7"), 216.120, 1.058);
    verticalRule(row, QStringLiteral("ppLine8"), 238.919, 0.574);
    verticalRule(row, QStringLiteral("ppLine9"), 258.498, 1.058);
    verticalRule(row, QStringLiteral("ppLine10"), 282.840, 0.816);
    dbText(row, QStringLiteral("ppDBText9"), BDE_Registros, QStringLiteral("CODIGO_RASTREABILIDADE"), {76.729, 0.508, 35.922, 3.440},
           8, Qt::AlignRight | Qt::AlignTop);
    dbText(row, QStringLiteral("ppDBText11"), BDE_Registros, QStringLiteral("DATA_PRODUCAO"), {181.437, 0.508, 14.575, 3.175}, 8, centred);
    dbText(row, QStringLiteral("ppDBText12"), BDE_Registros, QStringLiteral("volumes"), {198.173, 0.508, 16.611, 3.175}, 8,
           Qt::AlignRight | Qt::AlignTop);
    dbText(row, QStringLiteral("ppDBText13"), BDE_Registros, QStringLiteral("peso_liquido"), {217.223, 0.508, 19.724, 3.175}, 8,
           Qt::AlignRight | Qt::AlignTop);
    ppDBText14 = dbText(row, QStringLiteral("ppDBText14"), BDE_Registros, QStringLiteral("DESCRICAO_TIPO"),
                        {1.058, 0.507, 52.917, 6.350}, 8);
    ppDBText14->wordWrap = true;
    verticalRule(row, QStringLiteral("ppLine12"), 57.679, 1.058);
    dbText(row, QStringLiteral("ppDBText15"), BDE_Registros, QStringLiteral("REVISAO_REGISTRO"), {59.267, 0.508, 15.301, 3.175}, 8,
           centred, QStringLiteral("dd/mm/yyyy"));
    verticalRule(row, QStringLiteral("ppLine11"), 114.829, 1.058);
    dbText(row, QStringLiteral("ppDBText16"), BDE_Registros, QStringLiteral("nao_habilitado"), {116.152, 0.508, 30.351, 3.175}, 8, centred);
    verticalRule(row, QStringLiteral("ppLine13"), 148.409, 0.332);
    dbText(row, QStringLiteral("ppDBText17"), BDE_Registros, QStringLiteral("habilitado"), {149.732, 0.508, 29.154, 3.175}, 8, centred);
    auto *mask = rectangle(row, QStringLiteral("ppShape13"), {283.259, 0, 34.767, 1.855});
    mask->penColor = Qt::white;
    row.beforePrint = [this](ReportBand &band) { ppDetailBand2BeforePrint(band); };
    row.afterPrint = [this](ReportBand &band) { ppDetailBand2AfterPrint(band); };

    // Group footer: the rule closing the product's table.
    ReportBand &gf = group->footer();
    gf.setHeightMm(1.588);
    place(gf.add<ReportLine>(QStringLiteral("ppLine14"), ReportLine::Position::Top), Box{0, 0, 283.030, 0.142});

    // Page footer: software, user, date and time of printing, page.
    ReportBand &footer = r.pageFooter();
    footer.setHeightMm(4.498);
    auto *ppLine1 = place(footer.add<ReportLine>(QStringLiteral("ppLine1"), ReportLine::Position::Top), Box{0, 0, 284.300, 4.498});
    ppLine1->parentWidth = true;
    label(footer, QStringLiteral("ppLabel2"), QStringLiteral("ORVALUME Software"), {0, 0.529, 26.374, 3.260}, 8);
    label(footer, QStringLiteral("ppLabel4"), QStringLiteral("Usuário:"), {98.046, 0.529, 10.583, 3.175}, 8, Qt::AlignRight | Qt::AlignTop);
    dbText(footer, QStringLiteral("ppDBText4"), BDE_Relatorio, QStringLiteral("USUARIO"), {109.423, 0.287, 46.038, 3.175}, 8);
    auto *page = place(footer.add<ReportSystemVariable>(QStringLiteral("ppSystemVariable3"),
                                                        ReportSystemVariable::Variable::PageNumberDesc),
                       Box{271.257, 0.529, 11.113, 3.175});
    page->font.pointSize = 8;
    page->alignment = Qt::AlignRight | Qt::AlignTop;
    label(footer, QStringLiteral("ppLabel22"), QStringLiteral("Emissão:"), {231.781, 0.287, 11.642, 3.175}, 8);
    auto *printed = place(footer.add<ReportSystemVariable>(QStringLiteral("ppSystemVariable2"),
                                                           ReportSystemVariable::Variable::PrintDateTime,
                                                           QStringLiteral("dd/mm/yyyy hh:mm")),
                          Box{244.740, 0.529, 22.225, 3.704});
    printed->font.pointSize = 8;
}
