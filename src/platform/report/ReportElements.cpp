#include "platform/report/ReportElements.h"

#include "platform/report/DisplayFormat.h"
#include "platform/report/Report.h"

ReportElement::~ReportElement() = default;

void ReportElement::setGeometryMm(double left, double top, double width, double height)
{
    m_geometry = QRect(ReportUnits::mm(left), ReportUnits::mm(top), ReportUnits::mm(width), ReportUnits::mm(height));
}

ReportUnit ReportElement::unit() const
{
    return m_band && m_band->report() ? m_band->report()->unit : ReportUnit::Inch;
}

double ReportElement::left() const { return ReportUnits::fromMicrometres(m_geometry.x(), unit()); }
double ReportElement::top() const { return ReportUnits::fromMicrometres(m_geometry.y(), unit()); }
double ReportElement::width() const { return ReportUnits::fromMicrometres(m_geometry.width(), unit()); }
double ReportElement::height() const { return ReportUnits::fromMicrometres(m_geometry.height(), unit()); }

void ReportElement::setLeft(double value)
{
    m_geometry.moveLeft(ReportUnits::toMicrometres(value, unit()));
}

void ReportElement::setTop(double value)
{
    m_geometry.moveTop(ReportUnits::toMicrometres(value, unit()));
}

void ReportElement::setWidth(double value)
{
    m_geometry.setWidth(ReportUnits::toMicrometres(value, unit()));
}

void ReportElement::setHeight(double value)
{
    m_geometry.setHeight(ReportUnits::toMicrometres(value, unit()));
}

QString ReportDBText::text() const
{
    if (!pipeline)
        return QString();
    const Field *f = pipeline->field(dataField);
    if (!f)
        return QString();
    const Variant v = f->value();
    // A declared date field holding a date text still formats as a date.
    if (!displayFormat.isEmpty() && v.type() == Variant::Type::Text) {
        const FieldType declared = f->dataType();
        if (declared == FieldType::Date || declared == FieldType::DateTime)
            return DisplayFormat::format(Variant(v.toDateTime()), displayFormat);
    }
    return DisplayFormat::format(v, displayFormat);
}

QString ReportSystemVariable::textFor(int pageNo, const QDateTime &now) const
{
    const Report *report = band() ? band()->report() : nullptr;
    switch (variable) {
    case Variable::PageNumber:
        return QString::number(pageNo);
    case Variable::PageNumberDesc:
        return (report ? report->pageWord : QStringLiteral("Página")) + u' ' + QString::number(pageNo);
    case Variable::PrintDateTime:
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : displayFormat);
    case Variable::Date:
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : displayFormat);
    case Variable::Time:
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("hh:nn:ss") : displayFormat);
    }
    return QString();
}

QString ReportSystemVariable::text() const
{
    return textFor(0, QDateTime::currentDateTime());
}

ReportSubReport::ReportSubReport(QString name, Report *root)
    : ReportElement(Kind::SubReport, name), m_child(std::make_unique<ChildReport>(name, root))
{
}

ReportSubReport::~ReportSubReport() = default;
