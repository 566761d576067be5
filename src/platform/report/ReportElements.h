#pragma once
// The printable elements of a band. They are declared data: geometry in micrometres from the
// band's top left corner, fonts, alignment, content. Band events change them while pages are
// generated; the generator reads them each time it lays a band out. Element order is drawing order.
#include "platform/report/ReportUnits.h"

#include <QColor>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <memory>

class ReportBand;
class DataPipeline;
class ChildReport;
class Report;

struct ReportFont {
    QString family = QStringLiteral("Arial");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
};

class ReportElement {
public:
    enum class Kind { Label, DBText, SystemVariable, Line, Shape, SubReport };

    ReportElement(Kind kind, QString name) : m_kind(kind), m_name(std::move(name)) {}
    virtual ~ReportElement();
    ReportElement(const ReportElement &) = delete;
    ReportElement &operator=(const ReportElement &) = delete;

    Kind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    ReportBand *band() const { return m_band; }

    // Stored geometry, micrometres.
    const QRect &geometry() const { return m_geometry; }
    void setGeometry(const QRect &micrometres) { m_geometry = micrometres; }
    void setGeometryMm(double left, double top, double width, double height);

    // Geometry in the report's unit (the inch unless the report says otherwise).
    double left() const;
    double top() const;
    double width() const;
    double height() const;
    void setLeft(double value);
    void setTop(double value);
    void setWidth(double value);
    void setHeight(double value);

    bool visible() const { return m_visible; }
    void setVisible(bool on) { m_visible = on; }

private:
    friend class ReportBand;
    ReportUnit unit() const;

    Kind m_kind;
    QString m_name;
    ReportBand *m_band = nullptr;
    QRect m_geometry;
    bool m_visible = true;
};

// Elements that print a text: font, alignment, background, sizing and wrapping.
class ReportTextElement : public ReportElement {
public:
    using ReportElement::ReportElement;

    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool transparent = true;
    QColor background = Qt::white;
    // Auto-size: the box follows the text (its stored width is the width at design); a fixed
    // box shows only what fits its width. Labels and system variables size themselves by default.
    bool autoSize = false;
    // Word wrap breaks at blanks, and inside a word that does not fit the width on its own.
    bool wordWrap = false;

    // The text the element shows for the current row (without page-dependent parts).
    virtual QString text() const = 0;
};

class ReportLabel : public ReportTextElement {
public:
    explicit ReportLabel(QString name, QString caption = QString())
        : ReportTextElement(Kind::Label, std::move(name)), m_caption(std::move(caption)) { autoSize = true; }
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString text() const override { return m_caption; }

private:
    QString m_caption;
};

// A field of a pipeline's current row, optionally through a display format
// ("#,##0.000", ",0", "dd/mm/yyyy", "dd/mm/yyyy hh:mm"; the user's locale separators).
class ReportDBText : public ReportTextElement {
public:
    ReportDBText(QString name, DataPipeline *pipeline, QString dataField, QString displayFormat = QString())
        : ReportTextElement(Kind::DBText, std::move(name)), pipeline(pipeline),
          dataField(std::move(dataField)), displayFormat(std::move(displayFormat)) {}
    DataPipeline *pipeline;
    QString dataField;
    QString displayFormat;
    QString text() const override;
};

class ReportSystemVariable : public ReportTextElement {
public:
    enum class Variable {
        PageNumber,      // "3"
        PageNumberDesc,  // the report's word for page, a blank, the number: "Página 3"
        PrintDateTime,   // the moment the band is generated, through displayFormat
        Date,
        Time,
    };
    ReportSystemVariable(QString name, Variable variable, QString displayFormat = QString())
        : ReportTextElement(Kind::SystemVariable, std::move(name)), variable(variable),
          displayFormat(std::move(displayFormat)) { autoSize = true; }
    Variable variable;
    QString displayFormat;
    // Text on the given page at the given moment.
    QString textFor(int pageNo, const QDateTime &now) const;
    QString text() const override;
};

// A rule drawn along one edge of its box; it may follow the band's width or height.
class ReportLine : public ReportElement {
public:
    enum class Position { Top, Bottom, Left, Right };
    ReportLine(QString name, Position position) : ReportElement(Kind::Line, std::move(name)), position(position) {}
    Position position;
    double weightPoints = 0.75;
    QColor color = Qt::black;
    bool parentWidth = false;  // spans the band's printable width from its left edge
    bool parentHeight = false; // takes the band's height from its own top
    bool vertical() const { return position == Position::Left || position == Position::Right; }
};

class ReportShape : public ReportElement {
public:
    explicit ReportShape(QString name) : ReportElement(Kind::Shape, std::move(name)) {}
    QColor penColor = Qt::black;
    QColor brushColor = Qt::white;
    bool filled = true;
    double penWidthPoints = 0.75;
    bool parentWidth = false;
    bool parentHeight = false;
};

// A child report printed inline, inside the band, at the element's top.
class ReportSubReport : public ReportElement {
public:
    ReportSubReport(QString name, Report *root);
    ~ReportSubReport() override;
    ChildReport &child() { return *m_child; }
    const ChildReport &child() const { return *m_child; }

private:
    std::unique_ptr<ChildReport> m_child;
};
