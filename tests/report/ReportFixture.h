/*
 * Provides an in-memory report setup for the engine tests, plus helpers that read exported PDFs
 * back through the poppler command-line tools. TableDataSet serves fixed rows and can filter them
 * on one column at open time. ShipmentReport fills both datasets and opens the main one, then
 * calls build() to lay out every band. bookmarkProductsAndOrders can be called after construction
 * to add outlines. Each helper runs its tool synchronously. pdfText and pdfTextIn return empty
 * text when the tool writes nothing, renderPdfPage returns a null image when no .pgm appears, and
 * pdfPageCount returns -1 when no "Pages:" line appears.
 */
#pragma once
// Small in-memory reports for the engine tests: a main dataset of products grouped by
// AGRUPAMENTO, and check rows per product in a child dataset that the group header's event
// closes and opens again for the current product, the way the R213 report re-runs its query.
#include "platform/report/Report.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportUnits.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

// A DataSet built from field definitions and rows held in memory. It counts how often it is
// opened, so the tests can see whether a band event really re-ran the query.
class TableDataSet : public DataSet {
public:
    // Both vectors are moved in and kept for the object's life, and each open copies from them.
    TableDataSet(std::vector<FieldDef> defs, std::vector<Row> rows) : m_defs(std::move(defs)), m_rows(std::move(rows)) {}
    // Only rows whose column equals the value are read at the next open.
    void setFilter(int column, Variant value)
    {
        m_filterColumn = column;
        m_filterValue = std::move(value);
    }
    // Incremented on every doOpen. childRowsContinueAcrossPages compares it with the product count
    // to prove the child query was reopened.
    int opens = 0;

protected:
    // Copies every field definition, but only the rows that pass the filter. The filter is
    // compared with Variant ==, so it must hold the same kind of value as the column. For example,
    // filter (0, "B") keeps only the check rows whose PRODUTO is "B".
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override
    {
        ++opens;
        defs = m_defs;
        for (const Row &r : m_rows)
            if (m_filterColumn < 0 || r.at(m_filterColumn) == m_filterValue)
                rows.push_back(r);
    }

private:
    std::vector<FieldDef> m_defs;
    std::vector<Row> m_rows;
    // -1 means no filter, so every row is read.
    int m_filterColumn = -1;
    Variant m_filterValue;
};

// Owns both datasets and the report that points at them, and keeps raw pointers to the elements
// the tests change or measure.
struct ShipmentReport {
    // checksPerProduct: how many check rows each product has; products are named A, B, C...
    explicit ShipmentReport(const std::vector<int> &checksPerProduct, const std::vector<int> &rowsPerProduct = {},
                            const QStringList &captions = {QStringLiteral("Escala Abate")})
    {
        std::vector<Row> mainRows;
        std::vector<Row> checkRows;
        for (size_t p = 0; p < checksPerProduct.size(); ++p) {
            const QString product(QChar(u'A' + int(p)));
            // When rowsPerProduct is shorter than checksPerProduct, a product gets one main row.
            // With {1, 2, 1}, product B gets two main rows with SEQUENCIAL_PEDIDO 1000 and 1001
            // and the same weight 2469.0.
            const int mainRowsOfProduct = p < rowsPerProduct.size() ? rowsPerProduct[p] : 1;
            for (int r = 0; r < mainRowsOfProduct; ++r)
                mainRows.push_back({product, QStringLiteral("Produto %1").arg(product), 1234.5 * double(p + 1),
                                    qint64(1000 + r), QStringLiteral("usuario")});
            // Codes are numbered from 01 and padded to two digits, as in "B-07". Captions repeat
            // in turn: with two captions, checks 1 and 3 get the first caption and check 2 gets
            // the second.
            for (int c = 1; c <= checksPerProduct[p]; ++c)
                checkRows.push_back({product, QStringLiteral("%1-%2").arg(product).arg(c, 2, 10, QChar(u'0')),
                                     captions.at((c - 1) % captions.size())});
        }
        // The order of these definitions must match the order of values in each main row built
        // above.
        main = std::make_unique<TableDataSet>(
            std::vector<FieldDef>{{QStringLiteral("AGRUPAMENTO")}, {QStringLiteral("DESCRICAO_PRODUTO")},
                                  {QStringLiteral("PESO_TOTAL"), FieldType::Float},
                                  {QStringLiteral("SEQUENCIAL_PEDIDO"), FieldType::Integer}, {QStringLiteral("USUARIO")}},
            std::move(mainRows));
        checks = std::make_unique<TableDataSet>(
            std::vector<FieldDef>{{QStringLiteral("PRODUTO")}, {QStringLiteral("CODIGO")}, {QStringLiteral("DESCRICAO_TIPO"), FieldType::String, 29}},
            std::move(checkRows));
        // Only the main dataset is opened here. checks stays closed until the group header's event
        // opens it, filtered to the current product.
        main->open();
        build();
    }

