/*
 * Holds the behaviour behind the report declaration. Bands own their elements and search them by
 * name, descending into child reports. The page set-up turns the paper size into oriented
 * micrometres. The generation lock lets one generation run at a time and counts device
 * generations. The report looks up pipelines and elements across its bands, builds outline texts
 * from element texts and finds which group breaks between two rows.
 */
#include "platform/report/Report.h"

#include "platform/Errors.h"
#include "platform/report/ReportFileNames.h"

#include <QDir>

// ---- bands and groups

void ReportBand::adopt(std::unique_ptr<ReportElement> element)
{
    // The element's back-pointer is set before the band takes ownership, so the element knows its
    // band from the moment it is stored.
    element->m_band = this;
    m_elements.push_back(std::move(element));
}

ReportElement *ReportBand::findElement(const QString &name) const
{
    for (const auto &e : m_elements) {
        if (e->name() == name)
            return e.get();
        // A child report's detail band is searched right after the element that holds it, so the
        // search reaches nested child reports through the recursive call; the first match in
        // drawing order wins.
        if (e->kind() == ReportElement::Kind::SubReport)
            if (ReportElement *inner = static_cast<ReportSubReport &>(*e).child().detail().findElement(name))
                return inner;
    }
    return nullptr;
}

ReportSubReport *ReportBand::subReport() const
{
    // Only the first child report is returned; later ones in the same band are not reached here.
    for (const auto &e : m_elements)
        if (e->kind() == ReportElement::Kind::SubReport)
            return static_cast<ReportSubReport *>(e.get());
    return nullptr;
}

// Band names derive from the group's name, e.g. group "Cliente" gives "ClienteHeader" and
// "ClienteFooter".
ReportGroup::ReportGroup(QString name, DataPipeline *pipeline, QString breakField, Report *root)
    : m_name(std::move(name)), m_pipeline(pipeline), m_breakField(std::move(breakField)),
      m_header(ReportBand::Kind::GroupHeader, m_name + QStringLiteral("Header"), root),
      m_footer(ReportBand::Kind::GroupFooter, m_name + QStringLiteral("Footer"), root)
{
}

ChildReport::ChildReport(QString name, Report *root)
    : m_name(std::move(name)), m_detail(ReportBand::Kind::Detail, m_name + QStringLiteral("Detail"), root)
{
}

// ---- page set-up

