// The printed form of the pre-shipment control (ppRelatorio): A4 landscape, one page per product,
// company lines and title, the product's totals, the check table and the footer. Each band is a
// table of its components in drawing order (later ones paint over earlier ones); positions are
// left, top, width and height in millimetres from the band's top left corner.
#include "reports/R213Run.h"

#include "platform/data/DataSetSlice.h"
#include "platform/data/Query.h"
#include "platform/report/Report.h"

#include <span>
#include <variant>

namespace {

// A component's place on its band, given in millimetres from the band's top left corner and handed
// to setGeometryMm in the order left, top, width, height.
struct Box {
    double left, top, width, height; // millimetres
};

// Shorthands for the tables. The top ones pin the text to the top of its box. centredBoth and
// middleLeft centre it vertically in the box, as the company lines and the group header's values
// need.
constexpr Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
constexpr Qt::Alignment topRight = Qt::AlignRight | Qt::AlignTop;
constexpr Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
constexpr Qt::Alignment centredBoth = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment middleLeft = Qt::AlignLeft | Qt::AlignVCenter;

// Colours are ARGB with full alpha. silver fills the product line of the group header (ppShape26);
// white with a white outline gives the invisible mask ppShape13.
constexpr QRgb white = 0xffffffff;
constexpr QRgb black = 0xff000000;
constexpr QRgb silver = 0xffc0c0c0;

// A fixed text. Labels follow their text unless their box is fixed.
struct LabelSpec {
    const char *name;
    const char *caption; // null: set by the report's events
    Box box;
    // Ten points is the default. The check rows and the page footer pass 8.
    double points = 10;
    Qt::Alignment alignment = topLeft;
    // The positional order is name, caption, box, points, alignment, fixedSize, bold. So a
    // trailing lone true, as in ppLabel7 and the column heads, sets fixedSize, and ppLabel1 needs
    // "false, true" to reach bold.
    bool fixedSize = false;
    bool bold = false;
};

// A field of the band's pipeline, optionally through a display format.
struct FieldSpec {
    const char *name;
    // field names a field of whichever pipeline addElements is given. The same spec reads
    // BDE_Relatorio in the headers and BDE_Registros in the check row.
    const char *field;
    Box box;
    double points = 10;
    Qt::Alignment alignment = topLeft;
    // Examples are "#,##0.000" for PESO_TOTAL, ",0" for QUANTIDADE_CAIXA_TOTAL and "dd/mm/yyyy"
    // for REVISAO_REGISTRO. Null reaches the report as a null QString through text().
    const char *format = nullptr;
    bool bold = false;
    bool wordWrap = false;
};

struct RectangleSpec {
    const char *name;
    Box box;
    // With the defaults a rectangle is a white cell with a black frame. This is how the column
    // heads are boxed.
    QRgb fill = white;
    QRgb outline = black;
};

struct LineSpec {
    const char *name;
    // edge is the side of the box the line is drawn on. parentWidth and parentHeight stretch the
    // line to the band's width or height instead of the box's.
    ReportLine::Position edge;
    Box box;
    bool parentWidth = false;
    bool parentHeight = false;
};

struct SystemVariableSpec {
    const char *name;
    // Either the page number text or the print date and time. format is used only by the date.
    ReportSystemVariable::Variable variable;
    Box box;
    const char *format = nullptr;
    double points = 10;
    Qt::Alignment alignment = topLeft;
};

using ElementSpec = std::variant<LabelSpec, FieldSpec, RectangleSpec, LineSpec, SystemVariableSpec>;

QString text(const char *utf8)
{
    // A null pointer yields a null QString. This is how a null caption or format in a table
    // reaches the report components.
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

template<class T>
T *place(T *element, const Box &box)
{
    element->setGeometryMm(box.left, box.top, box.width, box.height);
    return element;
}

// The pipeline is ignored here. Every overload still takes it so that addElements can dispatch
// every variant alternative with one call.
void addElement(ReportBand &band, DataPipeline *, const LabelSpec &item)
{
    auto *label = place(band.add<ReportLabel>(text(item.name), text(item.caption)), item.box);
    label->font.pointSize = item.points;
    label->font.bold = item.bold;
    label->alignment = item.alignment;
    // autoSize is the inverse of fixedSize. A fixed label keeps the width from its Box even when
    // the caption is shorter or longer.
    label->autoSize = !item.fixedSize;
}

void addElement(ReportBand &band, DataPipeline *pipeline, const FieldSpec &item)
{
    // The field binds to the pipeline passed in and shows the current row's value through the
    // optional display format.
    auto *field = place(band.add<ReportDBText>(text(item.name), pipeline, text(item.field), text(item.format)), item.box);
    field->font.pointSize = item.points;
    field->font.bold = item.bold;
    field->alignment = item.alignment;
    // With wordWrap the text breaks onto further lines inside the box's height. ppDBText14 is the
    // one field that sets it.
    field->wordWrap = item.wordWrap;
}

void addElement(ReportBand &band, DataPipeline *, const RectangleSpec &item)
{
    auto *shape = place(band.add<ReportShape>(text(item.name)), item.box);
    shape->brushColor = QColor::fromRgba(item.fill);
    shape->penColor = QColor::fromRgba(item.outline);
}

void addElement(ReportBand &band, DataPipeline *, const LineSpec &item)
{
    auto *line = place(band.add<ReportLine>(text(item.name), item.edge), item.box);
    line->parentWidth = item.parentWidth;
    line->parentHeight = item.parentHeight;
}

void addElement(ReportBand &band, DataPipeline *, const SystemVariableSpec &item)
{
    auto *variable = place(band.add<ReportSystemVariable>(text(item.name), item.variable, text(item.format)), item.box);
    variable->font.pointSize = item.points;
    variable->alignment = item.alignment;
}

// Adds the band's components in table order; data fields read the pipeline's current row.
void addElements(ReportBand &band, DataPipeline *pipeline, std::span<const ElementSpec> specs)
{
    // std::visit picks the overload for each alternative. Because later items paint over earlier
    // ones, ppShape1 (top 5.776) covers the lowest 0.265 mm of ppShape26, which ends at 0.749 +
    // 5.292 = 6.041.
    for (const ElementSpec &item : specs)
        std::visit([&](const auto &s) { addElement(band, pipeline, s); }, item);
}

template<class T>
T *element(const ReportBand &band, const char *name)
{
    // findElement looks the name up among the band's components. The cast gives null when the name
    // is absent or the type differs, and Q_ASSERT stops on that only in debug builds.
    auto *found = dynamic_cast<T *>(band.findElement(QString::fromLatin1(name)));
    Q_ASSERT(found);
    return found;
}

// ---- page

constexpr int pageMargin = 6350; // micrometres: a quarter inch on every side

// ---- page header: company, location, SIF and the title with the destination

constexpr double pageHeaderHeight = 24.871;

// Every field reads the main pipeline's current row. Each box spans 282.957 mm from 0.508 and is
// centred both ways. ppLabel7 has no caption here; describePageHeader fills it with the title.
constexpr ElementSpec pageHeader[] = {
    FieldSpec{"ppDBText1", "ESTABELECIMENTO", {0.508, 3.175, 282.957, 3.979}, 12, centredBoth, nullptr, true},
    FieldSpec{"ppDBText2", "LOCALIZACAO", {0.508, 7.960, 282.957, 3.969}, 10, centredBoth},
    FieldSpec{"ppDBText3", "SIF", {0.508, 12.481, 282.957, 3.969}, 10, centredBoth},
    LabelSpec{"ppLabel7", nullptr, {0.508, 18.528, 282.957, 3.969}, 10, centredBoth, true},
};

// ---- group header: the product, its totals and the check table's column heads

constexpr double groupHeaderHeight = 29.369;

// Rows from the top: the silver product line (code and description), volume and weight totals at
// 5.776, the order at 10.561, and from 15.754 the framed column heads. Their left edges roughly
// match the rules of checkRow, for example ppShape5 at 75.890 against ppLine3 at 75.936.
constexpr ElementSpec groupHeader[] = {
    RectangleSpec{"ppShape26", {0, 0.749, 283.030, 5.292}, silver},
    RectangleSpec{"ppShape2", {0, 10.561, 283.030, 5.533}},
    RectangleSpec{"ppShape4", {0, 15.754, 58.012, 13.881}},
    LabelSpec{"ppLabel9", "Registros Analisados", {13.169, 20.728, 32.978, 4.022}, 10, centred},
    RectangleSpec{"ppShape5", {75.890, 15.754, 39.158, 13.881}},
    LabelSpec{"ppLabel10", "No. Código de", {79.330, 18.484, 31.221, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel11", "Rastreabilidade", {79.330, 22.717, 31.221, 3.969}, 10, centred, true},
    RectangleSpec{"ppShape6", {179.855, 15.754, 17.992, 13.881}},
    LabelSpec{"ppLabel12", "Data de", {181.110, 18.484, 15.459, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel13", "Produção", {181.110, 22.959, 15.459, 4.022}, 10, centred, true},
    RectangleSpec{"ppShape7", {197.340, 15.754, 19.292, 13.881}},
    LabelSpec{"ppLabel14", "No. de", {198.111, 18.726, 17.727, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel15", "Volumes", {198.111, 22.959, 17.727, 4.022}, 10, centred, true},
    RectangleSpec{"ppShape8", {216.367, 15.754, 22.871, 13.881}},
    LabelSpec{"ppLabel16", "Peso Líquido", {217.864, 20.660, 20.147, 3.969}, 10, centred, true},
    RectangleSpec{"ppShape9", {238.782, 15.754, 20.086, 13.881}},
    LabelSpec{"ppLabel18", "Resultado", {240.037, 18.484, 17.795, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel19", "Conferência", {240.037, 22.959, 17.795, 4.022}, 10, centred, true},
    RectangleSpec{"ppShape10", {258.603, 15.754, 24.651, 13.881}},
    LabelSpec{"ppLabel20", "Rubrica Resp.", {259.132, 18.726, 24.342, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel21", "Revisão", {259.132, 22.959, 24.342, 4.022}, 10, centred, true},
    RectangleSpec{"ppShape1", {0, 5.776, 283.030, 5.292}},
    LabelSpec{"ppLabel8", "Peso:", {77.334, 6.305, 8.995, 3.485}},
    FieldSpec{"ppDBText10", "PESO_TOTAL", {87.357, 6.305, 22.490, 3.485}, 10, middleLeft, "#,##0.000"},
    LabelSpec{"ppLabel3", "Volume: ", {1.323, 6.305, 15.344, 3.485}, 10, topRight},
    FieldSpec{"ppDBText7", "QUANTIDADE_CAIXA_TOTAL", {17.840, 6.305, 17.788, 3.485}, 10, middleLeft, ",0"},
    LabelSpec{"ppLabel1", "Produto: ", {1.588, 1.323, 15.344, 4.233}, 10, topRight, false, true},
    FieldSpec{"ppDBText6", "DESCRICAO_PRODUTO", {36.788, 1.255, 231.550, 3.727}, 10, middleLeft, nullptr, true},
    LabelSpec{"ppLabel5", "Pedido:", {1.323, 11.309, 15.344, 3.485}, 10, topRight},
    FieldSpec{"ppDBText8", "SEQUENCIAL_PEDIDO", {17.780, 11.325, 17.788, 3.485}, 10, middleLeft},
    RectangleSpec{"ppShape11", {57.515, 15.777, 18.718, 13.881}},
    LabelSpec{"ppLabel17", "Revisão do", {58.770, 18.265, 16.669, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel24", "Registro", {58.770, 22.498, 16.669, 4.022}, 10, centred, true},
    RectangleSpec{"ppShape3", {114.883, 15.830, 33.834, 13.881}},
    LabelSpec{"ppLabel6", "Animais / Meias", {118.322, 16.624, 25.897, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel23", "Carcaças", {118.322, 21.099, 25.897, 3.969}, 10, centred, true},
    RectangleSpec{"ppShape12", {148.210, 15.807, 32.382, 13.881}},
    LabelSpec{"ppLabel27", "Desclassificadas", {118.451, 25.129, 25.897, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel25", "Animais / Meias", {151.107, 16.783, 25.897, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel26", "Carcaças", {151.107, 21.016, 25.897, 3.969}, 10, centred, true},
    LabelSpec{"ppLabel28", "Habilitadas", {151.371, 25.272, 25.897, 3.969}, 10, centred, true},
    FieldSpec{"ppDBText5", "CODIGO_PRODUTO", {17.772, 1.263, 17.788, 3.727}, 10, middleLeft, nullptr, true},
};

// ---- main detail: the check table of the product under each of its main rows

constexpr double detailHeight = 5.292;
// The subreport's place in the detail band. The width 284.300 is the printable width of A4
// landscape, 297 − 2 × 6.35 mm.
constexpr Box checkTableBox{0, 0, 284.300, 5.027};

// ---- check-row detail: one row of the check table, its column rules as tall as the row

constexpr double checkRowHeight = 4.233;
// Rules start 0.242 mm below the row top. Their box height is the row height, and parentHeight
// lets the band size them.
constexpr double columnRuleTop = 0.242;

// Builds a vertical rule drawn on the left edge of its box, at the given left position.
// parentHeight is set and parentWidth is not, so the rule follows the band's height but keeps its
// own width.
constexpr LineSpec columnRule(const char *name, double left, double width)
{
    return {name, ReportLine::Position::Left, {left, columnRuleTop, width, checkRowHeight}, false, true};
}

// These items read BDE_Registros, the subreport's pipeline, so one row is printed per row of
// Q_Registros. The rules at 0, 57.679 and 282.840 frame the table from the caption column to the
// right edge.
constexpr ElementSpec checkRow[] = {
    columnRule("ppLine4", 0, 1.058),
    // The rule above the row: the band events move it over the caption column (see R213Run).
    LineSpec{"ppLine2", ReportLine::Position::Bottom, {58.080, 0, 224.526, 0.265}, true},
    columnRule("ppLine3", 75.936, 1.058),
    columnRule("ppLine5", 180.401, 0.574),
    columnRule("ppLine6", 197.334, 0.816),
    columnRule("ppLine7", 216.120, 1.058),
    columnRule("ppLine8", 238.919, 0.574),
    columnRule("ppLine9", 258.498, 1.058),
    columnRule("ppLine10", 282.840, 0.816),
    FieldSpec{"ppDBText9", "CODIGO_RASTREABILIDADE", {76.729, 0.508, 35.922, 3.440}, 8, topRight},
    FieldSpec{"ppDBText11", "DATA_PRODUCAO", {181.437, 0.508, 14.575, 3.175}, 8, centred},
    FieldSpec{"ppDBText12", "volumes", {198.173, 0.508, 16.611, 3.175}, 8, topRight},
    FieldSpec{"ppDBText13", "peso_liquido", {217.223, 0.508, 19.724, 3.175}, 8, topRight},
    // The check type's caption may take two lines, running on below its row.
    FieldSpec{"ppDBText14", "DESCRICAO_TIPO", {1.058, 0.507, 52.917, 6.350}, 8, topLeft, nullptr, false, true},
    columnRule("ppLine12", 57.679, 1.058),
    FieldSpec{"ppDBText15", "REVISAO_REGISTRO", {59.267, 0.508, 15.301, 3.175}, 8, centred, "dd/mm/yyyy"},
    columnRule("ppLine11", 114.829, 1.058),
    FieldSpec{"ppDBText16", "nao_habilitado", {116.152, 0.508, 30.351, 3.175}, 8, centred},
    columnRule("ppLine13", 148.409, 0.332),
    FieldSpec{"ppDBText17", "habilitado", {149.732, 0.508, 29.154, 3.175}, 8, centred},
    // Masks the ends of the rules past the table's right edge.
    RectangleSpec{"ppShape13", {283.259, 0, 34.767, 1.855}, white, white},
};

// ---- group footer: the rule closing the product's table

constexpr double groupFooterHeight = 1.588;

// A single line on the top edge, 283.030 mm wide like the group header's rectangles, drawn after
// the product's last check row.
constexpr ElementSpec groupFooter[] = {
    LineSpec{"ppLine14", ReportLine::Position::Top, {0, 0, 283.030, 0.142}},
};

// ---- page footer: software, user, date and time of printing, page

constexpr double pageFooterHeight = 4.498;

// The fields read the pipeline passed to describePageFooter. ppLine1 stretches to the band's width
// through parentWidth.
constexpr ElementSpec pageFooter[] = {
    LineSpec{"ppLine1", ReportLine::Position::Top, {0, 0, 284.300, 4.498}, true},
    LabelSpec{"ppLabel2", "ORVALUME Software", {0, 0.529, 26.374, 3.260}, 8},
    LabelSpec{"ppLabel4", "Usuário:", {98.046, 0.529, 10.583, 3.175}, 8, topRight},
    FieldSpec{"ppDBText4", "USUARIO", {109.423, 0.287, 46.038, 3.175}, 8},
    SystemVariableSpec{"ppSystemVariable3", ReportSystemVariable::Variable::PageNumberDesc, {271.257, 0.529, 11.113, 3.175},
                       nullptr, 8, topRight},
    // "Emissão:" and the date stand 6 mm left of their first place: the page text is right-aligned
    // and grows leftward with the page number, and "Página 99999" must still end clear of the date.
    LabelSpec{"ppLabel22", "Emissão:", {225.781, 0.287, 11.642, 3.175}, 8},
    SystemVariableSpec{"ppSystemVariable2", ReportSystemVariable::Variable::PrintDateTime, {238.740, 0.529, 22.225, 3.704},
                       "dd/mm/yyyy hh:mm", 8},
};

} // namespace

// Builds a new ppRelatorio on each call, replacing any earlier report. describePipelines has to
// run first because the band tables bind their fields to BDE_Relatorio and BDE_Registros, and the
// subreport takes BDE_Registros.
void R213Run::describeReport()
{
    ppRelatorio = std::make_unique<Report>();
    Report &r = *ppRelatorio;
    r.setObjectName(QStringLiteral("ppRelatorio"));
    r.pageSetup.paper = QPageSize::A4;
    r.pageSetup.orientation = QPageLayout::Landscape;
    // pageMargin is in micrometres: 6350 µm is 6.35 mm on each side. On an A4 landscape sheet of
    // 297 × 210 mm this leaves 284.3 × 197.3 mm.
    r.pageSetup.marginLeft = r.pageSetup.marginTop = r.pageSetup.marginRight = r.pageSetup.marginBottom = pageMargin;
    r.pageSetup.documentName = QStringLiteral("Report");
    r.unit = ReportUnit::Inch;
    r.device = Report::Device::Screen;
    r.showPrintDialog = true;
    r.showCancelDialog = true;
    r.allowPrintToFile = true;
    // The lambda captures the run, so the event can reach its queries. The report lives in the
    // run's own ppRelatorio member.
    r.beforeGenerate = [this] { ppRelatorioBeforeGenerate(); };

    describePipelines(r);
    describePageHeader(r.pageHeader());

    // One group per product: a page of its own, the header again on every further page.
    ReportGroup *group = r.addGroup(QStringLiteral("ppGroup1"), QStringLiteral("AGRUPAMENTO"));
    // newPage starts each product on a fresh page. reprintOnSubsequentPage repeats its group
    // header when its rows spill onto more pages.
    group->newPage = true;
    group->reprintOnSubsequentPage = true;
    describeGroupHeader(group->header());

    ReportBand &detail = r.detail();
    detail.setHeightMm(detailHeight);
    // The band is not of fixed height, so it grows from 5.292 mm to fit the whole subreport
    // printed in it.
    detail.fixedHeight = false;
    // Level 1 of the outline sits under the product node of the group header. Its text is "Pedido
    // " followed by the order shown in ppDBText8.
    detail.outline = {1, QStringLiteral("Pedido %1"), {QStringLiteral("ppDBText8")}};
    // The subreport sits in the main detail band, so the check table is printed once for each main
    // row.
    auto *sub = place(detail.add<ReportSubReport>(QStringLiteral("ppSubReport1"), &r), checkTableBox);
    ChildReport &child = sub->child();
    // This must already hold the pipeline made by describePipelines. The child band then iterates
    // Q_Registros.
    child.pipeline = BDE_Registros;
    describeCheckRow(child.detail());

    describeGroupFooter(group->footer());
    describePageFooter(r.pageFooter(), BDE_Relatorio);
}

void R213Run::describePipelines(Report &r)
{
    // The pipelines borrow the queries owned by the run. The main one drives the groups and the
    // detail band.
    BDE_Relatorio = r.addPipeline(QStringLiteral("BDE_Relatorio"), Q_Relatorio.get());
    r.setMainPipeline(BDE_Relatorio);
    BDE_Registros = r.addPipeline(QStringLiteral("BDE_Registros"), Q_Registros.get());
    // Declared types and sizes for the registros pipeline. TIPO_RELATORIO is a right-aligned
    // float; the rest are strings or, for REVISAO_REGISTRO, a date-time.
    BDE_Registros->declareField(QStringLiteral("TIPO_RELATORIO"), FieldType::Float, 0, Qt::AlignRight);
    BDE_Registros->declareField(QStringLiteral("DESCRICAO_TIPO"), FieldType::String, 29);
    BDE_Registros->declareField(QStringLiteral("REVISAO_REGISTRO"), FieldType::DateTime);
    BDE_Registros->declareField(QStringLiteral("CODIGO_RASTREABILIDADE"), FieldType::String, 4000);
    BDE_Registros->declareField(QStringLiteral("DATA_PRODUCAO"), FieldType::String, 8);
    BDE_Registros->declareField(QStringLiteral("VOLUMES"), FieldType::String, 40);
    BDE_Registros->declareField(QStringLiteral("PESO_LIQUIDO"), FieldType::String, 20);
    BDE_Registros->declareField(QStringLiteral("HABILITADO"), FieldType::String, 40);
    BDE_Registros->declareField(QStringLiteral("NAO_HABILITADO"), FieldType::String, 40);
}

void R213Run::describePageHeader(ReportBand &band)
{
    band.setHeightMm(pageHeaderHeight);
    addElements(band, BDE_Relatorio, pageHeader);
    // The label can only be looked up after addElements has created it. It is kept so the title
    // can be set now and the header event can reach it.
    ppLabel7 = element<ReportLabel>(band, "ppLabel7");
    ppLabel7->setCaption(tituloRelatorio());
    band.beforePrint = [this](ReportBand &b) { ppHeaderBand1BeforePrint(b); };
}

void R213Run::describeGroupHeader(ReportBand &band)
{
    band.setHeightMm(groupHeaderHeight);
    addElements(band, BDE_Relatorio, groupHeader);
    // The event runs before each printing of the group header, which includes the reprint on
    // following pages.
    band.beforePrint = [this](ReportBand &b) { ppGroupHeaderBand1BeforePrint(b); };
    // The outline: a node per product ("20103 ALCATRA COMPLETA"), under it one per order.
    band.outline = {0, QStringLiteral("%1 %2"), {QStringLiteral("ppDBText5"), QStringLiteral("ppDBText6")}};
}

void R213Run::describeCheckRow(ReportBand &band)
{
    band.setHeightMm(checkRowHeight);
    // The row stays 4.233 mm tall even though ppDBText14's box reaches from 0.507 to 6.857 mm. A
    // caption's second line therefore extends 2.624 mm past the row.
    band.fixedHeight = true;
    addElements(band, BDE_Registros, checkRow);
    // Kept for ppDetailBand2BeforePrint and ppDetailBand2AfterPrint, which change these components
    // row by row.
    ppLine2 = element<ReportLine>(band, "ppLine2");
    ppDBText14 = element<ReportDBText>(band, "ppDBText14");
    band.beforePrint = [this](ReportBand &b) { ppDetailBand2BeforePrint(b); };
    band.afterPrint = [this](ReportBand &b) { ppDetailBand2AfterPrint(b); };
}

void R213Run::describeGroupFooter(ReportBand &band)
{
    band.setHeightMm(groupFooterHeight);
    // The footer fields and the line are bound to the main pipeline, like the headers.
    addElements(band, BDE_Relatorio, groupFooter);
}

void R213Run::describePageFooter(ReportBand &band, DataPipeline *pipeline)
{
    band.setHeightMm(pageFooterHeight);
    // The pipeline is a parameter here; describeReport passes BDE_Relatorio, from which ppDBText4
    // reads USUARIO.
    addElements(band, pipeline, pageFooter);
}
