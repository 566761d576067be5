#pragma once
// A generated page as a compact display list: text runs with a resolved font and alignment, lines
// and rectangles, in micrometres on the page, in drawing order. The viewer, the printer and the
// PDF writer paint the same lists, so what is previewed is what is printed.
#include "platform/report/ReportElements.h"

#include <QFont>
#include <QStringList>
#include <memory>
#include <vector>

class QFontMetricsF;
class QPainter;

// The fonts of one generation; display items refer to them by index.
class ReportFontTable {
public:
    ReportFontTable();
    ~ReportFontTable();
    // stretch narrows the glyphs (0.9: nine tenths of their width); adds the font when new.
    int indexOf(const ReportFont &font, double stretch = 1.0);
    const ReportFont &font(int index) const { return m_fonts.at(size_t(index)); }
    double stretch(int index) const { return m_stretch.at(size_t(index)); }
    QFont qfont(int index) const;
    int size() const { return int(m_fonts.size()); }
    // Measurements at the reference resolution, in micrometres.
    int lineHeight(int index);
    double textWidth(int index, const QString &text);
    // True when text is certainly no wider than width (a quick check before measuring).
    bool surelyFits(int index, const QString &text, int width);

private:
    QFontMetricsF &metrics(int index);
    std::vector<ReportFont> m_fonts;
    std::vector<double> m_stretch;
    std::vector<std::unique_ptr<QFontMetricsF>> m_metrics;
    std::vector<std::vector<float>> m_latin1Advances;
};

struct DisplayItem {
    enum class Kind : quint8 { Text, Line, Rect };
    Kind kind = Kind::Text;
    bool filled = false;   // rectangles: painted with fillColor
    bool outlined = false; // rectangles: outlined with color
    bool clipped = false;  // texts: wider than the box, cut at its sides as a printer's clip does
    quint16 font = 0;      // texts: index in the font table
    quint16 flags = 0;     // texts: Qt alignment flags
    qint32 x = 0, y = 0;   // texts and rectangles: the box; lines: from (x,y) to (x+w,y+h)
    qint32 w = 0, h = 0;
    QRgb color = 0xff000000;
    QRgb fillColor = 0xffffffff;
    qint32 penWidth = 0;   // micrometres
    qint32 text = 0;       // texts: offset of the text in ReportPage::textBuffer
    qint32 textLength = 0;

    QRect box() const { return QRect(x, y, w, h); }
};

// A node of the report's outline that starts on a page.
struct ReportOutlineMark {
    int level = 0;
    int y = 0; // micrometres from the page's top
    QString text;
    bool atPageStart = false; // only other nodes' bands are above it in the page's own content
};

struct ReportPage {
    int pageNo = 0;
    QSize size; // micrometres
    std::vector<DisplayItem> items;
    std::vector<ReportOutlineMark> outline; // in the order the bands printed
    QString textBuffer; // every text of the page, one after the other
    std::shared_ptr<ReportFontTable> fonts;

    QStringView textOf(const DisplayItem &item) const { return QStringView(textBuffer).mid(item.text, item.textLength); }
    void setText(DisplayItem &item, const QString &text);
    // Items of the given kind, in drawing order (tests and tools).
    std::vector<const DisplayItem *> itemsOf(DisplayItem::Kind kind) const;
    // The text items whose text equals text.
    std::vector<const DisplayItem *> findText(const QString &text) const;
    // Every text on the page from top to bottom, left to right, one string per item.
    QStringList allTexts() const;
    size_t memoryBytes() const; // approximate footprint of the display list
};

// Paints display lists onto any paint device.
namespace ReportPagePainter {
// origin: device position of the page's top left corner; scale: device pixels per micrometre.
void paint(QPainter &painter, const ReportPage &page, QPointF origin, double scale);
} // namespace ReportPagePainter