QSize ReportPageSetup::pageSize() const
{
    const QSizeF mm = QPageSize(paper).size(QPageSize::Millimeter);
    const QSize portrait(ReportUnits::mm(mm.width()), ReportUnits::mm(mm.height()));
    // Landscape swaps width and height of the portrait size.
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

QRect ReportPageSetup::printableArea() const
{
    const QSize size = pageSize();
    // With A4 portrait and the default 6350 margins: 210000 − 12700 = 197300 wide and 297000 −
    // 12700 = 284300 high.
    return QRect(marginLeft, marginTop, size.width() - marginLeft - marginRight,
                 size.height() - marginTop - marginBottom);
}

QPageLayout ReportPageSetup::pageLayout() const
{
    // Zero margins, since every position already includes the report's own margins.
    return QPageLayout(QPageSize(paper), orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// ---- one generation at a time

ReportGenerationLock::ReportGenerationLock(Report &report, Holder holder) : m_report(report), m_holder(holder)
{
    // Emitted only when a device takes a free lock, and before it is held, so listeners still see
    // Holder::None.
    if (holder == Holder::Device && report.m_generationHolder == Holder::None)
        emit report.deviceGenerationStarting(); // before holding: whoever gives way may still clean up
    // Any current holder, even one of the same kind, makes this throw; the holder is left
    // unchanged and no destructor runs for the failed lock.
    switch (report.m_generationHolder) {
    case Holder::None:
        break;
    case Holder::Screen:
        throw Error(QStringLiteral("O relatório está sendo gerado para a tela: aguarde o fim e tente de novo."));
    case Holder::Device:
        throw Error(QStringLiteral("O relatório está sendo impresso ou exportado: aguarde o fim e tente de novo."));
    }
    report.m_generationHolder = holder;
}

ReportGenerationLock::~ReportGenerationLock()
{
    m_report.m_generationHolder = Holder::None;
    // Only device generations are counted, so the screen can tell that its later pages come from a
    // fresh run.
    if (m_holder == Holder::Device)
        ++m_report.m_deviceGenerations;
}

// ---- report

Report::Report(QObject *parent)
    : QObject(parent),
      m_pageHeader(ReportBand::Kind::PageHeader, QStringLiteral("HeaderBand"), this),
      m_pageFooter(ReportBand::Kind::PageFooter, QStringLiteral("FooterBand"), this),
      m_detail(ReportBand::Kind::Detail, QStringLiteral("DetailBand"), this)
{
}

Report::~Report() = default;

DataPipeline *Report::addPipeline(const QString &name, DataSet *dataSet)
{
    m_pipelines.push_back(std::make_unique<DataPipeline>(name, dataSet));
    // The first pipeline added becomes the main one unless setMainPipeline picks another.
    if (!m_mainPipeline)
        m_mainPipeline = m_pipelines.back().get();
    return m_pipelines.back().get();
}

DataPipeline *Report::pipeline(const QString &name) const
{
    // Case-insensitive, and the first of duplicate names wins.
    for (const auto &p : m_pipelines)
        if (p->name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

ReportGroup *Report::addGroup(const QString &name, const QString &breakField)
{
    // The group keeps the main pipeline of this moment, which may be null; groupBreakLevel then
    // uses the main pipeline of its own call.
    m_groups.push_back(std::make_unique<ReportGroup>(name, m_mainPipeline, breakField, this));
    return m_groups.back().get();
}

ReportElement *Report::findElement(const QString &name) const
{
    // Searched in this order, groups last; the first band holding the name wins.
    std::vector<const ReportBand *> bands{&m_pageHeader, &m_detail, &m_pageFooter};
    for (const auto &g : m_groups) {
        bands.push_back(&g->header());
        bands.push_back(&g->footer());
    }
    for (const ReportBand *band : bands)
        if (ReportElement *e = band->findElement(name))
            return e;
    return nullptr;
}

QString Report::defaultPrintFile() const
{
    return QDir(ReportFileNames::lastFolder()).filePath(fileBaseName + QStringLiteral(".pdf"));
}

namespace {
// "%1 %2" with the parts in one pass: a part holding "%2" stays as it is.
QString fillPlaceholders(const QString &text, const QStringList &parts)
{
    QString out;
    out.reserve(text.size() + 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only one digit is read: "%12" is part 1 followed by "2". "%0", or a number past the
        // parts, stays literal.
        if (c == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int n = text.at(i + 1).digitValue();
            if (n >= 1 && n <= parts.size()) {
                out += parts.at(n - 1);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool sameBreakValue(const Variant &a, const Variant &b)
{
    // Numbers are compared as doubles, so 3 and 3.0 are the same break value.
    if (a.isNumber() && b.isNumber())
        return a.toDouble() == b.toDouble();
    return a == b;
}
} // namespace

bool Report::hasOutline() const
{
    if (m_pageHeader.outline.enabled() || m_detail.outline.enabled())
        return true;
    for (const auto &g : m_groups)
        if (g->header().outline.enabled() || g->footer().outline.enabled())
            return true;
    // Only the detail band's first child report is checked.
    if (const ReportSubReport *sub = m_detail.subReport())
        return sub->child().detail().outline.enabled();
    return false;
}

QString Report::defaultSpreadsheetFile() const
{
    return QDir(ReportFileNames::lastFolder()).filePath(fileBaseName + QStringLiteral(".xlsx"));
}

QString Report::outlineText(const ReportOutlineEntry &entry) const
{
    QStringList parts;
    for (const QString &name : entry.elements) {
        const ReportElement *element = findElement(name);
        const bool printsText = element && (element->kind() == ReportElement::Kind::Label
                                            || element->kind() == ReportElement::Kind::DBText);
        // Elements that are missing or show no text give an empty part, so later placeholder
        // numbers keep their places; simplified() then collapses the leftover spaces.
        parts << (printsText ? static_cast<const ReportTextElement *>(element)->text().trimmed() : QString());
    }
    return fillPlaceholders(entry.text, parts).simplified();
}

int Report::groupBreakLevel(int row, int nextRow) const
{
    // Outer groups are checked first. With groups [Region, City], rows differing only in City give
    // 1, and identical rows give 2.
    for (size_t level = 0; level < m_groups.size(); ++level) {
        const ReportGroup &g = *m_groups[level];
        DataPipeline *pipeline = g.pipeline() ? g.pipeline() : m_mainPipeline;
        if (!sameBreakValue(pipeline->valueAt(row, g.breakField()), pipeline->valueAt(nextRow, g.breakField())))
            return int(level);
    }
    return int(m_groups.size());
}

