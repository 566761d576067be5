#pragma once
// The report's outline as a tree (a product, its orders under it), built from the nodes the pages
// recorded as they were generated; each node goes to the page it starts on. The preview's outline
// panel and the PDF's bookmarks are made from the same tree.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct ReportPage;

struct ReportOutlineNode {
    QString text;
    int pageNo = 0; // the page the node starts on
    int y = 0;      // micrometres from that page's top
    bool atPageStart = false; // nothing but its ancestors' bands above it on that page: the page starts in it
    int level = 0;
    ReportOutlineNode *parent = nullptr;
    std::vector<std::unique_ptr<ReportOutlineNode>> children;
};

class ReportOutline {
public:
    ReportOutline();
    ~ReportOutline();
    ReportOutline(ReportOutline &&) noexcept;
    ReportOutline &operator=(ReportOutline &&) noexcept;

    // Pages come in order, each once; returns the nodes it made, parents before their children.
    std::vector<const ReportOutlineNode *> addPage(const ReportPage &page);
    const std::vector<std::unique_ptr<ReportOutlineNode>> &roots() const { return m_roots; }
    bool isEmpty() const { return m_roots.empty(); }
    int pagesAdded() const { return m_pagesAdded; }
    // Every node, depth first (tests and tools): "text|page" with two blanks per level of indentation.
    QStringList lines() const;

private:
    std::vector<std::unique_ptr<ReportOutlineNode>> m_roots;
    std::vector<ReportOutlineNode *> m_open; // the latest node of each level
    int m_pagesAdded = 0;
};
