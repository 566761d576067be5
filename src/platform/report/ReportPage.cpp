/*
 * Measures, stores and paints page display lists. ReportFontTable interns each font-and-stretch
 * pair as an index and measures text at a fixed 1200 dpi image, so the resulting micrometre widths
 * do not depend on the output device. ReportPage keeps every item's text in one shared buffer,
 * addressed by offset and length. paint replays the items in order onto any QPainter, mapping
 * micrometres through origin and scale. Pages share a font table through shared_ptr, so font
 * indexes mean the same on every page that holds it.
 */
#include "platform/report/ReportPage.h"

#include "platform/report/ReportUnits.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>

namespace {

// Texts are measured at a fixed high resolution, so line breaks do not depend on the device.
constexpr int referenceDpi = 1200;

const QImage &referenceDevice()
{
    // Built once, on the first call, and reused for every metrics object afterwards.
    static const QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 1200 / 0.0254 = 47244.09..., so both axes get 47244 dots per metre.
        const int dotsPerMetre = qRound(referenceDpi / 0.0254);
        i.setDotsPerMeterX(dotsPerMetre);
        i.setDotsPerMeterY(dotsPerMetre);
        return i;
    }();
    return image;
}

bool sameFont(const ReportFont &a, const ReportFont &b)
{
    // Compares every field, with the string comparison last. Stretch is compared separately by
    // indexOf.
    return a.pointSize == b.pointSize && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.color == b.color && a.family == b.family;
}

} // namespace

ReportFontTable::ReportFontTable() = default;
ReportFontTable::~ReportFontTable() = default;

int ReportFontTable::indexOf(const ReportFont &font, double stretch)
{
    // A report uses a handful of fonts: a linear search beats hashing a key per text.
    for (size_t i = 0; i < m_fonts.size(); ++i)
        if (m_stretch[i] == stretch && sameFont(m_fonts[i], font))
            return int(i);
    // The four vectors stay parallel, one entry per index. Metrics and advance tables start empty
    // and are filled the first time they are needed.
    m_fonts.push_back(font);
    m_stretch.push_back(stretch);
    m_metrics.emplace_back();
    m_latin1Advances.emplace_back();
    return int(m_fonts.size()) - 1;
}

