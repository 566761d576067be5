/*
 * Builds the outline tree page by page. addPage turns each page's outline marks into owned nodes,
 * and m_open, which holds the latest node at each depth, gives each node its parent. Because
 * m_open carries over between calls, marks from one page can hang under nodes opened on earlier
 * pages, so pages must arrive in order. lines flattens the tree depth first.
 */
#include "platform/report/ReportOutline.h"

#include "platform/report/ReportPage.h"

#include <QStringList>

ReportOutline::ReportOutline() = default;
ReportOutline::~ReportOutline() = default;
ReportOutline::ReportOutline(ReportOutline &&) noexcept = default;
ReportOutline &ReportOutline::operator=(ReportOutline &&) noexcept = default;

std::vector<const ReportOutlineNode *> ReportOutline::addPage(const ReportPage &page)
{
    std::vector<const ReportOutlineNode *> made;
    ++m_pagesAdded;
    for (const ReportOutlineMark &mark : page.outline) {
        // A node closes every deeper one; a level with no open parent hangs under the deepest open node.
        const size_t level = size_t(std::max(0, mark.level));
        if (m_open.size() > level)
            m_open.resize(level);
        auto node = std::make_unique<ReportOutlineNode>();
        node->text = mark.text;
        node->pageNo = page.pageNo;
        node->y = mark.y;
        node->atPageStart = mark.atPageStart;
        // The stored level is the node's real depth in the tree, not the mark's requested level.
        node->level = int(m_open.size());
        node->parent = m_open.empty() ? nullptr : m_open.back();
        // The pointer is taken before the move; the node object itself stays where it is, so raw
        // remains valid in m_open and in the returned list.
        ReportOutlineNode *raw = node.get();
        (node->parent ? node->parent->children : m_roots).push_back(std::move(node));
        m_open.push_back(raw);
        made.push_back(raw);
    }
    return made;
}

QStringList ReportOutline::lines() const
{
    QStringList out;
    const auto walk = [&out](const auto &self, const std::vector<std::unique_ptr<ReportOutlineNode>> &nodes) -> void {
        for (const auto &n : nodes) {
            out << QString(n->level * 2, u' ') + n->text + u'|' + QString::number(n->pageNo);
            self(self, n->children);
        }
    };
    walk(walk, m_roots);
    return out;
}
