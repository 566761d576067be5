// Report engine figures (printed, never asserted):
//  1. time to the first page in the viewer, 10-page against 1,000-page report (ratio <= 1.2 wanted);
//  2. PDF output of the 1,000-page report against drawing the same primitives straight with
//     QPdfWriter in the same run (speed ratio >= 0.8 wanted);
//  3. memory of the page cache per page, and peak memory with 1,000 pages cached;
//  4. (only when asked: "large [PAGES]") peak memory of a 20,000-page report paged to its end in the viewer,
//     searched to its end, written as a PDF and as a spreadsheet (<= 150 MB wanted);
//  5. (only when asked: "join [PAGES] [streaming|qpdf]") the join of a report's PDF parts with its bookmarks,
//     streaming and through qpdf (or only one of them): time and memory of each, and memory per page.
// Run: QT_QPA_PLATFORM=offscreen ./bench_report
#include "platform/report/Report.h"
#include "platform/report/ReportFinder.h"
#include "platform/report/ReportGenerator.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPdfJoiner.h"
#include "platform/report/ReportPdfOutline.h"
#include "platform/report/ReportPdfParts.h"
#include "platform/report/ReportUnits.h"
#include "platform/report/ReportViewer.h"
#include "common/Stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <ctime>

namespace {

// Thirty rows at 4.233 mm each come to about 127 mm of check rows per product. CheckRows picks
// each row's type as types[c / 8] from a four-entry table, so this count must stay at 32 or below:
// rows 0–7 take the first type, 8–15 the second, 16–23 the third and 24–29 the fourth.
constexpr int checksPerProduct = 30; // one page per product

// Main rows: one per product.
class ProductRows : public DataSet {
public:
    // Only stores the count; the rows themselves are built when the data set is opened.
    explicit ProductRows(int products) : m_products(products) {}

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override
    {
        // Row values below follow this field order. AGRUPAMENTO is the group key, and each product
        // gets its own value, so each product forms its own group.
        defs = {{QStringLiteral("AGRUPAMENTO"), FieldType::Integer}, {QStringLiteral("DESCRICAO_PRODUTO")},
                {QStringLiteral("PESO_TOTAL"), FieldType::Float}, {QStringLiteral("QUANTIDADE_CAIXA_TOTAL"), FieldType::Integer},
                {QStringLiteral("ESTABELECIMENTO")}, {QStringLiteral("USUARIO")}};
        // Worked example with three products: AGRUPAMENTO 0, 1, 2; PESO_TOTAL 1234.5, 1235.5,
        // 1236.5; QUANTIDADE_CAIXA_TOTAL 900, 901, 902.
        for (int p = 0; p < m_products; ++p)
            rows.push_back({qint64(p), QStringLiteral("CARNE BOVINA RESFRIADA CORTE %1").arg(p), 1234.5 + p,
                            qint64(900 + p), QStringLiteral("FRIGORÍFICO EXEMPLO LTDA"), QStringLiteral("usuario")});
    }

private:
    int m_products;
};

// Check rows of the current product, re-read at each open like the report's query.
class CheckRows : public DataSet {
public:
    // Read by doOpen, so it must be set before each open. The group header's beforePrint sets it
    // from the current main row.
    int product = 0;

protected:
    // Rebuilds all 30 rows on every open, so closing and reopening stands in for re-running a
    // query per product.
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override
    {
        defs = {{QStringLiteral("DESCRICAO_TIPO")}, {QStringLiteral("CODIGO_RASTREABILIDADE")},
                {QStringLiteral("REVISAO_REGISTRO"), FieldType::DateTime}, {QStringLiteral("VOLUMES"), FieldType::Float},
                {QStringLiteral("PESO_LIQUIDO"), FieldType::Float}, {QStringLiteral("HABILITADO"), FieldType::Integer}};
        static const QString types[] = {QStringLiteral("Escala Abate"), QStringLiteral("Calha de Sangria"),
                                        QStringLiteral("Resumo de Abate"), QStringLiteral("Conferência Expedição")};
        // Example for product 7, c = 9: type types[1], code "7.9", VOLUMES 27, PESO_LIQUIDO
        // 123.456 × 9 = 1111.104, HABILITADO 9.
        for (int c = 0; c < checksPerProduct; ++c)
            rows.push_back({types[c / 8], QStringLiteral("%1.%2").arg(product).arg(c), QDateTime(QDate(2024, 3, 5), QTime(8, 0)),
                            double(c * 3), 123.456 * c, qint64(c)});
    }
};

// Owns both data sets and the report built on them. The group header's handler captures this, so
// an instance must stay where it was constructed.
struct BenchReport {
    explicit BenchReport(int products) : main(products)
    {
        // The main rows are opened here. The check rows stay closed until the first group header's
        // beforePrint opens them for its product.
        main.open();
        report.pageSetup.orientation = QPageLayout::Landscape;
        // The returned pipelines are what the data-aware elements below bind to: mp for product
        // fields, cp for check fields.
        DataPipeline *mp = report.addPipeline(QStringLiteral("BDE_Relatorio"), &main);
        DataPipeline *cp = report.addPipeline(QStringLiteral("BDE_Registros"), &checks);

        ReportBand &header = report.pageHeader();
        header.setHeightMm(24.871);
        // Three copies of the establishment line, each 4.5 mm below the last: tops at 3.175, 7.675
        // and 12.175 mm.
        for (int i = 0; i < 3; ++i) {
            auto *t = header.add<ReportDBText>(QStringLiteral("h%1").arg(i), mp, QStringLiteral("ESTABELECIMENTO"));
            t->setGeometryMm(0.508, 3.175 + 4.5 * i, 282.957, 3.969);
            t->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
        }
        auto *title = header.add<ReportLabel>(QStringLiteral("title"), QStringLiteral("RELATÓRIO DE PRÉ-EMBARQUE"));
        title->setGeometryMm(0.508, 18.528, 282.957, 3.969);
        title->alignment = Qt::AlignHCenter | Qt::AlignVCenter;

        // Grouping on AGRUPAMENTO with newPage set starts every product on a fresh page. This is
        // why the pages argument of BenchReport doubles as the product count.
        ReportGroup *group = report.addGroup(QStringLiteral("g"), QStringLiteral("AGRUPAMENTO"));
        group->newPage = true;
        group->reprintOnSubsequentPage = true;
        ReportBand &gh = group->header();
        gh.setHeightMm(29.369);
        // Order matters here. Close first so the next open re-reads, set product while closed,
        // then open so doOpen builds rows for the current main row's AGRUPAMENTO.
        gh.beforePrint = [this](ReportBand &) {
            checks.close();
            checks.product = main.fieldByName(QStringLiteral("AGRUPAMENTO")).asInteger();
            checks.open();
        };
        // Eleven column edges bound ten columns. For example, column 0 spans 0 to 57.515 mm, and
        // column 9 spans 258.603 to 283.254 mm.
        const double columns[] = {0, 57.515, 75.890, 114.883, 148.210, 179.855, 197.340, 216.367, 238.782, 258.603, 283.254};
        for (int c = 0; c < 10; ++c) {
            gh.add<ReportShape>(QStringLiteral("s%1").arg(c))->setGeometryMm(columns[c], 15.754, columns[c + 1] - columns[c], 13.881);
            auto *l = gh.add<ReportLabel>(QStringLiteral("l%1").arg(c), QStringLiteral("Coluna %1").arg(c));
            // Each label is inset 1 mm from both column edges, so its width is the span minus 2.
            l->setGeometryMm(columns[c] + 1, 18.5, columns[c + 1] - columns[c] - 2, 3.969);
            l->alignment = Qt::AlignHCenter;
        }
        auto *desc = gh.add<ReportDBText>(QStringLiteral("desc"), mp, QStringLiteral("DESCRICAO_PRODUTO"));
        desc->setGeometryMm(36.788, 1.255, 231.550, 3.727);
        auto *weight = gh.add<ReportDBText>(QStringLiteral("peso"), mp, QStringLiteral("PESO_TOTAL"), QStringLiteral("#,##0.000"));
        weight->setGeometryMm(87.357, 6.305, 22.490, 3.485);

        ReportBand &detail = report.detail();
        detail.setHeightMm(5.292);
        // One detail band prints per product row. Its subreport walks the check pipeline, printing
        // the row band once per check row.
        auto *sub = detail.add<ReportSubReport>(QStringLiteral("sub"), &report);
        sub->setGeometryMm(0, 0, 284.3, 5.027);
        sub->child().pipeline = cp;
        ReportBand &row = sub->child().detail();
        row.setHeightMm(4.233);
        row.fixedHeight = true;
        for (int c = 0; c < 10; ++c) {
            // Vertical rules sit at the first ten column edges. The eleventh edge has no rule.
            auto *rule = row.add<ReportLine>(QStringLiteral("v%1").arg(c), ReportLine::Position::Left);
            rule->setGeometryMm(columns[c], 0.242, 1.058, 4.233);
            rule->parentHeight = true;
        }
        auto *top = row.add<ReportLine>(QStringLiteral("top"), ReportLine::Position::Bottom);
        top->setGeometryMm(0, 0, 283.03, 0.265);
        // Eight text columns fill the first eight of the ten column slots. HABILITADO and
        // REVISAO_REGISTRO each appear twice, with different formats. The element names t0–t7
        // given from this order are the ones describeSheet refers to.
        const char *fields[] = {"DESCRICAO_TIPO", "REVISAO_REGISTRO", "CODIGO_RASTREABILIDADE", "HABILITADO", "HABILITADO",
                                "REVISAO_REGISTRO", "VOLUMES", "PESO_LIQUIDO"};
        const char *formats[] = {"", "dd/mm/yyyy", "", "", ",0", "dd/mm/yyyy", ",0", "#,##0.000"};
        for (int c = 0; c < 8; ++c) {
            auto *t = row.add<ReportDBText>(QStringLiteral("t%1").arg(c), cp, QString::fromLatin1(fields[c]),
                                            QString::fromLatin1(formats[c]));
            t->setGeometryMm(columns[c] + 1, 0.508, columns[c + 1] - columns[c] - 2, 3.175);
            t->font.pointSize = 8;
            // The description column is left-aligned; every other column is right-aligned.
            t->alignment = c == 0 ? Qt::AlignLeft : Qt::AlignRight;
        }

        ReportBand &footer = report.pageFooter();
        footer.setHeightMm(4.498);
        auto *line = footer.add<ReportLine>(QStringLiteral("f"), ReportLine::Position::Top);
        line->setGeometryMm(0, 0, 284.3, 4.498);
        line->parentWidth = true;
        footer.add<ReportLabel>(QStringLiteral("sw"), QStringLiteral("ORVALUME Software"))->setGeometryMm(0, 0.529, 26.374, 3.260);
        footer.add<ReportDBText>(QStringLiteral("u"), mp, QStringLiteral("USUARIO"))->setGeometryMm(109.423, 0.287, 46.038, 3.175);
        // largeReportMemory searches for "Página N", so its find only counts as a hit if this
        // element's text has that form.
        auto *pageNo = footer.add<ReportSystemVariable>(QStringLiteral("p"), ReportSystemVariable::Variable::PageNumberDesc);
        pageNo->setGeometryMm(271.257, 0.529, 11.113, 3.175);
        pageNo->alignment = Qt::AlignRight;
        footer.add<ReportSystemVariable>(QStringLiteral("d"), ReportSystemVariable::Variable::PrintDateTime,
                                         QStringLiteral("dd/mm/yyyy hh:mm"))
            ->setGeometryMm(244.740, 0.529, 22.225, 3.704);
    }