    // Bookmarks: each product (its group header), and under it each order (the detail band), named
    // by productFormat ("%1 %2": the group's end text and the product).
    void bookmarkProductsAndOrders(const QString &productFormat = QStringLiteral("%1 %2"))
    {
        ReportBand &groupHeader = group->header();
        // This text is added only to be referenced by the detail outline.
        auto *order = groupHeader.add<ReportDBText>(QStringLiteral("Order"), report.mainPipeline(),
                                                    QStringLiteral("SEQUENCIAL_PEDIDO"));
        // Hidden, so the order number appears only in the bookmark, never on the page.
        order->setVisible(false);
        groupHeader.outline = {0, productFormat, {QStringLiteral("GroupEnd"), QStringLiteral("Product")}};
        report.detail().outline = {1, QStringLiteral("Pedido %1"), {QStringLiteral("Order")}};
    }

    // Adds the pipelines before the elements that bind to them, then lays out the bands from the
    // page header down to the page footer.
    void build()
    {
        report.pageSetup.orientation = QPageLayout::Landscape;
        DataPipeline *mainPipe = report.addPipeline(QStringLiteral("BDE_Relatorio"), main.get());
        DataPipeline *checkPipe = report.addPipeline(QStringLiteral("BDE_Registros"), checks.get());

        ReportBand &header = report.pageHeader();
        header.setHeightMm(15);
        auto *title = header.add<ReportLabel>(QStringLiteral("Title"), QStringLiteral("RELATÓRIO DE TESTE"));
        title->setGeometryMm(0, 2, 284.3, 5);
        title->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        title->autoSize = false;
        title->font.bold = true;
        title->font.pointSize = 12;

        group = report.addGroup(QStringLiteral("Group"), QStringLiteral("agrupamento")); // case-insensitive
        // Each product starts on a new page, and its header is repeated on every page its rows
        // continue onto. Each repeat fires beforePrint again.
        group->newPage = true;
        group->reprintOnSubsequentPage = true;
        ReportBand &groupHeader = group->header();
        groupHeader.setHeightMm(12);
        groupHeader.add<ReportShape>(QStringLiteral("Bar"))->setGeometryMm(0, 0.75, 283.03, 5.29);
        auto *product = groupHeader.add<ReportDBText>(QStringLiteral("Product"), mainPipe, QStringLiteral("descricao_produto"));
        product->setGeometryMm(2, 1, 100, 4);
        auto *weight = groupHeader.add<ReportDBText>(QStringLiteral("Weight"), mainPipe, QStringLiteral("PESO_TOTAL"),
                                                     QStringLiteral("#,##0.000"));
        weight->setGeometryMm(120, 1, 30, 4);
        weight->alignment = Qt::AlignRight | Qt::AlignVCenter;
        // Runs before every print of the group header, including repeats on continuation pages.
        // The close must come before setFilter, because the filter is read only when the dataset
        // is opened. The product is read from the main dataset's current row.
        groupHeader.beforePrint = [this, checkPipe](ReportBand &) {
            // Re-runs the check rows of the current product, as the R213 report does.
            checks->close();
            checks->setFilter(0, Variant(main->fieldByName(QStringLiteral("AGRUPAMENTO")).asString()));
            checks->open();
            // Counts header events.
            ++groupHeaderPrints;
            (void)checkPipe;
        };
        ReportBand &groupFooter = group->footer();
        groupFooter.setHeightMm(6);
        // Prints the group's AGRUPAMENTO letter in the footer. The footer and page-number tests
        // look for that one-letter text.
        auto *end = groupFooter.add<ReportDBText>(QStringLiteral("GroupEnd"), mainPipe, QStringLiteral("AGRUPAMENTO"));
        end->setGeometryMm(0, 1, 40, 4);
        auto *footerRule = groupFooter.add<ReportLine>(QStringLiteral("FooterRule"), ReportLine::Position::Top);
        footerRule->setGeometryMm(0, 0, 283.03, 0.142);

        ReportBand &detail = report.detail();
        detail.setHeightMm(5.292);
        // For each main row, the subreport prints all check rows of the current product through
        // checkPipe. The child report is kept so tests can add elements to its rows.
        auto *sub = detail.add<ReportSubReport>(QStringLiteral("Checks"), &report);
        sub->setGeometryMm(0, 0, 284.3, 5.027);
        child = &sub->child();
        child->pipeline = checkPipe;
        ReportBand &row = child->detail();
        row.setHeightMm(4.233);
        // The row height is fixed at 4.233 mm while the caption box is 6.350 mm tall, so a wrapped
        // caption runs on into the next row instead of growing it.
        row.fixedHeight = true;
        auto *leftRule = row.add<ReportLine>(QStringLiteral("LeftRule"), ReportLine::Position::Left);
        leftRule->setGeometryMm(0, 0.242, 1.058, 4.233);
        // Stretches the left rule to the band's height. parentWidth on rowRule below stretches
        // that rule across the band's width.
        leftRule->parentHeight = true;
        rowRule = row.add<ReportLine>(QStringLiteral("RowRule"), ReportLine::Position::Bottom);
        rowRule->setGeometryMm(58.080, 0, 224.526, 0.265);
        rowRule->parentWidth = true;
        caption = row.add<ReportDBText>(QStringLiteral("Caption"), checkPipe, QStringLiteral("descricao_tipo"));
        caption->setGeometryMm(1.058, 0.507, 52.917, 6.350);
        caption->wordWrap = true;
        caption->font.pointSize = 8;
        auto *code = row.add<ReportDBText>(QStringLiteral("Code"), checkPipe, QStringLiteral("codigo"));
        code->setGeometryMm(76.729, 0.508, 35.922, 3.440);
        code->alignment = Qt::AlignRight;
        code->font.pointSize = 8;

        ReportBand &footer = report.pageFooter();
        footer.setHeightMm(4.498);
        auto *user = footer.add<ReportDBText>(QStringLiteral("User"), mainPipe, QStringLiteral("USUARIO"));
        user->setGeometryMm(109.423, 0.287, 46.038, 3.175);
        // Prints the page number. Under the Brazilian locale the tests set, it reads as "Página
        // 2".
        auto *pageNo = footer.add<ReportSystemVariable>(QStringLiteral("PageNo"), ReportSystemVariable::Variable::PageNumberDesc);
        pageNo->setGeometryMm(261.257, 0.529, 21.113, 3.175);
        pageNo->alignment = Qt::AlignRight;
        pageNo->font.pointSize = 8;
    }

