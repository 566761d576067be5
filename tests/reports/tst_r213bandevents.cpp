// The R213 report's own band events on the engine: a repeated check-type caption is hidden and the
// rule above its row leaves the caption cell open; every generation compares its first row with
// nothing. The handlers are R213Run's, bound to a small in-memory report of the same shape.
#include "ReportFixture.h"
#include "reports/R213Run.h"

#include <QtTest>

namespace {

const DisplayItem *textAt(const ReportPage &page, const QString &text)
{
    const auto found = page.findText(text);
    return found.size() == 1 ? found.front() : nullptr;
}

// The horizontal rule drawn nearest above a row whose top is y.
const DisplayItem *ruleAbove(const ReportPage &page, int rowTop)
{
    const DisplayItem *best = nullptr;
    for (const DisplayItem *line : page.itemsOf(DisplayItem::Kind::Line))
        if (line->h == 0 && line->y <= rowTop && (!best || line->y > best->y))
            best = line;
    return best;
}

// The fixture's caption and row rule stand in for ppDBText14 and ppLine2; the check row and the
// report run the run's own handlers.
void bindRunEvents(R213Run &run, ShipmentReport &fixture)
{
    run.ppDBText14 = fixture.caption;
    run.ppLine2 = fixture.rowRule;
    ReportBand &row = fixture.child->detail();
    row.beforePrint = [&run](ReportBand &band) { run.ppDetailBand2BeforePrint(band); };
    row.afterPrint = [&run](ReportBand &band) { run.ppDetailBand2AfterPrint(band); };
    fixture.report.beforeGenerate = [&run] { run.ppRelatorioBeforeGenerate(); };
}

} // namespace

