#pragma once
// Text search over generated pages. A hit is a piece of one text run of a page's display list; the
// hits of a page are taken in reading order (top to bottom, left to right). Unless asked to match
// case, accents and case are ignored ("sintese" finds "Síntese").
#include <QRect>
#include <QString>
#include <vector>

struct ReportPage;

struct ReportTextHit {
    int pageNo = 0;
    int index = -1;  // among the page's hits in reading order
    int item = -1;   // the text run in the page's display list
    int start = 0;   // characters into the run's text
    int length = 0;
    bool valid() const { return pageNo > 0 && item >= 0; }
};

class ReportTextMatcher {
public:
    ReportTextMatcher(const QString &text, bool matchCase);
    bool isEmpty() const { return m_needle.isEmpty(); }
    // Every hit on the page, in reading order (index set).
    std::vector<ReportTextHit> hitsOn(const ReportPage &page) const;
    // Lower case without accents, one character for each character of text.
    static QString fold(const QString &text);

private:
    QString m_needle;
    bool m_matchCase;
};

// The box of the hit's characters on its page, in micrometres (the run's box cut to the piece).
QRect hitBox(const ReportPage &page, const ReportTextHit &hit);
