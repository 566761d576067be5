/*
 * Finds a needle in the text runs of a generated page and measures where each hit lies. The
 * matcher folds the needle once. hitsOn folds each run the same way, collects matches, sorts them
 * into reading order and numbers them. hitBox measures the run with the page's font table to cut
 * the run's box down to the hit. Folding maps each character to exactly one character, so offsets
 * in folded text are offsets in the original.
 */
#include "platform/report/ReportFind.h"

#include "platform/report/ReportPage.h"

#include <algorithm>
#include <array>

namespace {

// Base letter of each Latin character up to U+024F, lower case: built once.
const std::array<char16_t, 0x250> &foldTable()
{
    // Each character is decomposed and its first unit lowered, so U+00C9 'É' gives 'e'. A
    // character with an empty decomposition keeps itself.
    static const std::array<char16_t, 0x250> table = [] {
        std::array<char16_t, 0x250> t{};
        for (char16_t c = 0; c < t.size(); ++c) {
            QString s = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            t[c] = s.isEmpty() ? c : s.at(0).toLower().unicode();
        }
        return t;
    }();
    return table;
}

} // namespace

ReportTextMatcher::ReportTextMatcher(const QString &text, bool matchCase)
    : m_needle(matchCase ? text : fold(text)), m_matchCase(matchCase)
{
}

QString ReportTextMatcher::fold(const QString &text)
{
    const auto &table = foldTable();
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text)
        *to++ = c.unicode() < table.size() ? QChar(table[c.unicode()]) : c.toLower();
    return out;
}

std::vector<ReportTextHit> ReportTextMatcher::hitsOn(const ReportPage &page) const
{
    std::vector<ReportTextHit> hits;
    if (m_needle.isEmpty())
        return hits;
    // folded is declared outside the loop because haystack views it and must not outlive it.
    QString folded;
    for (size_t i = 0; i < page.items.size(); ++i) {
        const DisplayItem &item = page.items[i];
        // Runs shorter than the needle cannot hold it and are skipped.
        if (item.kind != DisplayItem::Kind::Text || item.textLength < m_needle.size())
            continue;
        const QStringView text = page.textOf(item);
        QStringView haystack = text;
        if (!m_matchCase) {
            folded = fold(text.toString());
            haystack = folded;
        }
        // Each search restarts after the previous hit, so matches never overlap: "aa" in "aaaa"
        // gives hits at 0 and 2.
        for (qsizetype at = haystack.indexOf(m_needle); at >= 0; at = haystack.indexOf(m_needle, at + m_needle.size()))
            hits.push_back(ReportTextHit{page.pageNo, -1, int(i), int(at), int(m_needle.size())});
    }
    // Reading order: by line, then from the left.
    std::stable_sort(hits.begin(), hits.end(), [&page](const ReportTextHit &a, const ReportTextHit &b) {
        const DisplayItem &x = page.items[size_t(a.item)];
        const DisplayItem &y = page.items[size_t(b.item)];
        // Hits in one run share x and y, so they stay ordered by start.
        if (x.y != y.y)
            return x.y < y.y;
        if (x.x != y.x)
            return x.x < y.x;
        return a.start < b.start;
    });
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i].index = int(i);
    return hits;
}

QRect hitBox(const ReportPage &page, const ReportTextHit &hit)
{
    // An invalid hit, an item out of range, or a page without fonts gives an empty rect.
    if (!hit.valid() || size_t(hit.item) >= page.items.size() || !page.fonts)
        return {};
    const DisplayItem &item = page.items[size_t(hit.item)];
    const QString text = page.textOf(item).toString();
    ReportFontTable &fonts = *page.fonts;
    const double whole = fonts.textWidth(item.font, text);
    const double before = fonts.textWidth(item.font, text.left(hit.start));
    const double piece = fonts.textWidth(item.font, text.mid(hit.start, hit.length));
    double left = item.x;
    // The text sits inside its box by its alignment. Centred text 30000 wide in a box 50000 wide
    // starts at x+10000.
    if (item.flags & Qt::AlignRight)
        left = item.x + item.w - whole;
    else if (item.flags & Qt::AlignHCenter)
        left = item.x + (item.w - whole) / 2;
    // An item with no height takes the font's line height.
    const int height = item.h > 0 ? item.h : fonts.lineHeight(item.font);
    // The width is at least 1, so a piece that measures as zero still has a box.
    return QRect(qRound(left + before), item.y, std::max(1, qRound(piece)), height);
}
