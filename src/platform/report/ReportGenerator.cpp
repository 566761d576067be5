/*
 * Generates a report's pages through a resumable state machine and keeps them in a page cache that
 * generates on demand. nextPage() calls runStep() until a page is complete; each step handles one
 * piece of work (the group headers, the detail band, one child row, the footers), and a step that
 * ends the page returns without advancing, so it runs again on the next page. Bands are placed by
 * placeBand or printBandAt, which run the band's events, put the dataset cursors back, measure the
 * band and turn its elements into display items on m_page. ReportPageCache drives one generator
 * under the report's generation lock and stores each new page with its outline nodes. When another
 * generation has moved the datasets, it replaces the generator and drops the pages it already
 * holds.
 */
#include "platform/report/ReportGenerator.h"

#include "platform/Errors.h"
#include "platform/report/Report.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cmath>

namespace {

QStringList splitParagraphs(const QString &text)
{
    // Qt draws a carriage return as nothing: every line ending becomes a line of its own.
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return {text};
    // The alternation tries "\r\n" first, so a CRLF pair counts as one break: "a\r\nb" gives two
    // paragraphs, not "a", "" and "b". A trailing line ending gives a final empty paragraph.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

} // namespace

// m_groups holds one OpenGroup per report group, indexed by level. The font table is shared with
// every page made, so display items refer to fonts by index.
ReportGenerator::ReportGenerator(Report &report)
    : m_report(report), m_groups(report.groups().size()), m_fonts(std::make_shared<ReportFontTable>())
{
}

ReportGenerator::~ReportGenerator() = default;

std::unique_ptr<ReportPage> ReportGenerator::nextPage()
{
    try {
        // One call may run many steps. The oldest completed page is handed out first.
        while (m_completed.empty() && m_step != Step::Done)
            runStep();
    } catch (...) {
        // A failed event or query leaves no half-made state behind: the report ends here.
        m_step = Step::Done;
        m_failed = true;
        // Dropping the partial page and the queued pages makes finished() true, so later calls
        // give nullptr rather than pages built from an interrupted state.
        m_page.reset();
        m_completed.clear();
        throw;
    }
    // Empty here only when the steps reached Done with no page left to hand out.
    if (m_completed.empty())
        return nullptr;
    std::unique_ptr<ReportPage> page = std::move(m_completed.front());
    m_completed.pop_front();
    return page;
}

void ReportGenerator::runStep()
{
    // Each step either changes m_step or m_level, or ends the page and returns so that it runs
    // again on a fresh page.
    switch (m_step) {
    case Step::Start: stepStart(); break;
    case Step::GroupHeaders: stepGroupHeaders(); break;
    case Step::Detail: stepDetail(); break;
    case Step::ChildRows: stepChildRows(); break;
    case Step::DetailEnd: stepDetailEnd(); break;
    case Step::AfterDetail: stepAfterDetail(); break;
    case Step::GroupFooters: stepGroupFooters(); break;
    case Step::EndOfData:
        // m_page is null when the last band already ended a page; then nothing more is added.
        if (m_page)
            endPage();
        m_step = Step::Done;
        break;
    case Step::Done: break;
    }
}

// ---- steps

void ReportGenerator::stepStart()
{
    // Runs before the main pipeline is opened, so the event can still affect the query.
    if (m_report.beforeGenerate)
        m_report.beforeGenerate();
    DataPipeline *main = m_report.mainPipeline();
    if (main)
        main->ensureOpen();
    m_rowCount = main ? main->recordCount() : 0;
    // This page is made directly rather than through ensurePage, so it gets no page header, no
    // footer and no items.
    if (m_rowCount == 0) {
        // No data: one blank page.
        auto page = std::make_unique<ReportPage>();
        page->pageNo = ++m_pageCount;
        page->size = m_report.pageSetup.pageSize();
        page->fonts = m_fonts;
        m_completed.push_back(std::move(page));
        m_step = Step::Done;
        return;
    }
    m_row = 0;
    main->moveTo(0);
    m_level = 0;
    m_step = Step::GroupHeaders;
}

void ReportGenerator::stepGroupHeaders()
{
    const auto &groups = m_report.groups();
    // After the first row m_level starts at m_breakLevel, so only the groups that changed print
    // their headers again.
    if (m_level >= int(groups.size())) {
        m_step = Step::Detail;
        return;
    }
    ReportGroup &group = *groups.at(size_t(m_level));
    // The break happens only when the page already holds body content, so a group that begins at
    // the top of a page leaves no blank page. m_level stays the same, so this step runs again.
    if (group.newPage && m_page && m_pageHasBody) {
        endPage(); // the group starts on the next call, with the next page
        return;
    }
    OpenGroup &state = m_groups.at(size_t(m_level));
    state.open = true;
    // False while the header is placed: if placeBand breaks the page, ensurePage must not reprint
    // this same header on the new page ahead of itself.
    state.headerPrinted = false;
    placeBand(group.header());
    state.headerPrinted = true;
    ++m_level;
}

void ReportGenerator::stepDetail()
{
    ReportBand &detail = m_report.detail();
    // Cleared so that syncCursors in this step does not move the previous row's child pipeline.
    m_subReport = nullptr;
    if (!detail.visible) {
        m_step = Step::AfterDetail;
        return;
    }
    ensurePage();
    syncCursors();
    // The fit check uses the design height, before beforePrint runs and before wrapped text is
    // measured. The measured row may therefore overrun pageLimit.
    if (m_pageHasBody && m_y + detail.height() > pageLimit()) {
        endPage(); // the row starts on the next call, with the next page
        return;
    }
    if (detail.beforePrint) {
        detail.beforePrint(detail);
        syncCursors();
    }
    if (!detail.visible) {
        m_step = Step::AfterDetail;
        return;
    }
    const int height = measureBand(detail);
    markOutline(detail, m_y);
    layoutElements(detail, m_y, height);
    m_pageHasBody = true;
    // m_y is not advanced here: the child rows start inside the detail band, and DetailEnd moves
    // on from whichever ends lower.
    m_detailBottom = m_y + height;
    ReportSubReport *sub = detail.subReport();
    if (sub && sub->visible() && sub->child().pipeline) {
        m_subReport = sub;
        DataPipeline &pipeline = *sub->child().pipeline;
        pipeline.ensureOpen();
        m_childRow = 0;
        pipeline.moveTo(0);
        // For example, a detail at y=300 with the subreport element at offset 40 starts its first
        // child row at 340.
        m_childY = m_y + sub->geometry().y();
        m_step = Step::ChildRows;
    } else {
        m_step = Step::DetailEnd;
    }
}

void ReportGenerator::stepChildRows()
{
    ChildReport &child = m_subReport->child();
    ReportBand &band = child.detail();
    // m_page is null when the previous call ended the page for a child row that did not fit.
    if (!m_page) {
        // The child runs on over a page break: page header and reprinted group headers first.
        ensurePage();
        m_childY = m_y;
        // The detail's bottom moves to the new page's top, so DetailEnd continues below the child
        // rows on this page.
        m_detailBottom = m_y;
    }
    syncCursors();
    DataPipeline &pipeline = *child.pipeline;
    if (m_childRow >= pipeline.recordCount()) {
        m_step = Step::DetailEnd;
        return;
    }
    // A hidden child band skips the row without running its events.
    if (!band.visible) {
        ++m_childRow;
        return;
    }
    // A row that does not fit ends the page, unless the page holds nothing else.
    if (m_childY + band.height() > pageLimit() && m_pageHasBody) {
        endPage();
        return;
    }
    if (band.beforePrint) {
        band.beforePrint(band);
        syncCursors();
    }
    if (band.visible) {
        const int height = measureBand(band);
        markOutline(band, m_childY);
        layoutElements(band, m_childY, height);
        m_childY += height;
        m_pageHasBody = true;
    }
    if (band.afterPrint) {
        band.afterPrint(band);
        syncCursors();
    }
    // The row advances even when the event hid the band.
    ++m_childRow;
}

void ReportGenerator::stepDetailEnd()
{
    ReportBand &detail = m_report.detail();
    // The position continues below whichever ends lower. For example, a detail bottom of 360 and
    // child rows ending at 420 give 420.
    m_y = std::max(m_detailBottom, m_subReport ? m_childY : m_detailBottom);
    m_subReport = nullptr;
    // -1 stops syncCursors from moving the child pipeline while afterPrint and later bands run.
    m_childRow = -1;
    if (detail.afterPrint) {
        detail.afterPrint(detail);
        syncCursors();
    }
    m_step = Step::AfterDetail;
}

void ReportGenerator::stepAfterDetail()
{
    const int nextRow = m_row + 1;
    // The last row gives level 0, so every footer prints. With three groups and a break level of
    // 1, the footers of levels 2 and 1 print, and the headers reprint from level 1.
    m_breakLevel = nextRow >= m_rowCount ? 0 : groupBreakLevel(m_row, nextRow);
    // Footers are printed innermost first, one per step.
    m_level = int(m_report.groups().size()) - 1;
    m_step = Step::GroupFooters;
}

void ReportGenerator::stepGroupFooters()
{
    // m_level >= 0 guards a report without groups, where m_level starts at -1. Resetting the
    // OpenGroup stops ensurePage from reprinting the header of the closed group.
    if (m_level >= m_breakLevel && m_level >= 0) {
        ReportGroup &group = *m_report.groups().at(size_t(m_level));
        placeBand(group.footer());
        m_groups.at(size_t(m_level)) = OpenGroup{};
        --m_level;
        return;
    }
    const int nextRow = m_row + 1;
    if (nextRow >= m_rowCount) {
        m_step = Step::EndOfData;
        return;
    }
    // A group that starts on a page of its own ends this page while the rows are still those
    // printed on it (its footer reads them).
    const auto &groups = m_report.groups();
    // Only the groups from the break level inward are checked, because those are the headers that
    // print next.
    for (size_t level = size_t(m_breakLevel); level < groups.size(); ++level) {
        if (groups[level]->newPage && m_page && m_pageHasBody) {
            endPage();
            break;
        }
    }
    // The row advances only after the footers and the page break, because the footers and their
    // events read the current row.
    m_row = nextRow;
    m_report.mainPipeline()->moveTo(m_row);
    // Outer groups that did not change stay open, and their headers are not printed again.
    m_level = m_breakLevel;
    m_step = Step::GroupHeaders;
}

int ReportGenerator::groupBreakLevel(int row, int nextRow) const
{
    return m_report.groupBreakLevel(row, nextRow);
}

// ---- pages

int ReportGenerator::pageLimit() const
{
    const ReportPageSetup &setup = m_report.pageSetup;
    // For example, a page height of 1100 with a bottom margin of 50 and a visible footer of 80
    // gives 970.
    int limit = setup.pageSize().height() - setup.marginBottom;
    const ReportBand &footer = m_report.pageFooter();
    if (footer.visible)
        limit -= footer.height();
    return limit;
}

void ReportGenerator::ensurePage()
{
    // Does nothing while a page is being filled, so every placement step can call it freely.
    if (m_page)
        return;
    m_page = std::make_unique<ReportPage>();
    m_page->pageNo = ++m_pageCount;
    m_page->size = m_report.pageSetup.pageSize();
    m_page->fonts = m_fonts;
    // The reserves come from the hints that endPage derived from the previous page.
    m_page->items.reserve(m_itemsHint);
    m_page->textBuffer.reserve(m_textHint);
    m_y = m_report.pageSetup.marginTop;
    m_pageHasBody = false;
    m_pageContentStarted = false;
    m_pageStartLevel = -1;
    syncCursors();
    // The page header and the reprinted group headers go through printBandAt: they are no outline
    // nodes, do not count as body content, and need no fit check. Outer groups are reprinted
    // before inner ones.
    m_y += printBandAt(m_report.pageHeader(), m_y);
    const auto &groups = m_report.groups();
    for (size_t level = 0; level < groups.size(); ++level) {
        const OpenGroup &state = m_groups[level];
        if (state.open && state.headerPrinted && groups[level]->reprintOnSubsequentPage)
            m_y += printBandAt(groups[level]->header(), m_y);
    }
    // The events of the reprinted headers may have moved the cursors.
    syncCursors();
}

void ReportGenerator::endPage()
{
    ReportBand &footer = m_report.pageFooter();
    const ReportPageSetup &setup = m_report.pageSetup;
    // The footer is anchored at the page bottom whatever m_y is; an invisible footer takes no room
    // here or in pageLimit.
    printBandAt(footer, setup.pageSize().height() - setup.marginBottom - footer.height());
    // The next page is reserved after this one; the kept page holds no spare room.
    m_itemsHint = std::max<size_t>(64, m_page->items.size() + m_page->items.size() / 8);
    m_textHint = std::max<qsizetype>(256, m_page->textBuffer.size() + m_page->textBuffer.size() / 8);
    m_page->items.shrink_to_fit();
    m_page->textBuffer.squeeze();
    // Moving the page out leaves m_page null, which is what makes ensurePage start the next one.
    m_completed.push_back(std::move(m_page));
    m_pageHasBody = false;
}

void ReportGenerator::placeBand(ReportBand &band)
{
    if (!band.visible)
        return;
    ensurePage();
    syncCursors();
    if (band.beforePrint) {
        band.beforePrint(band);
        syncCursors();
    }
    if (!band.visible)
        return;
    int height = measureBand(band);
    // Unlike stepDetail, the check uses the measured height. On a page with no body a band taller
    // than the room is placed anyway, so it cannot break pages without end.
    if (m_y + height > pageLimit() && m_pageHasBody) {
        endPage();
        ensurePage();
        // Measured again because the events of ensurePage's headers and the cursor resync run in
        // between.
        height = measureBand(band);
    }
    markOutline(band, m_y);
    layoutElements(band, m_y, height);
    m_y += height;
    m_pageHasBody = true;
    if (band.afterPrint) {
        band.afterPrint(band);
        syncCursors();
    }
}

int ReportGenerator::printBandAt(ReportBand &band, int y)
{
    // Does not touch m_pageHasBody and records no outline node, so the page's headers and footer
    // never count as its content.
    if (!band.visible)
        return 0;
    if (band.beforePrint) {
        band.beforePrint(band);
        syncCursors();
    }
    if (!band.visible)
        return 0;
    const int height = measureBand(band);
    layoutElements(band, y, height);
    if (band.afterPrint) {
        band.afterPrint(band);
        syncCursors();
    }
    return height;
}

void ReportGenerator::syncCursors()
{
    // Each call puts the main cursor back on m_row; with no rows there is nothing to move.
    if (DataPipeline *main = m_report.mainPipeline(); main && m_rowCount > 0) {
        main->ensureOpen();
        main->moveTo(m_row);
    }
    // The child's query may have been closed and opened again by an event (a reprinted group
    // header): put it back on the row the child report is at.
    if (m_subReport && m_childRow >= 0 && m_subReport->child().pipeline) {
        DataPipeline &pipeline = *m_subReport->child().pipeline;
        pipeline.ensureOpen();
        // A reopened child query may hold fewer rows; then stepChildRows ends the child on its own
        // row check.
        if (m_childRow < pipeline.recordCount())
            pipeline.moveTo(m_childRow);
    }
}

// ---- layout

void ReportGenerator::markOutline(const ReportBand &band, int y)
{
    if (!band.outline.enabled()) {
        m_pageContentStarted = true; // a band that is no node: nodes below it start inside the page
        return;
    }
    // Only a node's descendants follow it at the page's start: a sibling below starts inside the page.
    if (band.outline.level <= m_pageStartLevel)
        m_pageContentStarted = true;
    const bool atPageStart = !m_pageContentStarted;
    if (atPageStart)
        m_pageStartLevel = band.outline.level;
    m_page->outline.push_back(ReportOutlineMark{band.outline.level, y, m_report.outlineText(band.outline), atPageStart});
}

int ReportGenerator::measureBand(ReportBand &band)
{
    // A fixed band keeps its design height; otherwise the band only grows, never shrinks.
    if (band.fixedHeight)
        return band.height();
    int height = band.height();
    for (const auto &e : band.elements()) {
        if (!e->visible() || e->kind() == ReportElement::Kind::SubReport)
            continue;
        if (e->kind() == ReportElement::Kind::Label || e->kind() == ReportElement::Kind::DBText) {
            const auto &text = static_cast<const ReportTextElement &>(*e);
            // A text that does not wrap never grows the band, even when it holds line breaks.
            if (!text.wordWrap)
                continue;
            const int font = m_fonts->indexOf(text.font);
            const int lines = int(wrapLines(text, font, text.text(), e->geometry().width()).size());
            // For example, an element at y=10 and 20 high, with 3 lines of 14, needs 52, so the
            // band is at least 52 high.
            height = std::max(height, e->geometry().y() + std::max(e->geometry().height(), lines * m_fonts->lineHeight(font)));
        }
    }
    return height;
}

void ReportGenerator::layoutElements(ReportBand &band, int y, int bandHeight)
{
    const int left = m_report.pageSetup.marginLeft;
    for (const auto &e : band.elements()) {
        if (!e->visible())
            continue;
        // Element geometry is relative to the band; it is moved by the left margin and the band's
        // top.
        const QRect box = e->geometry().translated(left, y);
        switch (e->kind()) {
        case ReportElement::Kind::Label:
        case ReportElement::Kind::DBText: {
            const auto &text = static_cast<const ReportTextElement &>(*e);
            layoutText(text, text.text(), box);
            break;
        }
        case ReportElement::Kind::SystemVariable: {
            const auto &variable = static_cast<const ReportSystemVariable &>(*e);
            // The date is read at layout time, so it is the moment each page is generated.
            layoutText(variable, variable.textFor(m_page->pageNo, QDateTime::currentDateTime()), box);
            break;
        }
        case ReportElement::Kind::Line:
            addLine(static_cast<const ReportLine &>(*e), box, bandHeight);
            break;
        case ReportElement::Kind::Shape:
            addShape(static_cast<const ReportShape &>(*e), box, bandHeight);
            break;
        case ReportElement::Kind::SubReport:
            break; // the generator's child-row steps print it
        }
    }
}

QStringList ReportGenerator::wrapLines(const ReportTextElement &element, int fontIndex, const QString &text, int width)
{
    QStringList lines;
    for (const QString &paragraph : splitParagraphs(text)) {
        // A paragraph that fits, or any paragraph of a text that does not wrap, stays whole.
        if (!element.wordWrap || m_fonts->textWidth(fontIndex, paragraph) <= width) {
            lines << paragraph;
            continue;
        }
        // Greedy: as many words as fit; a word wider than the box breaks where it must.
        QString line;
        const QStringList words = paragraph.split(u' ');
        for (int i = 0; i < words.size(); ++i) {
            QString word = words.at(i);
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (m_fonts->textWidth(fontIndex, candidate) <= width) {
                line = candidate;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // Takes the longest prefix that fits, at least one character even when that character
            // alone is too wide. With room for four characters, "abcdef" gives the line "abcd",
            // and "ef" starts the next line.
            while (m_fonts->textWidth(fontIndex, word) > width && word.size() > 1) {
                int fit = 1;
                while (fit < word.size() && m_fonts->textWidth(fontIndex, word.left(fit + 1)) <= width)
                    ++fit;
                lines << word.left(fit);
                word = word.mid(fit);
            }
            // The remainder starts a new line, so the words after it can join it.
            line = word;
        }
        // The last line is pushed even when empty, so an empty paragraph still takes a line's
        // height in measureBand and in layoutText.
        lines << line;
    }
    return lines;
}

void ReportGenerator::layoutText(const ReportTextElement &element, const QString &text, const QRect &box)
{
    ReportPage &page = *m_page;
    const int fontIndex = m_fonts->indexOf(element.font);
    // The background is filled even when the text is empty.
    if (!element.transparent) {
        DisplayItem fill;
        fill.kind = DisplayItem::Kind::Rect;
        fill.filled = true;
        fill.fillColor = element.background.rgba();
        fill.x = box.x(), fill.y = box.y(), fill.w = box.width(), fill.h = box.height();
        page.items.push_back(fill);
    }
    if (text.isEmpty())
        return;
    const Qt::Alignment horizontal = element.alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vertical = element.alignment & Qt::AlignVertical_Mask;
    DisplayItem item;
    item.kind = DisplayItem::Kind::Text;
    item.font = quint16(fontIndex);
    item.color = element.font.color.rgba();
    const bool simple = !element.wordWrap && !text.contains(u'\r') && !text.contains(u'\n');
    if (simple) {
        // With no vertical alignment set, the text is aligned to the top.
        item.flags = quint16(horizontal | (vertical ? vertical : Qt::AlignTop));
        item.x = box.x(), item.y = box.y(), item.w = box.width(), item.h = box.height();
        addTextLine(item, element, text);
        return;
    }
    // Several lines: placed one under the other from the box's vertical alignment; lines below
    // the box run on over whatever follows it.
    const QStringList lines = wrapLines(element, fontIndex, text, box.width());
    const int lineHeight = m_fonts->lineHeight(fontIndex);
    const int block = lineHeight * int(lines.size());
    // For example, a box 60 high with 3 lines of 14 (a block of 42) starts 9 lower when centred
    // and 18 lower when aligned to the bottom. A block taller than the box gives a negative
    // offset.
    int top = box.y();
    if (vertical & Qt::AlignVCenter)
        top += (box.height() - block) / 2;
    else if (vertical & Qt::AlignBottom)
        top += box.height() - block;
    item.flags = quint16(horizontal | Qt::AlignTop);
    for (int i = 0; i < lines.size(); ++i) {
        // Skipped lines keep their slot, because each line's y comes from its index.
        if (lines.at(i).isEmpty())
            continue;
        item.x = box.x(), item.y = top + i * lineHeight, item.w = box.width(), item.h = lineHeight;
        addTextLine(item, element, lines.at(i));
    }
}

void ReportGenerator::addTextLine(DisplayItem item, const ReportTextElement &element, const QString &line)
{
    ReportPage &page = *m_page;
    // Most texts are plainly narrower than their box: no measuring for those. An auto-sized box
    // follows its text.
    const int width = item.w;
    // An auto-sized box is never narrowed or clipped.
    if (!element.autoSize && !m_fonts->surelyFits(item.font, line, width)) {
        const double natural = m_fonts->textWidth(item.font, line);
        if (natural > width) {
            // A caption a little wider than its box (another font's metrics than the layout was
            // drawn with) is narrowed to fit rather than losing the edges of its first and last
            // letters; a data text, or a caption far too long, is cut at the box's sides, on the
            // side its alignment leaves open. No character is ever taken out of the text.
            constexpr double narrowest = 0.9;
            // Floored to thousandths so that the narrowed text is not wider than the box. A width
            // of 95 for a natural width of 100 gives 0.95, and a label gets that narrower font; at
            // 0.89 it would be clipped instead.
            const double stretch = std::floor(width / natural * 1000) / 1000;
            if (element.kind() == ReportElement::Kind::Label && stretch >= narrowest)
                item.font = quint16(m_fonts->indexOf(element.font, stretch));
            else
                item.clipped = true;
        }
    }
    page.setText(item, line);
    page.items.push_back(item);
}

QRect ReportGenerator::stretchedToBand(QRect box, bool parentWidth, bool parentHeight, int bandHeight) const
{
    // The element takes the whole printable width, starting at the left margin.
    if (parentWidth) {
        box.setLeft(m_report.pageSetup.marginLeft);
        box.setWidth(m_report.pageSetup.printableArea().width());
    }
    if (parentHeight)
        box.setHeight(bandHeight);
    return box;
}

void ReportGenerator::addLine(const ReportLine &line, const QRect &elementBox, int bandHeight)
{
    const QRect box = stretchedToBand(elementBox, line.parentWidth, line.parentHeight, bandHeight);
    // The stroke is at least 1 wide, even for a weight that converts to 0.
    const int weight = std::max(1, ReportUnits::points(line.weightPoints));
    DisplayItem item;
    item.kind = DisplayItem::Kind::Line;
    item.color = line.color.rgba();
    item.penWidth = weight;
    // The stroke lies inside the box, along the named edge.
    switch (line.position) {
    case ReportLine::Position::Top:
        // Offset by half the weight so the stroke stays inside the box. For example, a weight of 4
        // on a top edge at 100 is drawn at 102.
        item.x = box.x(), item.y = box.y() + weight / 2, item.w = box.width(), item.h = 0;
        break;
    case ReportLine::Position::Bottom:
        item.x = box.x(), item.y = box.y() + box.height() - weight / 2, item.w = box.width(), item.h = 0;
        break;
    case ReportLine::Position::Left:
        item.x = box.x() + weight / 2, item.y = box.y(), item.w = 0, item.h = box.height();
        break;
    case ReportLine::Position::Right:
        item.x = box.x() + box.width() - weight / 2, item.y = box.y(), item.w = 0, item.h = box.height();
        break;
    }
    m_page->items.push_back(item);
}

void ReportGenerator::addShape(const ReportShape &shape, const QRect &elementBox, int bandHeight)
{
    const QRect box = stretchedToBand(elementBox, shape.parentWidth, shape.parentHeight, bandHeight);
    DisplayItem item;
    item.kind = DisplayItem::Kind::Rect;
    // The outline is drawn only for a positive pen width; the fill does not depend on it.
    item.outlined = shape.penWidthPoints > 0;
    item.filled = shape.filled;
    item.color = shape.penColor.rgba();
    item.fillColor = shape.brushColor.rgba();
    item.penWidth = ReportUnits::points(shape.penWidthPoints);
    item.x = box.x(), item.y = box.y(), item.w = box.width(), item.h = box.height();
    m_page->items.push_back(item);
}

// ---- page cache

ReportPageCache::ReportPageCache(Report &report)
    : m_report(report), m_generator(std::make_unique<ReportGenerator>(report)),
      m_deviceGenerationsSeen(report.deviceGenerations())
{
}

ReportPageCache::~ReportPageCache() = default;

bool ReportPageCache::generateOne()
{
    // A changed count means a device generation moved the datasets and ran the events since this
    // generator last ran.
    if (m_report.deviceGenerations() != m_deviceGenerationsSeen)
        restartPendingPages();
    if (m_generator->finished())
        return false;
    // The lock is held for one page only, so a device generation can start between pages.
    const ReportGenerationLock lock(m_report, ReportGenerationLock::Holder::Screen);
    std::unique_ptr<ReportPage> page;
    try {
        page = m_generator->nextPage();
    } catch (const Error &e) {
        // The text is kept for failure(), and the error still goes to the caller.
        m_failure = e.message();
        throw;
    } catch (const std::exception &e) {
        m_failure = QString::fromUtf8(e.what());
        throw;
    }
    if (!page)
        return false;
    // A page kept from before a restart is generated again and dropped, one per call, so that
    // timed slices also cover catching up with the pages already kept.
    if (page->pageNo <= m_pages.size())
        return true;
    const int pageNo = page->pageNo;
    m_pages.add(std::move(page));
    // Looked up in the store because the page was moved into it.
    const ReportPage &added = *m_pages.page(pageNo);
    const std::vector<const ReportOutlineNode *> nodes = m_outline.addPage(added);
    if (pageAdded)
        pageAdded(added, nodes);
    return true;
}

void ReportPageCache::restartPendingPages()
{
    m_deviceGenerationsSeen = m_report.deviceGenerations();
    // A finished generator has no pages still to come, so there is nothing to restart.
    if (!m_generator->finished())
        m_generator = std::make_unique<ReportGenerator>(m_report);
}

const ReportPage *ReportPageCache::page(int pageNo)
{
    if (pageNo < 1)
        return nullptr;
    // Stops early at the report's end, so the lookup then gives nullptr. An error from generateOne
    // propagates.
    while (m_pages.size() < pageNo && generateOne()) {
    }
    return m_pages.page(pageNo);
}

const ReportPage *ReportPageCache::knownPage(int pageNo) const
{
    return m_pages.page(pageNo);
}

int ReportPageCache::pageCount()
{
    // Runs the whole report; a failure throws from here.
    while (generateOne()) {
    }
    return m_pages.size();
}

void ReportPageCache::generateFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // The budget is in nanoseconds, to match nsecsElapsed.
    const qint64 budget = qint64(milliseconds) * 1000000;
    qint64 slowestPage = 0;
    qint64 before = 0;
    while (generateOne()) {
        const qint64 now = clock.nsecsElapsed();
        slowestPage = std::max(slowestPage, now - before);
        before = now;
        // For example, with a 25 ms budget and pages taking 8 and 6 ms, the check after the second
        // page is 14 + 8 = 22, so generation goes on. After a third page at 21, the check is 21 +
        // 8 = 29, and generation stops. Pages generated again and dropped also count toward the
        // time.
        if (now + slowestPage > budget)
            break; // one more page as slow as the slowest would overrun the time
    }
}

size_t ReportPageCache::memoryBytes() const
{
    // The store reports the memory of the pages it keeps; the generator's page in progress is not
    // counted.
    return sizeof(*this) + m_pages.memoryBytes();
}
