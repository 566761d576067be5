/*
 * Converts an element's geometry between the stored micrometres and the report's unit, and builds
 * the text of data-field and system-variable elements. The unit is looked up through the element's
 * band and that band's report on every call. Field text comes from the pipeline's current row and
 * goes through DisplayFormat, with text values first read as dates or numbers when the field's
 * type says so. System variables get their page number and moment from the caller.
 */
#include "platform/report/ReportElements.h"

#include "platform/Errors.h"
#include "platform/report/DisplayFormat.h"
#include "platform/report/Report.h"

ReportElement::~ReportElement() = default;

// Millimetres go straight to micrometres here, whatever unit the report uses.
void ReportElement::setGeometryMm(double left, double top, double width, double height)
{
    m_geometry = QRect(ReportUnits::mm(left), ReportUnits::mm(top), ReportUnits::mm(width), ReportUnits::mm(height));
}

ReportUnit ReportElement::unit() const
{
    // With no band, or a band without a report, the unit is the inch. A value set before the
    // element joins a report's band is therefore taken as inches.
    return m_band && m_band->report() ? m_band->report()->unit : ReportUnit::Inch;
}

double ReportElement::left() const { return ReportUnits::fromMicrometres(m_geometry.x(), unit()); }
double ReportElement::top() const { return ReportUnits::fromMicrometres(m_geometry.y(), unit()); }
double ReportElement::width() const { return ReportUnits::fromMicrometres(m_geometry.width(), unit()); }
double ReportElement::height() const { return ReportUnits::fromMicrometres(m_geometry.height(), unit()); }

// QRect::moveLeft keeps the width, so this moves the box. setWidth below keeps the left edge and
// moves the right one.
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

namespace {

bool isDateType(FieldType type)
{
    return type == FieldType::Date || type == FieldType::DateTime;
}

bool isNumberType(FieldType type)
{
    switch (type) {
    case FieldType::Shortint:
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint:
    case FieldType::Float:
    case FieldType::BCD:
    case FieldType::FMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

QString ReportDBText::text() const
{
    // An element with no pipeline, or a field the pipeline does not know, shows empty text.
    if (!pipeline)
        return QString();
    const Field *f = pipeline->field(dataField);
    if (!f)
        return QString();
    const Variant v = f->value();
    // A text value of a field declared (by the dataset or the pipeline) as a date or a number
    // still goes through the format.
    if (!displayFormat.isEmpty() && v.type() == Variant::Type::Text) {
        const DataPipeline::FieldDeclaration *declared = pipeline->declaredField(dataField);
        // The pipeline's declaration decides the number case. A date is recognised from either the
        // declaration or the field's own type.
        const FieldType type = declared ? declared->type : f->dataType();
        if (isDateType(type) || isDateType(f->dataType())) {
            // Text that cannot be read as a date-time raises EVariantError and is shown as it
            // stands.
            try {
                return DisplayFormat::format(Variant(v.toDateTime()), displayFormat);
            } catch (const EVariantError &) {
                return v.toString();
            }
        }
        if (isNumberType(type)) {
            bool ok = false;
            const double number = v.toString().trimmed().toDouble(&ok);
            return ok ? DisplayFormat::format(Variant(number), displayFormat) : v.toString();
        }
    }
    // Values that are not text, or any value when no format is set, are formatted by their own
    // type.
    return DisplayFormat::format(v, displayFormat);
}

QString ReportSystemVariable::textFor(int pageNo, const QDateTime &now) const
{
    const Report *report = band() ? band()->report() : nullptr;
    switch (variable) {
    case Variable::PageNumber:
        return QString::number(pageNo);
    case Variable::PageNumberDesc:
        // For example, page 3 with the pageWord "Page" gives "Page 3". An element outside a report
        // uses "Página".
        return (report ? report->pageWord : QStringLiteral("Página")) + u' ' + QString::number(pageNo);
    case Variable::PrintDateTime:
        // An empty displayFormat falls back to a default pattern, one for each variable.
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : displayFormat);
    case Variable::Date:
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : displayFormat);
    case Variable::Time:
        return DisplayFormat::formatDateTime(now, displayFormat.isEmpty() ? QStringLiteral("hh:nn:ss") : displayFormat);
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString ReportSystemVariable::text() const
{
    // Page 0 is used here, so a page-number variable read outside generation shows "0".
    return textFor(0, QDateTime::currentDateTime());
}

// The child report gets the element's name and the root report, and it lives and dies with this
// element.
ReportSubReport::ReportSubReport(QString name, Report *root)
    : ReportElement(Kind::SubReport, name), m_child(std::make_unique<ChildReport>(name, root))
{
}

// Defined here, where ChildReport is a complete type, because unique_ptr's deleter needs the
// complete type.
ReportSubReport::~ReportSubReport() = default;
