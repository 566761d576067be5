// The banded engine: groups with child reports over page breaks, band events, formats, texts
// with line breaks, and the PDF and printer devices read back as a person reads them.
#include "ReportFixture.h"
#include "platform/Errors.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportSpreadsheet.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Check-row codes ("B-07") of the pages in reading order.
QStringList codesOf(const std::vector<std::unique_ptr<ReportPage>> &pages)
{
    // The pattern is anchored, so a whole text must be letter, dash and two digits. "Produto A"
    // and weights never match.
    static const QRegularExpression code(QStringLiteral("^[A-Z]-\\d\\d$"));
    QStringList codes;
    for (const auto &page : pages)
        for (const QString &t : page->allTexts())
            if (code.match(t).hasMatch())
                codes << t;
    return codes;
}

// Mirrors how the fixture builds its data. The detail band prints the subreport once per main row,
// so each main row repeats all of its product's checks. With checks {3, 30, 2} and rows {1, 2, 1},
// this gives A-01..A-03, B-01..B-30 twice, then C-01..C-02.
QStringList expectedCodes(const std::vector<int> &checks, const std::vector<int> &rowsPerProduct)
{
    QStringList codes;
    for (size_t p = 0; p < checks.size(); ++p)
        for (int r = 0; r < (p < rowsPerProduct.size() ? rowsPerProduct[p] : 1); ++r)
            for (int c = 1; c <= checks[p]; ++c)
                codes << QStringLiteral("%1-%2").arg(QChar(u'A' + int(p))).arg(c, 2, 10, QChar(u'0'));
    return codes;
}

// Returns nothing when the text is absent or appears more than once, so callers that test for it
// also prove it is unique on the page.
const DisplayItem *textAt(const ReportPage &page, const QString &text)
{
    const auto found = page.findText(text);
    return found.size() == 1 ? found.front() : nullptr;
}

} // namespace

class TestReportEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any report is built, so formats use a decimal comma, dot grouping and
        // Portuguese words such as "Página" and "março".
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        QVERIFY(m_dir.isValid());
    }

    void childRowsContinueAcrossPages_data()
    {
        QTest::addColumn<std::vector<int>>("checks");
        QTest::addColumn<std::vector<int>>("rowsPerProduct");
        QTest::addColumn<int>("pages");
        // Each product starts its own page, and B's 50 check rows need a second page, which gives
        // four pages.
        QTest::newRow("one product's rows over two pages") << std::vector<int>{3, 50, 2} << std::vector<int>{} << 4;
        QTest::newRow("rows over three pages") << std::vector<int>{90} << std::vector<int>{} << 3;
        // B's two main rows share one group header, but each order reprints B's 30 checks.
        QTest::newRow("two orders of one product, one header") << std::vector<int>{3, 30, 2} << std::vector<int>{1, 2, 1} << 4;
    }

    void childRowsContinueAcrossPages()
    {
        QFETCH(std::vector<int>, checks);
        QFETCH(std::vector<int>, rowsPerProduct);
        QFETCH(int, pages);
        ShipmentReport fixture(checks, rowsPerProduct);
        const auto generated = fixture.generateAll();
        QCOMPARE(int(generated.size()), pages);
        // Every check row exactly once per main row, in order, none lost over the breaks...
        QCOMPARE(codesOf(generated), expectedCodes(checks, rowsPerProduct));
        // ...and every page that holds a product's rows is headed by that product's group header.
        for (const auto &page : generated) {
            const QStringList texts = page->allTexts();
            QVERIFY(texts.contains(QStringLiteral("RELATÓRIO DE TESTE")));
            // Texts of four characters with a dash second are check codes. The page holding one
            // must also hold that product's "Produto" text from the repeated group header.
            for (const QString &t : texts)
                if (t.size() == 4 && t.at(1) == u'-')
                    QVERIFY2(texts.contains(QStringLiteral("Produto %1").arg(t.at(0))), qPrintable(t));
        }
        // The reprinted header's event really closed and reopened the child's query.
        QVERIFY(fixture.checks->opens > int(checks.size()));
    }

    void plainDetailRowsBreakOverPages()
    {
        std::vector<Row> rows;
        for (int i = 1; i <= 100; ++i)
            rows.push_back({QStringLiteral("Linha %1").arg(i, 3, 10, QChar(u'0'))});
        // Uses one text column with no group and no header, so only detail rows and the footer
        // shape the pages.
        TableDataSet data({{QStringLiteral("TEXTO")}}, rows);
        Report report;
        DataPipeline *pipeline = report.addPipeline(QStringLiteral("Dados"), &data);
        report.pageFooter().setHeightMm(10);
        report.detail().setHeightMm(5);
        report.detail().add<ReportDBText>(QStringLiteral("Texto"), pipeline, QStringLiteral("texto"))->setGeometryMm(0, 0, 50, 4);
        ReportGenerator generator(report);
        QStringList all;
        int pages = 0;
        while (auto page = generator.nextPage()) {
            ++pages;
            const QStringList texts = page->allTexts();
            for (const DisplayItem *item : page->itemsOf(DisplayItem::Kind::Text)) // inside the body
                QVERIFY(item->y + 5000 <= page->size.height() - 6350 - 10000);
            all << texts;
        }
        QStringList expected;
        for (const Row &r : rows)
            expected << r.at(0).toString();
        QCOMPARE(all, expected);
        QCOMPARE(pages, 2); // 297 mm high, 12.7 mm margins, 10 mm footer: 54 rows of 5 mm a page
    }

    void pageFooterReadsTheRowsOfItsPage()
    {
        ShipmentReport fixture({1, 1, 1});
        // Adds a second AGRUPAMENTO text to the page footer. Each page must show its own product
        // twice: once in the group footer and once in the page footer, read from the row of that
        // page rather than the next group's.
        auto *product = fixture.report.pageFooter().add<ReportDBText>(QStringLiteral("FooterProduct"),
                                                                    fixture.report.mainPipeline(), QStringLiteral("AGRUPAMENTO"));
        product->setGeometryMm(30, 0.5, 20, 3.175);
        product->font.pointSize = 7; // told apart from the group footer's text
        const auto pages = fixture.generateAll();
        QCOMPARE(int(pages.size()), 3);
        for (int p = 0; p < 3; ++p) {
            const auto found = pages[size_t(p)]->findText(QString(QChar(u'A' + p)));
            QCOMPARE(int(found.size()), 2); // the group footer and the page footer
        }
    }

    void groupOfOneRowPrintsItsFooter()
    {
        // Each group has a single main row, so its footer must still follow its only detail band.
        ShipmentReport fixture({2, 2, 2});
        const auto pages = fixture.generateAll();
        QCOMPARE(int(pages.size()), 3); // a new page per group
        for (int p = 0; p < 3; ++p) {
            // The page footer holds no AGRUPAMENTO here, so the letter appears once and comes from
            // the group footer alone.
            const DisplayItem *end = textAt(*pages[size_t(p)], QString(QChar(u'A' + p)));
            QVERIFY2(end, "group footer printed");
            // Below the group's last check row.
            const DisplayItem *lastRow = textAt(*pages[size_t(p)], QStringLiteral("%1-02").arg(QChar(u'A' + p)));
            QVERIFY(lastRow && end->y > lastRow->y);
        }
    }

    void emptyMainDataGivesOneBlankPage()
    {
        // With no products there are no main rows. The report still yields one page, with no items
        // at all, not even the page header.
        ShipmentReport fixture({});
        const auto pages = fixture.generateAll();
        QCOMPARE(int(pages.size()), 1);
        QVERIFY(pages.front()->items.empty());
        const QString file = m_dir.filePath(QStringLiteral("empty.pdf"));
        // exportPdf returns the number of pages written.
        QCOMPARE(ReportOutput::exportPdf(fixture.report, file), 1);
        QCOMPARE(pdfPageCount(file), 1);
        QVERIFY(pdfText(file).trimmed().isEmpty());
    }

    void twoLineCaptionReachesIntoTheNextRow()
    {
        // Only the first check gets the two-line caption, so the second line has to spill over
        // A-02's row.
        ShipmentReport fixture({2}, {}, {QStringLiteral("Linha um\rLinha dois"), QStringLiteral("Outra")});
        const auto pages = fixture.generateAll();
        const ReportPage &page = *pages.front();
        const DisplayItem *second = textAt(page, QStringLiteral("Linha dois"));
        const DisplayItem *nextRow = textAt(page, QStringLiteral("A-02"));
        QVERIFY(textAt(page, QStringLiteral("Linha um")) && second && nextRow);
        // The code sits 0.508 mm below its row's top, so nextRow->y - 508 is the next row's top
        // edge.
        QVERIFY(second->y + second->h > nextRow->y - 508); // its line runs on below the next row's top
        QCOMPARE(second->x, textAt(page, QStringLiteral("Linha um"))->x);
    }

    void rulesLieAlongTheirEdge_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("parentWidth");
        QTest::addColumn<bool>("parentHeight");
        QTest::addColumn<QRect>("expected"); // x, y, w, h of the stroke's centre line, micrometres in the band
        // Half of a 0.75 pt stroke. Each expected centre line is moved inward by this amount, so
        // the whole stroke stays inside the element's box.
        const int half = ReportUnits::points(0.75) / 2;
        // The child row's fixed height of 4.233 mm. A rule with parentHeight spans this height
        // instead of its own 2 mm.
        const int band = 4233;
        // Boxes: 10, 0.242, 1.058 x 2 mm for vertical rules; 58.080, 0, 224.526 x 0.265 mm for horizontal ones.
        QTest::newRow("vertical, left edge, band height") << int(ReportLine::Position::Left) << false << true
                                                          << QRect(10000 + half, 242, 0, band);
        QTest::newRow("vertical, right edge, own height") << int(ReportLine::Position::Right) << false << false
                                                          << QRect(10000 + 1058 - half, 242, 0, 2000);
        QTest::newRow("horizontal, bottom edge") << int(ReportLine::Position::Bottom) << false << false
                                                 << QRect(58080, 265 - half, 224526, 0);
        // With parentWidth, the rule spans the subreport's 284.3 mm from x 0 instead of its own
        // box.
        QTest::newRow("horizontal, top edge, band width") << int(ReportLine::Position::Top) << true << false
                                                          << QRect(0, half, 284300, 0);
    }

    void rulesLieAlongTheirEdge()
    {
        QFETCH(int, position);
        QFETCH(bool, parentWidth);
        QFETCH(bool, parentHeight);
        QFETCH(QRect, expected);
        ShipmentReport fixture({1});
        ReportBand &row = fixture.child->detail();
        auto *rule = row.add<ReportLine>(QStringLiteral("Probe"), ReportLine::Position(position));
        // Only this rule is red, so the search below can find it among the fixture's own rules.
        rule->color = Qt::red; // tells it apart
        if (rule->vertical())
            rule->setGeometryMm(10, 0.242, 1.058, 2);
        else
            rule->setGeometryMm(58.080, 0, 224.526, 0.265);
        rule->parentWidth = parentWidth;
        rule->parentHeight = parentHeight;
        const auto pages = fixture.generateAll();
        const DisplayItem *code = textAt(*pages.front(), QStringLiteral("A-01"));
        QVERIFY(code);
        // Subtracts the code text's 0.508 mm offset within its row to get the row's top.
        const int rowTop = code->y - 508;
        const DisplayItem *drawn = nullptr;
        for (const DisplayItem *line : pages.front()->itemsOf(DisplayItem::Kind::Line))
            if (line->color == QColor(Qt::red).rgba())
                drawn = line;
        QVERIFY(drawn);
        // Subtracting the left margin and the row top turns page coordinates into band
        // coordinates.
        const int margin = fixture.report.pageSetup.marginLeft;
        QCOMPARE(QRect(drawn->x - margin, drawn->y - rowTop, drawn->w, drawn->h), expected);
    }

    void elementsDrawInTheirOrder()
    {
        ShipmentReport fixture({1});
        ReportBand &header = fixture.report.pageHeader();
        header.add<ReportShape>(QStringLiteral("Box"))->setGeometryMm(100, 8, 50, 5);
        auto *opaque = header.add<ReportLabel>(QStringLiteral("Opaque"), QStringLiteral("Sobre a caixa"));
        opaque->setGeometryMm(110, 9, 30, 3);
        opaque->transparent = false;
        opaque->background = Qt::yellow;
        const auto pages = fixture.generateAll();
        const ReportPage &page = *pages.front();
        // An item's index in page.items is its drawing position, so a smaller index is painted
        // first.
        const auto at = [&](const DisplayItem *item) { return item - page.items.data(); };
        const DisplayItem *text = textAt(page, QStringLiteral("Sobre a caixa"));
        QVERIFY(text);
        const DisplayItem *box = nullptr;
        const DisplayItem *background = nullptr;
        for (const DisplayItem *r : page.itemsOf(DisplayItem::Kind::Rect)) {
            if (r->fillColor == QColor(Qt::yellow).rgba())
                background = r;
            else if (r->x == 6350 + 100000)
                box = r;
        }
        QVERIFY(box && background);
        // Elements draw in the order they were added, and a non-transparent label paints its
        // background just before its own text.
        QVERIFY(at(box) < at(background) && at(background) < at(text));
        // The background fills exactly the text's box.
        QCOMPARE(background->box(), text->box());
    }

    void runTimePositionsAreInches()
    {
        Report report;
        auto *placed = report.detail().add<ReportLine>(QStringLiteral("Rule"), ReportLine::Position::Bottom);
        // Run-time setters take inches: 1.5 in becomes 38100 micrometres and 0.25 in becomes 6350.
        placed->setLeft(1.5);
        placed->setWidth(0.25);
        QCOMPARE(placed->geometry().x(), 38100);
        QCOMPARE(placed->geometry().width(), 6350);
        QCOMPARE(report.findElement(QStringLiteral("Rule")), placed);
    }

    void formats_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // Under the Brazilian locale, "#,##0.000" groups thousands with a dot and keeps three
        // decimals after a comma.
        QTest::newRow("weight") << Variant(1234.5) << "#,##0.000" << "1.234,500";
        QTest::newRow("big weight") << Variant(1234567.891) << "#,##0.000" << "1.234.567,891";
        QTest::newRow("negative weight") << Variant(-1234.5) << "#,##0.000" << "-1.234,500";
        QTest::newRow("small weight") << Variant(0.25) << "#,##0.000" << "0,250";
        QTest::newRow("boxes") << Variant(qint64(1234)) << ",0" << "1.234";
        // ",0" groups with no decimals and rounds, so 999.6 becomes "1.000".
        QTest::newRow("boxes rounded") << Variant(999.6) << ",0" << "1.000";
        QTest::newRow("few boxes") << Variant(qint64(7)) << ",0" << "7";
        QTest::newRow("date") << Variant(QDateTime(QDate(2024, 3, 5), QTime(14, 7))) << "dd/mm/yyyy" << "05/03/2024";
        // After hh, mm means minutes. Elsewhere it means the month.
        QTest::newRow("date and time") << Variant(QDateTime(QDate(2024, 3, 5), QTime(14, 7))) << "dd/mm/yyyy hh:mm"
                                       << "05/03/2024 14:07";
        // nn also means minutes, and single letters print without padding, so day 5 gives "5".
        QTest::newRow("short date and seconds") << Variant(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))) << "d/m/yy h:nn:ss"
                                                << "5/3/24 9:07:03";
        QTest::newRow("month name") << Variant(QDateTime(QDate(2024, 3, 5), QTime(9, 7))) << "dd 'de' mmmm" << "05 de março";
        // A date format applied to a text or a number returns the value's plain text.
        QTest::newRow("date text of a date field keeps its text") << Variant("abc") << "dd/mm/yyyy" << "abc";
        // With no format, a number prints with the locale's decimal comma and no grouping.
        QTest::newRow("plain number") << Variant(1234.5) << "" << "1234,5";
        QTest::newRow("plain integer") << Variant(qint64(1234)) << "" << "1234";
        // A null value prints as empty text, whatever the format.
        QTest::newRow("null") << Variant() << "#,##0.000" << "";
        QTest::newRow("date format on a number") << Variant(qint64(12)) << "dd/mm/yyyy" << "12";
        // Quoted parts are copied as they stand.
        QTest::newRow("quoted text") << Variant(2.5) << "0.0 'kg'" << "2,5 kg";
    }

    void formats()
    {
        QFETCH(Variant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(DisplayFormat::format(value, format), expected);
    }

    void dataTextsFormatThroughTheLocale()
    {
        // Products A and B land on pages 1 and 2, with weights 1234.5 and 2469.0.
        ShipmentReport fixture({1, 1});
        const auto pages = fixture.generateAll();
        QVERIFY(textAt(*pages[0], QStringLiteral("1.234,500")));
        QVERIFY(textAt(*pages[1], QStringLiteral("2.469,000")));
        QVERIFY(textAt(*pages[1], QStringLiteral("Página 2")));
    }

    void fixedBoxesCutAtTheirSidesAndKeepTheWholeText_data()
    {
        QTest::addColumn<bool>("dataText");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("autoSize");
        QTest::addColumn<double>("boxShare"); // box width as a share of the text's width
        QTest::addColumn<bool>("inkPastLeft");
        QTest::addColumn<bool>("inkPastRight");
        // Only the auto-size caption may leave ink outside its box, and only to the right. Every
        // fixed box clips its ink at both sides.
        QTest::newRow("data text, left-aligned: cut on the right") << true << int(Qt::AlignLeft) << false << 0.5 << false << false;
        QTest::newRow("data text, right-aligned: cut on the left") << true << int(Qt::AlignRight) << false << 0.5 << false << false;
        QTest::newRow("data text, centred: cut on both sides") << true << int(Qt::AlignHCenter) << false << 0.5 << false << false;
        // A caption only slightly wider than its box is squeezed into it rather than cut.
        QTest::newRow("caption a little wider: narrowed into its box") << false << int(Qt::AlignHCenter) << false << 0.94 << false << false;
        QTest::newRow("caption far too wide: cut like a data text") << false << int(Qt::AlignLeft) << false << 0.5 << false << false;
        QTest::newRow("auto-size caption: whole, past its stored width") << false << int(Qt::AlignLeft) << true << 0.5 << false << true;
    }

    void fixedBoxesCutAtTheirSidesAndKeepTheWholeText()
    {
        QFETCH(bool, dataText);
        QFETCH(int, alignment);
        QFETCH(bool, autoSize);
        QFETCH(double, boxShare);
        QFETCH(bool, inkPastLeft);
        QFETCH(bool, inkPastRight);
        ShipmentReport fixture({1});
        ReportBand &header = fixture.report.pageHeader();
        ReportTextElement *element = nullptr;
        if (dataText)
            element = header.add<ReportDBText>(QStringLiteral("Long"), fixture.report.mainPipeline(), QStringLiteral("DESCRICAO_PRODUTO"));
        else
            element = header.add<ReportLabel>(QStringLiteral("Long"), QStringLiteral("Conferência"));
        element->autoSize = autoSize;
        element->alignment = Qt::Alignment(alignment) | Qt::AlignTop;
        element->font.pointSize = 14;
        // A data text shows the first main row's product, "Produto A".
        const QString text = dataText ? QStringLiteral("Produto A") : QStringLiteral("Conferência");
        ReportFontTable fonts;
        // The text's natural width in the element's font, in the units the geometry uses.
        const double natural = fonts.textWidth(fonts.indexOf(element->font), text);
        // With a share of 0.5, the box is half as wide as its text.
        const QRect box(100000, 8500, qRound(natural * boxShare), 4500); // micrometres, below the title
        element->setGeometry(box);

        const QString file = m_dir.filePath(QStringLiteral("clip.pdf"));
        QCOMPARE(ReportOutput::exportPdf(fixture.report, file), 1);
        // The PDF measures from the page's corner, so the box is shifted by the margins.
        const QRect onPage = box.translated(fixture.report.pageSetup.marginLeft, fixture.report.pageSetup.marginTop);
        // The text layer along the element's line holds the whole text, never a shortened one.
        QCOMPARE(pdfTextIn(file, QRect(0, onPage.top(), 297000, onPage.height())).simplified(), text);

        const QImage page = renderPdfPage(file, 150);
        QVERIFY(!page.isNull());
        const double pixel = ReportUnits::dotsToMicrometres(1, 150);
        // Scans the element's line between two x positions for any pixel darker than mid-grey.
        auto inkBetween = [&](int fromX, int toX) {
            for (int y = int(onPage.top() / pixel); y <= int(onPage.bottom() / pixel); ++y)
                for (int x = int(fromX / pixel); x <= int(toX / pixel); ++x)
                    if (qGray(page.pixel(x, y)) < 128)
                        return true;
            return false;
        };
        const int tolerance = 300; // anti-aliasing at the clip's edge
        // Looks one text width to the left of the box. The tolerance keeps anti-aliasing at the
        // clip edge from counting as ink.
        QCOMPARE(inkBetween(onPage.left() - int(natural), onPage.left() - tolerance), inkPastLeft);
        QCOMPARE(inkBetween(onPage.right() + tolerance, onPage.right() + int(natural)), inkPastRight);
        // Ink must reach both the first and the last quarter of the box, which proves the text is
        // cut at the edge rather than shortened.
        QVERIFY(inkBetween(onPage.left(), onPage.left() + onPage.width() / 4));
        QVERIFY(inkBetween(onPage.right() - onPage.width() / 4, onPage.right()));
        // When this variable names a folder, a crop around the box is saved there as one PNG per
        // data row, with spaces in the tag replaced by underscores.
        if (const QByteArray keep = qgetenv("R213_REPORT_ARTIFACTS"); !keep.isEmpty())
            page.copy(QRect(int((onPage.left() - natural) / pixel), int(onPage.top() / pixel) - 10,
                            int(3 * natural / pixel), int(onPage.height() / pixel) + 20))
                .save(QString::fromLocal8Bit(keep) + QStringLiteral("/clip-%1.png").arg(QTest::currentDataTag()).replace(u' ', u'_'));
    }

    void declaredFieldTypesFormatTexts_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("declaredType");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date text of a date-time field") << "2024-03-05 00:00:00" << int(FieldType::DateTime) << "dd/mm/yyyy" << "05/03/2024";
        QTest::newRow("date text that is no date") << "05/03/24" << int(FieldType::DateTime) << "dd/mm/yyyy" << "05/03/24";
        QTest::newRow("number text of a number field") << "1234.5" << int(FieldType::Float) << "#,##0.000" << "1.234,500";
        QTest::newRow("text field keeps its text") << "1234.5" << int(FieldType::String) << "#,##0.000" << "1234.5";
    }

    void declaredFieldTypesFormatTexts()
    {
        QFETCH(QString, stored);
        QFETCH(int, declaredType);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // The value is stored as text, and declareField then decides how it is parsed before the
        // format is applied. A date-time or number field parses the text, while text that fails to
        // parse, or a field declared as String, keeps its text.
        TableDataSet data({{QStringLiteral("REVISAO_REGISTRO")}}, {{Variant(stored)}});
        data.open();
        DataPipeline pipeline(QStringLiteral("BDE_Registros"), &data);
        pipeline.declareField(QStringLiteral("REVISAO_REGISTRO"), FieldType(declaredType));
        // The field is named in lower case, unlike the dataset's upper-case column.
        const ReportDBText text(QStringLiteral("ppDBText15"), &pipeline, QStringLiteral("revisao_registro"), format);
        QCOMPARE(text.text(), expected);
    }

    void footerShowsWhenItWasGenerated()
    {
        ShipmentReport fixture({1});
        auto *printed = fixture.report.pageFooter().add<ReportSystemVariable>(
            QStringLiteral("Printed"), ReportSystemVariable::Variable::PrintDateTime, QStringLiteral("dd/mm/yyyy hh:mm"));
        printed->setGeometryMm(244.740, 0.529, 22.225, 3.704);
        // The minute may change while the report is generated, so a text matching either the start
        // or the end time is accepted.
        const QDateTime before = QDateTime::currentDateTime();
        const auto pages = fixture.generateAll();
        const QDateTime after = QDateTime::currentDateTime();
        // These are Qt's own patterns: MM is the month and HH the hour, whereas the report's
        // format uses mm and hh.
        const QStringList moments{before.toString(QStringLiteral("dd/MM/yyyy HH:mm")), after.toString(QStringLiteral("dd/MM/yyyy HH:mm"))};
        const QStringList texts = pages.front()->allTexts();
        QVERIFY2(texts.contains(moments.front()) || texts.contains(moments.back()), qPrintable(texts.join(u'|')));
    }

    void lineBreaksInCaptions_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("carriage return") << "Linha um\rLinha dois" << QStringList{"Linha um", "Linha dois"};
        QTest::newRow("carriage return and line feed") << "Linha um\r\nLinha dois" << QStringList{"Linha um", "Linha dois"};
        QTest::newRow("one line") << "Linha um" << QStringList{"Linha um"};
    }

    void lineBreaksInCaptions()
    {
        QFETCH(QString, caption);
        QFETCH(QStringList, lines);
        ShipmentReport fixture({1});
        auto *label = fixture.report.pageHeader().add<ReportLabel>(QStringLiteral("Multi"), caption);
        label->setGeometryMm(10, 8, 60, 3.2); // shorter than two lines: the second runs on below
        const auto pages = fixture.generateAll();
        const ReportPage &page = *pages.front();
        int previousY = -1;
        for (const QString &line : lines) {
            const DisplayItem *item = textAt(page, line);
            QVERIFY2(item, qPrintable(line));
            // Every line starts at the label's left edge on the page.
            QCOMPARE(item->x, label->geometry().x() + fixture.report.pageSetup.marginLeft);
            QVERIFY(item->y > previousY);
            previousY = item->y;
        }
        // The break characters themselves never reach a text item.
        for (const QString &t : page.allTexts())
            QVERIFY(!t.contains(u'\r') && !t.contains(u'\n'));

        const QString file = m_dir.filePath(QStringLiteral("lines.pdf"));
        ReportOutput::exportPdf(fixture.report, file);
        // Each line of the caption must read as a line of its own in the PDF text.
        const QStringList pdfLines = pdfText(file).split(u'\n');
        for (const QString &line : lines)
            QVERIFY2(std::any_of(pdfLines.begin(), pdfLines.end(), [&](const QString &l) { return l.trimmed() == line; }),
                     qPrintable(line));
    }

    void wordWrapBreaksInsideLongWords()
    {
        // The long word is wider than the 52.917 mm caption box, so wrapping has to break inside
        // the word.
        const QString caption = QStringLiteral("Calha de Sangria DESCLASSIFICADASDESCLASSIFICADAS");
        ShipmentReport fixture({1}, {}, {caption});
        const auto pages = fixture.generateAll();
        const ReportPage &page = *pages.front();
        // The lines of the caption's column, top to bottom.
        const int column = fixture.report.pageSetup.marginLeft + fixture.caption->geometry().x();
        QStringList pieces;
        for (const DisplayItem *item : page.itemsOf(DisplayItem::Kind::Text))
            if (item->x == column)
                pieces << page.textOf(*item).toString();
        QVERIFY(pieces.size() >= 2);
        // Spaces are removed before comparing, because a line break may drop the space it
        // replaces.
        QCOMPARE(pieces.join(QString()).remove(u' '), QString(caption).remove(u' '));
        for (const QString &piece : pieces)
            QVERIFY2(page.fonts->textWidth(page.findText(piece).front()->font, piece) <= fixture.caption->geometry().width(),
                     qPrintable(piece));
    }

    void pdfReadsAsGenerated()
    {
        ShipmentReport fixture({3, 50, 2});
        const QString file = m_dir.filePath(QStringLiteral("shipment.pdf"));
        QCOMPARE(ReportOutput::exportPdf(fixture.report, file), 4);
        QCOMPARE(pdfPageCount(file), 4);
        const QString text = pdfText(file);
        // "3.703,500" is product C's weight (3 × 1234.5), and "Página 4" shows the fourth page was
        // numbered.
        for (const char *expected : {"RELATÓRIO DE TESTE", "Produto B", "1.234,500", "3.703,500", "Página 4", "usuario"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // Word boundaries pick the codes out of lines laid out with other text around them.
        static const QRegularExpression code(QStringLiteral("\\b[A-C]-\\d\\d\\b"));
        QStringList codes;
        for (auto it = code.globalMatch(text); it.hasNext();)
            codes << it.next().captured();
        QCOMPARE(codes, expectedCodes({3, 50, 2}, {}));
        if (const QByteArray keep = qgetenv("R213_REPORT_ARTIFACTS"); !keep.isEmpty())
            QFile::copy(file, QString::fromLocal8Bit(keep) + QStringLiteral("/shipment.pdf"));
    }

    void exportToAnUnwritablePathFails()
    {
        ShipmentReport fixture({1});
        QVERIFY_THROWS_EXCEPTION(Error, ReportOutput::exportPdf(fixture.report, QStringLiteral("/nonexistent-folder/x.pdf")));
    }

    void spreadsheetWhoseHeaderCannotBeWrittenFailsAndKeepsTheEarlierFile()
    {
        // A cell holds at most 32,767 characters: a longer column caption cannot be written, and
        // the file must not be replaced by a table without its header.
        ShipmentReport fixture({2, 1});
        Report &report = fixture.report;
        // The sheet's rows come from the child's detail band, so there is one row per check row.
        report.sheet.band = &fixture.child->detail();
        report.sheet.columns = {{QStringLiteral("Produto"), QString(), 0, ReportSheetColumn::Type::Text},
                                {QStringLiteral("Código"), QStringLiteral("Code"), -1, ReportSheetColumn::Type::Text}};
        report.detail().outline = {0, QStringLiteral("%1"), {QStringLiteral("Product")}};
        const QString file = m_dir.filePath(QStringLiteral("cabecalho.xlsx"));
        // 3 is the number of check rows, A-01, A-02 and B-01.
        QCOMPARE(ReportOutput::exportSpreadsheet(report, file), 3);
        QFile earlier(file);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray before = earlier.readAll();
        earlier.close();

        // 40,000 characters is more than one cell can hold.
        report.sheet.columns[1].caption = QString(40000, u'x');
        QVERIFY_THROWS_EXCEPTION(EInOutError, ReportOutput::exportSpreadsheet(report, file));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        // The earlier file must be unchanged byte for byte.
        QCOMPARE(earlier.readAll(), before);
        // No temporary or partial file with the name may be left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*cabecalho*")}, QDir::Files), QStringList{QStringLiteral("cabecalho.xlsx")});
    }

    void printerOffersReportPdfAndPrintsThePageRange()
    {
        ShipmentReport fixture({3, 50, 2});
        const QString file = m_dir.filePath(QStringLiteral("printed.pdf"));
        QString offeredFile;
        QString documentName;
        bool pageRangeOffered = false;
        // While printDialog is in scope, this callback is used in place of the real dialog. It
        // records the offered defaults, sends the output to a PDF file, selects pages 2 to 3, and
        // returns true to accept.
        const ReportPrinter::ScopedDialogRunner printDialog([&](QPrintDialog &dialog) {
            offeredFile = dialog.printer()->outputFileName();
            documentName = dialog.printer()->docName();
            pageRangeOffered = dialog.testOption(QAbstractPrintDialog::PrintPageRange);
            dialog.printer()->setOutputFileName(file);
            dialog.printer()->setPrintRange(QPrinter::PageRange);
            // Pages 2 and 3 are B's two pages, so B-50 is printed while A-01 and C-01 are not.
            dialog.printer()->setFromTo(2, 3);
            return true;
        });
        fixture.report.device = Report::Device::Printer;
        const bool printed = ReportOutput::print(fixture.report);
        QVERIFY(printed);
        QVERIFY(pageRangeOffered);
        QCOMPARE(QFileInfo(offeredFile).fileName(), QStringLiteral("Relatorio.pdf")); // the report names no better one
        QCOMPARE(documentName, QStringLiteral("Report"));
        QCOMPARE(pdfPageCount(file), 2);
        const QString text = pdfText(file);
        QVERIFY(text.contains(QStringLiteral("B-50")) && !text.contains(QStringLiteral("A-01")) && !text.contains(QStringLiteral("C-01")));
    }

    void cancelledPrintDialogPrintsNothing()
    {
        ShipmentReport fixture({1});
        int generated = 0;
        // Counts page header events, so the test can tell whether any page was generated.
        fixture.report.pageHeader().beforePrint = [&](ReportBand &) { ++generated; };
        // Returning false cancels the dialog, and print must then return false before any page is
        // generated.
        const ReportPrinter::ScopedDialogRunner printDialog([](QPrintDialog &) { return false; });
        fixture.report.device = Report::Device::Printer;
        const bool printed = ReportOutput::print(fixture.report);
        QVERIFY(!printed);
        QCOMPARE(generated, 0);
    }

private:
    // Holds the PDFs and spreadsheets the tests write. The folder is removed when the test object
    // is destroyed.
    QTemporaryDir m_dir;
};

// The class is declared in this .cpp, so its moc output is included here.
QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