QFont ReportFontTable::qfont(int index) const
{
    const ReportFont &f = font(index);
    QFont q(f.family);
    q.setPointSizeF(f.pointSize);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

QFontMetricsF &ReportFontTable::metrics(int index)
{
    auto &metrics = m_metrics.at(size_t(index));
    // Created on the first measurement against the reference image, so every measurement uses 1200
    // dpi whatever the output device.
    if (!metrics)
        metrics = std::make_unique<QFontMetricsF>(qfont(index), &referenceDevice());
    return *metrics;
}

int ReportFontTable::lineHeight(int index)
{
    return qRound(ReportUnits::dotsToMicrometres(metrics(index).height(), referenceDpi));
}

double ReportFontTable::textWidth(int index, const QString &text)
{
    return ReportUnits::dotsToMicrometres(metrics(index).horizontalAdvance(text), referenceDpi);
}

bool ReportFontTable::surelyFits(int index, const QString &text, int width)
{
    // Sum of the characters' own advances, from a table per font: exact but for kerning, which
    // the 3 % left over covers. Texts beyond Latin-1 are measured instead.
    auto &advances = m_latin1Advances.at(size_t(index));
    // The table is built once per font, on the first surelyFits call, with one advance for each
    // code point from 0 to 255.
    if (advances.empty()) {
        advances.resize(256);
        for (ushort u = 0; u < 256; ++u)
            advances[u] = float(ReportUnits::dotsToMicrometres(metrics(index).horizontalAdvance(QChar(u)), referenceDpi));
    }
    double sum = 0;
    for (const QChar c : text) {
        // false here means only "not sure", so the caller must measure the text instead.
        if (c.unicode() >= 256)
            return false;
        sum += advances[c.unicode()];
    }
    // For a width of 10000 µm, the summed advances must not exceed 9700.
    return sum <= width * 0.97;
}

void ReportPage::setText(DisplayItem &item, const QString &text)
{
    // The item records only where its text sits. After "Total" (5 characters), setting "12" gives
    // text = 5 and textLength = 2.
    item.text = int(textBuffer.size());
    item.textLength = int(text.size());
    textBuffer += text;
}

std::vector<const DisplayItem *> ReportPage::itemsOf(DisplayItem::Kind kind) const
{
    std::vector<const DisplayItem *> found;
    for (const DisplayItem &item : items)
        if (item.kind == kind)
            found.push_back(&item);
    return found;
}

std::vector<const DisplayItem *> ReportPage::findText(const QString &text) const
{
    std::vector<const DisplayItem *> found;
    for (const DisplayItem &item : items)
        if (item.kind == DisplayItem::Kind::Text && textOf(item) == text)
            found.push_back(&item);
    return found;
}

QStringList ReportPage::allTexts() const
{
    std::vector<const DisplayItem *> textItems = itemsOf(DisplayItem::Kind::Text);
    // The sort orders by y, then x. Being stable, it keeps drawing order for items at the same
    // position.
    std::stable_sort(textItems.begin(), textItems.end(), [](const DisplayItem *a, const DisplayItem *b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    QStringList result;
    for (const DisplayItem *item : textItems)
        result << textOf(*item).toString();
    return result;
}

size_t ReportPage::memoryBytes() const
{
    // Capacities are counted rather than sizes, because reserved space is held too. Outline marks
    // and the shared font table are not counted.
    size_t bytes = sizeof(ReportPage) + items.capacity() * sizeof(DisplayItem);
    return bytes + size_t(textBuffer.capacity()) * sizeof(QChar);
}

namespace ReportPagePainter {

void paint(QPainter &painter, const ReportPage &page, QPointF origin, double scale)
{
    painter.save();
    // Fonts scaled once per page: a point size that gives the right glyph size at this scale.
    const double fontScale = ReportUnits::dotsToMicrometres(scale, painter.device()->logicalDpiY());
    // Holds one scaled QFont per table index, so a text item's font index selects its font
    // directly.
    std::vector<QFont> fonts;
    if (page.fonts) {
        fonts.reserve(size_t(page.fonts->size()));
        for (int i = 0; i < page.fonts->size(); ++i) {
            QFont f = page.fonts->qfont(i);
            f.setPointSizeF(page.fonts->font(i).pointSize * fontScale);
            fonts.push_back(f);
        }
    }
    const auto map = [&](qint32 x, qint32 y) { return QPointF(origin.x() + x * scale, origin.y() + y * scale); };
    const auto rect = [&](const DisplayItem &i) { return QRectF(map(i.x, i.y), QSizeF(i.w * scale, i.h * scale)); };
    const double pageHeight = page.size.height() * scale;

    // -1 forces setFont on the first text item.
    int currentFont = -1;
    QRgb currentTextColor = 0;
    for (const DisplayItem &item : page.items) {
        switch (item.kind) {
        case DisplayItem::Kind::Text: {
            if (item.font != currentFont) {
                painter.setFont(fonts.at(item.font));
                currentFont = item.font;
            }
            // Lines and rectangles change the pen and reset currentTextColor, so the next text
            // sets its own pen again. The NoPen test also catches a rectangle left without an
            // outline.
            if (item.color != currentTextColor || painter.pen().style() == Qt::NoPen) {
                painter.setPen(QColor::fromRgba(item.color));
                currentTextColor = item.color;
            }
            // The text is viewed in place without copying. This holds because textBuffer does not
            // change while the page is being painted.
            const QString text = QString::fromRawData(page.textBuffer.constData() + item.text, item.textLength);
            // TextDontClip lets the glyphs run past the box, and TextSingleLine keeps the text on
            // one line.
            const int flags = item.flags | Qt::TextDontClip | Qt::TextSingleLine;
            QRectF box = rect(item);
            const double stretch = page.fonts ? page.fonts->stretch(item.font) : 1.0;
            // The common case, drawn without saving and restoring the painter state.
            if (!item.clipped && stretch == 1.0) {
                painter.drawText(box, flags, text);
                break;
            }
            painter.save();
            // Only the sides are cut: a box a little lower than its font's line keeps its accents
            // and descenders. The whole text still goes to the device (a PDF's text layer).
            if (item.clipped)
                painter.setClipRect(QRectF(box.left(), origin.y(), box.width(), pageHeight), Qt::IntersectClip);
            if (stretch != 1.0) {
                // The glyphs are narrowed from the box's left edge. The box width is then divided
                // by stretch so that, once scaled, it covers the same device width: with stretch
                // 0.9, a width of 90 becomes 100 scaled units, which is 90 on the device.
                painter.translate(box.left(), 0);
                painter.scale(stretch, 1);
                box = QRectF(0, box.top(), box.width() / stretch, box.height());
            }
            painter.drawText(box, flags, text);
            painter.restore();
            break;
        }
        case DisplayItem::Kind::Line: {
            // FlatCap ends the line exactly at its two points. A width of 0 gives Qt's cosmetic
            // pen, one pixel wide.
            QPen pen(QColor::fromRgba(item.color), std::max(item.penWidth * scale, 0.0), Qt::SolidLine, Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(map(item.x, item.y), map(item.x + item.w, item.y + item.h));
            currentTextColor = 0;
            break;
        }
        case DisplayItem::Kind::Rect: {
            painter.setPen(item.outlined ? QPen(QColor::fromRgba(item.color), item.penWidth * scale, Qt::SolidLine,
                                                Qt::SquareCap, Qt::MiterJoin)
                                         : QPen(Qt::NoPen));
            painter.setBrush(item.filled ? QBrush(QColor::fromRgba(item.fillColor)) : QBrush(Qt::NoBrush));
            painter.drawRect(rect(item));
            // The brush is reset after the rectangle so its fill does not carry over to later
            // items.
            painter.setBrush(Qt::NoBrush);
            currentTextColor = 0;
            break;
        }
        }
    }
    // The font, pen and brush changes are undone for the caller.
    painter.restore();
}

} // namespace ReportPagePainter