    // Each call starts a new ReportGenerator, so the whole report runs again. It collects pages
    // until nextPage returns nothing, and the pages are owned by the returned vector.
    std::vector<std::unique_ptr<ReportPage>> generateAll()
    {
        std::vector<std::unique_ptr<ReportPage>> pages;
        ReportGenerator generator(report);
        while (auto page = generator.nextPage())
            pages.push_back(std::move(page));
        return pages;
    }

    // The datasets are declared before report, so they are destroyed after it and outlive the
    // pipelines that point at them.
    std::unique_ptr<TableDataSet> main;
    std::unique_ptr<TableDataSet> checks;
    Report report;
    // These point into elements owned by report and are valid only while report lives.
    ReportGroup *group = nullptr;
    ChildReport *child = nullptr;
    ReportLine *rowRule = nullptr;
    ReportDBText *caption = nullptr;
    int groupHeaderPrints = 0;
};

// The text of a PDF as a person reads it (poppler's pdftotext, layout kept).
inline QString pdfText(const QString &fileName)
{
    // Passing "-" makes pdftotext write to standard output. The call waits at most 60 seconds.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), fileName, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF's first page inside an area (micrometres from the page's top left corner).
inline QString pdfTextIn(const QString &fileName, const QRect &area)
{
    // Converts micrometres to points at 72 per inch. With 25,400 micrometres per inch, x = 100000
    // gives 283. pdftotext reads its crop in pixels at its default 72 dpi, so points can be passed
    // unchanged.
    const auto points = [](int micrometres) { return QString::number(qRound(micrometres * 72 / ReportUnits::micrometresPerInch)); };
    QProcess p;
    // -f 1 -l 1 limits the text to the first page.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                          QStringLiteral("-x"), points(area.x()), QStringLiteral("-y"), points(area.y()),
                                          QStringLiteral("-W"), points(area.width()), QStringLiteral("-H"), points(area.height()),
                                          fileName, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's first page as poppler paints it.
inline QImage renderPdfPage(const QString &fileName, int dpi)
{
    // The image is written beside the PDF. Because of -singlefile and -gray, the file name is the
    // prefix plus ".pgm", with no page number.
    const QString prefix = fileName + QStringLiteral(".page");
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                         QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), fileName, prefix});
    p.waitForFinished(60000);
    return QImage(prefix + QStringLiteral(".pgm"));
}

inline int pdfPageCount(const QString &fileName)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {fileName});
    p.waitForFinished(60000);
    // Scans pdfinfo's output for its "Pages:" line. mid(6) skips that label before the count is
    // read.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}