    // A spreadsheet row per check row.
    void describeSheet()
    {
        using Type = ReportSheetColumn::Type;
        // The sheet's row band is the band holding t0, which is the subreport's check-row band, so
        // each check row yields one spreadsheet row.
        report.sheet.band = report.findElement(QStringLiteral("t0"))->band();
        // Columns refer to elements by name (t0, t1, t2, t6, t7). Renaming those elements in the
        // constructor would break this mapping.
        report.sheet.columns = {{QStringLiteral("Tipo"), QStringLiteral("t0"), -1, Type::Text},
                                {QStringLiteral("Revisão"), QStringLiteral("t1"), -1, Type::Date},
                                {QStringLiteral("Código"), QStringLiteral("t2"), -1, Type::Text},
                                {QStringLiteral("Volumes"), QStringLiteral("t6"), -1, Type::Integer},
                                {QStringLiteral("Peso"), QStringLiteral("t7"), -1, Type::Decimal3}};
    }

    ProductRows main;
    CheckRows checks;
    Report report;
};


// Processor time of the process, ms: steadier than wall time on a shared machine.
double cpuMs()
{
    // This clock counts processor time of every thread in the process, so background generation
    // threads are included.
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// ru_maxrss is the peak for the whole process since it started and is never lowered. Each later
// print therefore includes every earlier phase's peak.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The second field of statm is the resident size in pages; multiplying by 4 counts 4 KiB pages.
// For example, 25600 pages gives 102400 KiB, or 100 MiB. Returns 0 when the file can't be read.
long currentRssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Peak resident memory since the last reset (the kernel's high-water mark), KiB.
long highWaterKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetHighWater()
{
    // Writing "5" to clear_refs resets the kernel's VmHWM to the current resident size. If the
    // file can't be opened, nothing is reset and highWaterKb keeps reporting the older peak.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Time from asking the viewer for the report to page 1 painted.
double firstPageMs(int pages)
{
    // The report is built before the timer starts, so building the data and layout is never part
    // of the figure.
    BenchReport bench(pages);
    ReportViewer viewer;
    viewer.resize(1200, 800);
    viewer.setReport(&bench.report);
    viewer.show();
    // Lets the pending show events run before the clock starts, so mapping the window isn't
    // counted.
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    viewer.generate();
    // A synchronous repaint makes the figure end only once page 1 has actually been painted.
    viewer.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

// The 20,000-page report through every screen and file output, in one process: its peak resident
// memory is the figure.
void largeReportMemory(const QTemporaryDir &dir, int pages)
{
    BenchReport bench(pages);
    // Must come before exportSpreadsheet below, which needs the sheet description.
    bench.describeSheet();
    // Prints the stage's elapsed time, current resident memory and peak so far. Flushing makes
    // each line appear as soon as its stage ends, even in a long run.
    const auto stage = [](const char *what, const QElapsedTimer &timer) {
        std::printf("  %-34s %7.0f ms, resident %6.1f MiB, peak %6.1f MiB\n", what, timer.nsecsElapsed() / 1e6,
                    currentRssKb() / 1024.0, peakRssKb() / 1024.0);
        std::fflush(stdout);
    };
    std::printf("%d-page report (peak resident memory wanted <= 150 MB at 20,000 pages):\n", pages);
    QElapsedTimer timer;
    ReportViewer viewer;
    viewer.resize(1200, 800);
    viewer.setReport(&bench.report);
    viewer.show();
    timer.start();
    viewer.generate();
    viewer.viewport()->repaint();
    stage("first page on screen", timer);
    timer.restart();
    // Paging to the last page makes the viewer generate every page, which is what the memory
    // figure covers.
    viewer.lastPage();
    viewer.viewport()->repaint();
    stage("paged to the last page", timer);
    // The find starts from page 1, so it walks every page before reaching the last one.
    viewer.firstPage();
    ReportFinder finder(&viewer);
    bool done = false;
    QObject::connect(&finder, &ReportFinder::found, [&] { done = true; });
    QObject::connect(&finder, &ReportFinder::notFound, [&] { done = true; });
    // Any of the three outcomes ends the wait below.
    QObject::connect(&finder, &ReportFinder::failed, [&] { done = true; });
    timer.restart();
    finder.find(QStringLiteral("Página %1").arg(pages), true, ReportFinder::Direction::Forward);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The stage is labelled MISSED unless the highlight landed on the last page.
    stage(viewer.highlight().pageNo == pages ? "find to the last page" : "find to the last page (MISSED)", timer);
    timer.restart();
    // Both file outputs run on the same report after the viewer has used it, so the peak printed
    // afterwards covers all five stages.
    ReportOutput::exportPdf(bench.report, dir.filePath(QStringLiteral("large.pdf")));
    stage("PDF of every page", timer);
    timer.restart();
    ReportOutput::exportSpreadsheet(bench.report, dir.filePath(QStringLiteral("large.xlsx")));
    stage("spreadsheet of every check row", timer);
    std::printf("peak resident memory of the %d-page run: %.1f MiB (wanted <= 150 MB at 20,000 pages)\n", pages,
                peakRssKb() / 1024.0);
}

// A report's PDF parts (painted as the PDF output paints them, a bookmark per product) joined by the
// streaming joiner and then through qpdf: each one's time, and its memory above what the process
// held before it (the kernel's high-water mark, reset before each).
void joinFigures(const QTemporaryDir &dir, int pages, const QString &only)
{
    BenchReport bench(pages);
    // Gives the group header a level-0 outline entry whose text is "%1" filled from desc, which
    // yields one root bookmark per product.
    bench.report.findElement(QStringLiteral("desc"))->band()->outline = {0, QStringLiteral("%1"), {QStringLiteral("desc")}};
    ReportOutline outline;
    ReportPdfParts parts(bench.report.pageSetup.pageLayout(), bench.report.title(), ReportPdfParts::defaultThreads());
    {
        // The generator lives only inside this block. Each page is recorded in the outline before
        // it is moved into parts, since the pointer is empty after the move.
        ReportGenerator generator(bench.report);
        while (std::unique_ptr<ReportPage> page = generator.nextPage()) {
            outline.addPage(*page);
            parts.add(std::move(page));
        }
    }
    // finish comes before files() and pages() are read below.
    parts.finish();
    const int count = int(parts.pages().size());
    qint64 partBytes = 0;
    for (const QString &file : parts.files())
        partBytes += QFileInfo(file).size();
    std::printf("%d pages in %lld parts (%.1f MiB), %zu bookmarks\n", count, qlonglong(parts.files().size()),
                partBytes / 1048576.0, outline.roots().size());
    // Each join starts from a removed file. run returns without timing anything if the output
    // can't be opened.
    const auto run = [&](const char *what, const auto &join) {
        const QString file = dir.filePath(QStringLiteral("joined.pdf"));
        QFile::remove(file);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        // The high-water mark is reset before reading the start figure. For example, starting at
        // 200 MiB with a peak of 260 MiB reports 60 MiB above the start, which is divided by the
        // page count for the per-page figure.
        resetHighWater();
        const long before = currentRssKb();
        QElapsedTimer timer;
        timer.start();
        join(out);
        out.close();
        const double ms = timer.nsecsElapsed() / 1e6;
        const long above = highWaterKb() - before;
        std::printf("  %-22s %8.0f ms, memory above the start %7.1f MiB (%.1f KiB a page), resident before %6.1f MiB, "
                    "peak %6.1f MiB, file %.1f MiB\n",
                    what, ms, above / 1024.0, above / double(count), before / 1024.0, highWaterKb() / 1024.0,
                    QFileInfo(file).size() / 1048576.0);
        std::fflush(stdout);
    };
    // With no choice given, the streaming join runs first and qpdf second. The reset keeps the
    // first join's peak out of the second's figure, but anything the first still holds counts in
    // the second's "resident before".
    if (only.isEmpty() || only == QLatin1String("streaming"))
        run("streaming joiner", [&](QFile &out) {
            // A false result only prints a note; the time and memory line is still printed for
            // this join.
            if (!ReportPdfJoiner::write(parts.files(), parts.pages(), outline, 1, out))
                std::printf("  (the joiner did not take the parts)\n");
        });
    if (only.isEmpty() || only == QLatin1String("qpdf"))
        run("through qpdf", [&](QFile &out) { ReportPdfOutline::writeThroughQpdf(parts.files(), parts.pages(), outline, 1, out); });
}

// One display item resolved to device coordinates. Kind decides which fields apply: Text uses
// rect, font, flags and text; Line uses line and penWidth; Rect uses rect, penWidth and fill.
struct Primitive {
    enum Kind { Text, Line, Rect } kind;
    QRectF rect;
    QLineF line;
    // Index into the fonts vector built from the first page's font table.
    int font = 0;
    int flags = 0;
    QString text;
    double penWidth = 0;
    bool fill = false;
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is set only when none was chosen, so a caller's QT_QPA_PLATFORM is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QTemporaryDir dir;
    // Optional argument: one phase only ("first", "memory", "pdf").
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // True when no argument is given or the argument names this phase. An argument that names no
    // phase runs nothing but still prints the final peak-memory line.
    const auto runs = [&](const char *phase) { return only.isEmpty() || only == QLatin1String(phase); };
    if (only == QLatin1String("large")) {
        // A non-numeric count parses as 0 and is raised to 1.
        largeReportMemory(dir, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000);
        return 0;
    }
    if (only == QLatin1String("join")) {
        // The third argument picks streaming or qpdf alone; when it is absent, both run.
        joinFigures(dir, argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        return 0;
    }

    // 1. Time to the first page.
    if (runs("first")) {
    // This run's result is discarded, so first-time costs don't land in the first measured sample.
    firstPageMs(10); // warm-up: fonts, caches
    std::vector<double> small, large;
    // Small and large reports alternate, so drift in the machine's speed falls on both equally.
    for (int i = 0; i < 15; ++i) {
        small.push_back(firstPageMs(10));
        large.push_back(firstPageMs(1000));
    }
    // Medians of 15 alternating runs; the fastest runs show the cost without the machine's noise.
    const double t10 = median(small), t1000 = median(large);
    const double b10 = *std::min_element(small.begin(), small.end()), b1000 = *std::min_element(large.begin(), large.end());
    std::printf("first page in the viewer (median):  10 pages %.2f ms, 1000 pages %.2f ms, ratio %.3f (wanted <= 1.2)\n",
                t10, t1000, t1000 / t10);
    std::printf("first page in the viewer (fastest): 10 pages %.2f ms, 1000 pages %.2f ms, ratio %.3f\n", b10, b1000, b1000 / b10);
    }

    // 3. Memory of the page cache.
    if (runs("memory")) {
        BenchReport bench(1000);
        // Resident memory is read before the cache exists. The growth divided by the page count
        // becomes the per-page resident cost, and it includes anything else allocated meanwhile.
        const long before = currentRssKb();
        ReportPageCache cache(bench.report);
        QElapsedTimer timer;
        timer.start();
        // Only the pageCount call is timed, and its time is printed as the generation time for all
        // pages.
        const int pages = cache.pageCount();
        const double ms = timer.nsecsElapsed() / 1e6;
        const long after = currentRssKb();
        // Counted bytes are divided by 1024 and by the page count. For example, 51,200,000 bytes
        // over 1000 pages is 50 KiB per page.
        std::printf("page cache: %d pages generated in %.0f ms; display lists %.1f KiB per page (counted), "
                    "resident growth %.1f KiB per page; peak resident %.1f MiB\n",
                    pages, ms, cache.memoryBytes() / 1024.0 / pages, (after - before) / double(pages), peakRssKb() / 1024.0);
    }

    // 2. PDF output against QPdfWriter drawing the same primitives. The two alternate in order.
    std::vector<double> reportRuns, directRuns, reportCpu, directCpu;
    // Builds its report outside the clock, times exportPdf in both wall and processor time, and
    // returns the file size for the first round's print.
    const auto timeReport = [&] {
        BenchReport bench(1000);
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        ReportOutput::exportPdf(bench.report, file);
        reportRuns.push_back(timer.nsecsElapsed() / 1e6);
        reportCpu.push_back(cpuMs() - cpu);
        // When R213_REPORT_ARTIFACTS names a directory, the PDF is kept there as bench-report.pdf.
        if (const QByteArray keep = qgetenv("R213_REPORT_ARTIFACTS"); !keep.isEmpty())
            QFile::copy(file, QString::fromLocal8Bit(keep) + QStringLiteral("/bench-report.pdf"));
        return QFileInfo(file).size();
    };
    const auto timeDirect = [&] {
        // The same primitives drawn straight. The pages are generated beforehand; each page's
        // primitives are resolved to device coordinates just before it is drawn, outside the clock.
        BenchReport bench(1000);
        // Every page is generated before any clock runs. The direct figure therefore excludes
        // generation, while the report figure includes it.
        ReportGenerator generator(bench.report);
        std::vector<std::unique_ptr<ReportPage>> pages;
        while (auto page = generator.nextPage())
            pages.push_back(std::move(page));
        // Fonts are built once from the first page's table. Every item's font index is looked up
        // in this vector.
        const std::shared_ptr<ReportFontTable> table = pages.front()->fonts;
        std::vector<QFont> fonts;
        for (int i = 0; i < table->size(); ++i)
            fonts.push_back(table->qfont(i));
        const double scale = ReportUnits::dotsPerMicrometre(1200); // QPdfWriter's default resolution
        std::vector<Primitive> prims;
        // Reuses one vector cleared per page, so only one page's primitives are held at a time.
        const auto resolve = [&](const ReportPage &page) {
            prims.clear();
            for (const DisplayItem &item : page.items) {
                Primitive p{};
                const QRectF box(item.x * scale, item.y * scale, item.w * scale, item.h * scale);
                if (item.kind == DisplayItem::Kind::Text) {
                    p.kind = Primitive::Text;
                    p.rect = box;
                    p.font = item.font;
                    // Text is drawn unclipped and on a single line, whatever flags the item
                    // carries.
                    p.flags = item.flags | Qt::TextDontClip | Qt::TextSingleLine;
                    p.text = page.textOf(item).toString();
                } else if (item.kind == DisplayItem::Kind::Line) {
                    p.kind = Primitive::Line;
                    // A line runs from (x, y) to (x + w, y + h), scaled to device units.
                    p.line = QLineF(item.x * scale, item.y * scale, (item.x + item.w) * scale, (item.y + item.h) * scale);
                    p.penWidth = item.penWidth * scale;
                } else {
                    p.kind = Primitive::Rect;
                    p.rect = box;
                    p.penWidth = item.penWidth * scale;
                    p.fill = item.filled;
                }
                prims.push_back(std::move(p));
            }
        };

        const QString file = dir.filePath(QStringLiteral("direct.pdf"));
        qint64 wallNs = 0;
        double cpu = 0;
        QElapsedTimer timer;
        const auto clockOn = [&] { timer.start(); cpu -= cpuMs(); };
        // The two lambdas accumulate across intervals: cpu drops by the reading at each start and
        // gains the reading at each stop. For example, on at 100 ms and off at 130 ms adds 30 ms.
        // Wall time sums the same intervals.
        const auto clockOff = [&] { wallNs += timer.nsecsElapsed(); cpu += cpuMs(); };
        // The clock starts before the writer exists and stops after its block closes, so writer
        // setup and its finishing work on destruction are counted.
        clockOn();
        {
            QPdfWriter writer(file);
            writer.setPageLayout(bench.report.pageSetup.pageLayout());
            QPainter painter(&writer);
            for (size_t pg = 0; pg < pages.size(); ++pg) {
                // Resolving the page runs with the clock stopped, between clockOff and clockOn.
                clockOff();
                resolve(*pages[pg]);
                clockOn();
                // No newPage before the first page, because the writer already starts on one.
                if (pg > 0)
                    writer.newPage();
                // A careful direct program: state changes only where the state changes.
                int font = -1;
                // Tracks whether the pen is already black for text. Line and rect set their own
                // pen and clear the flag, so the next text sets black again.
                bool textPen = false;
                for (const Primitive &p : prims) {
                    switch (p.kind) {
                    case Primitive::Text:
                        // The font is set only when the index changes from the last text drawn.
                        if (p.font != font)
                            painter.setFont(fonts[size_t(font = p.font)]);
                        if (!textPen)
                            painter.setPen(Qt::black);
                        textPen = true;
                        painter.drawText(p.rect, p.flags, p.text);
                        break;
                    case Primitive::Line:
                        painter.setPen(QPen(Qt::black, p.penWidth, Qt::SolidLine, Qt::FlatCap));
                        textPen = false;
                        painter.drawLine(p.line);
                        break;
                    case Primitive::Rect:
                        painter.setPen(QPen(Qt::black, p.penWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                        textPen = false;
                        painter.setBrush(p.fill ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
                        painter.drawRect(p.rect);
                        // Each rect leaves the brush at none after drawing.
                        painter.setBrush(Qt::NoBrush);
                        break;
                    }
                }
            }
        }
        clockOff();
        directRuns.push_back(wallNs / 1e6);
        directCpu.push_back(cpu);
        return QFileInfo(file).size();
    };
    // Four rounds alternate which side goes first. Run 0 runs the report first, so a is the report
    // file and b the direct file, matching the printed labels.
    for (int run = 0; run < 4 && runs("pdf"); ++run) {
        const qint64 a = run % 2 ? timeDirect() : timeReport();
        const qint64 b = run % 2 ? timeReport() : timeDirect();
        if (run == 0)
            std::printf("PDF: 1000 pages, report file %lld KiB, direct file %lld KiB\n", a / 1024, b / 1024);
    }
    // Empty only when the pdf phase was skipped, which keeps the medians and ratios from running
    // on no samples.
    if (!reportRuns.empty()) {
    const double report = median(reportRuns), direct = median(directRuns);
    std::printf("PDF output of 1000 pages: report %.0f ms (generation included), QPdfWriter direct %.0f ms, "
                "speed ratio %.3f (wanted >= 0.8)\n",
                report, direct, direct / report);
    const double rc = median(reportCpu), dc = median(directCpu);
    std::printf("PDF output of 1000 pages, processor time: report %.0f ms, QPdfWriter direct %.0f ms, speed ratio %.3f\n",
                rc, dc, dc / rc);
    }
    // ru_maxrss covers every phase that ran in this process, not only the last one.
    std::printf("peak resident memory of the run: %.1f MiB\n", peakRssKb() / 1024.0);
    return 0;
}