class TestR213BandEvents : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }

    // The rule's two places, in millimetres as the layout draws them.
    void captionRulePositions_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("leftMicrometres");
        QTest::addColumn<int>("widthMicrometres");
        QTest::newRow("new caption: the whole table") << R213Run::newCaptionRule.left << R213Run::newCaptionRule.width
                                                      << 0 << 283030;
        QTest::newRow("repeated caption: from the caption column's border")
            << R213Run::repeatedCaptionRule.left << R213Run::repeatedCaptionRule.width << 58080 << 224780;
    }

    void captionRulePositions()
    {
        QFETCH(double, left);
        QFETCH(double, width);
        QFETCH(int, leftMicrometres);
        QFETCH(int, widthMicrometres);
        R213Run run(nullptr, QStringLiteral("sqlite"));
        QCOMPARE(run.ppRelatorio->unit, ReportUnit::Inch);
        run.ppLine2->setLeft(left);
        run.ppLine2->setWidth(width);
        QCOMPARE(run.ppLine2->geometry().x(), leftMicrometres);
        QCOMPARE(run.ppLine2->geometry().width(), widthMicrometres);
    }

    void repeatedCaptionIsHiddenAndItsRuleLeavesTheCellOpen()
    {
        ShipmentReport fixture({3}, {}, {QStringLiteral("Escala Abate"), QStringLiteral("Escala Abate"), QStringLiteral("Calha de Sangria")});
        R213Run run(nullptr, QStringLiteral("sqlite"));
        bindRunEvents(run, fixture);
        const auto pages = fixture.generateAll();
        const ReportPage &page = *pages.front();

        QCOMPARE(int(page.findText(QStringLiteral("Escala Abate")).size()), 1);
        QCOMPARE(int(page.findText(QStringLiteral("Calha de Sangria")).size()), 1);
        const int margin = fixture.report.pageSetup.marginLeft;
        struct Expected { const char *code; int ruleLeft; int ruleWidth; };
        for (const Expected &e : {Expected{"A-01", 0, 283030}, Expected{"A-02", 58080, 224780}, Expected{"A-03", 0, 283030}}) {
            const DisplayItem *code = textAt(page, QString::fromLatin1(e.code));
            QVERIFY(code);
            const DisplayItem *rule = ruleAbove(page, code->y);
            QVERIFY(rule);
            QCOMPARE(rule->x, margin + e.ruleLeft);
            QCOMPARE(rule->w, e.ruleWidth);
        }
        // The hidden caption of the second row leaves its cell empty; the first's shows at its row.
        QVERIFY(page.findText(QStringLiteral("Escala Abate")).front()->y < textAt(page, QStringLiteral("A-02"))->y);
        QCOMPARE(run.oldTipo, QStringLiteral("Calha de Sangria"));
    }

    void captionRunCrossingAPageBreakShowsNoCaptionOnTheNewPage()
    {
        ShipmentReport fixture({50});
        R213Run run(nullptr, QStringLiteral("sqlite"));
        bindRunEvents(run, fixture);
        const auto pages = fixture.generateAll();
        QCOMPARE(int(pages.size()), 2);
        QCOMPARE(int(pages[0]->findText(QStringLiteral("Escala Abate")).size()), 1);
        QCOMPARE(int(pages[1]->findText(QStringLiteral("Escala Abate")).size()), 0);
    }

    void everyGenerationShowsItsFirstCaption()
    {
        // The preview, printing from it and a PDF each generate afresh: the first row of the next
        // generation equals the last of the one before and still shows its caption.
        ShipmentReport fixture({2});
        R213Run run(nullptr, QStringLiteral("sqlite"));
        bindRunEvents(run, fixture);
        for (int generation = 1; generation <= 2; ++generation) {
            const auto pages = fixture.generateAll();
            QCOMPARE(int(pages.front()->findText(QStringLiteral("Escala Abate")).size()), 1);
        }
    }

    // The footer's texts stay at least a blank apart on every page of a long report (here past
    // page 1,000) and for the widest page text a report can reach ("Página 99999"), which grows
    // leftward from the page's right edge towards the date and time of printing.
    void footerTextsKeepApartWhateverThePageNumber()
    {
        constexpr int pageCount = 1120;
        std::vector<Row> rows;
        for (int i = 1; i <= pageCount; ++i)
            rows.push_back({Variant(qint64(i)), Variant(QStringLiteral("QUALIDADE"))});
        TableDataSet main({{QStringLiteral("AGRUPAMENTO"), FieldType::Integer}, {QStringLiteral("USUARIO")}}, std::move(rows));
        main.open();
        Report report;
        report.pageSetup.orientation = QPageLayout::Landscape;
        DataPipeline *pipeline = report.addPipeline(QStringLiteral("BDE_Relatorio"), &main);
        report.setMainPipeline(pipeline);
        report.addGroup(QStringLiteral("ppGroup1"), QStringLiteral("AGRUPAMENTO"))->newPage = true;
        report.detail().setHeightMm(5);
        R213Run::describePageFooter(report.pageFooter(), pipeline);

        const QString pageWord = report.pageWord + u' ';
        // Where each footer text is inked, left to right; the page text as pageText says it when given.
        const auto inked = [&](const ReportPage &page, const QString &pageText) {
            std::vector<std::pair<double, double>> spans;
            for (const DisplayItem *item : page.itemsOf(DisplayItem::Kind::Text)) {
                if (item->y < page.size.height() / 2)
                    continue; // the footer only
                QString text = page.textOf(*item).toString();
                if (text.startsWith(pageWord) && !pageText.isEmpty())
                    text = pageText;
                const double width = page.fonts->textWidth(item->font, text);
                const double left = (item->flags & Qt::AlignRight) ? item->x + item->w - width
                                    : (item->flags & Qt::AlignHCenter) ? item->x + (item->w - width) / 2
                                                                       : item->x;
                spans.emplace_back(left, left + width);
            }
            std::sort(spans.begin(), spans.end());
            return spans;
        };
        ReportGenerator generator(report);
        int checked = 0;
        while (const auto page = generator.nextPage()) {
            if (page->pageNo < 998)
                continue;
            QCOMPARE(int(page->findText(pageWord + QString::number(page->pageNo)).size()), 1);
            QStringList cases{QString()};
            if (page->pageNo == pageCount)
                cases << pageWord + QStringLiteral("99999");
            for (const QString &pageText : cases) {
                const auto spans = inked(*page, pageText);
                QCOMPARE(int(spans.size()), 6); // software, "Usuário:", the user, "Emissão:", the date, the page
                const DisplayItem *pageItem = page->findText(pageWord + QString::number(page->pageNo)).front();
                const double blank = page->fonts->textWidth(pageItem->font, QStringLiteral(" "));
                for (size_t i = 1; i < spans.size(); ++i)
                    QVERIFY2(spans[i].first - spans[i - 1].second >= blank,
                             qPrintable(QStringLiteral("página %1 (%2): textos %3 e %4 do rodapé se tocam")
                                            .arg(page->pageNo).arg(pageText).arg(i - 1).arg(i)));
            }
            ++checked;
        }
        QCOMPARE(checked, pageCount - 997);
    }
};

QTEST_MAIN(TestR213BandEvents)
#include "tst_r213bandevents.moc"
