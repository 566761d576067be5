// qpdf 11: its own smart pointers are std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include "platform/report/ReportPdfOutline.h"

#include "platform/Errors.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportPdfForm.h"
#include "platform/report/ReportPdfJoiner.h"
#include "platform/report/ReportUnits.h"

#include <QFile>
#include <QIODevice>
#include <QStringList>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>

namespace {

// qpdf's output straight into a Qt device (the new version of the target file).
class DevicePipeline : public Pipeline {
public:
    // The pipeline is given no next stage (nullptr), so qpdf's output ends here, on the device.
    explicit DevicePipeline(QIODevice &device) : Pipeline("R213 PDF", nullptr), m_device(device) {}
    void write(unsigned char const *data, size_t length) override
    {
        // A short write counts as a failure just as -1 does. The EInOutError thrown here leaves
        // QPDFWriter::write and is passed on unchanged by writeThroughQpdf's first catch.
        if (m_device.write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
            throw EInOutError(QStringLiteral("Não foi possível gravar o PDF: %1").arg(m_device.errorString()), 28);
    }
    // Nothing is buffered in this stage, so there is nothing left to push on when qpdf finishes.
    void finish() override {}

private:
    QIODevice &m_device;
};

// Builds the bookmark items as indirect objects of the given document. The page list is taken
// once, when the writer is made, so it must be made after the pages are put in their final order.
class OutlineWriter {
public:
    OutlineWriter(QPDF &pdf, int firstPageNo) : m_pdf(pdf), m_firstPageNo(firstPageNo)
    {
        // A node's PDF page is m_pages[pageNo - firstPageNo]. For example, with firstPageNo 5, a
        // node on report page 7 goes to index 2, the PDF's third page.
        for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages())
            m_pages.push_back(page.getObjectHandle());
    }

    // Links the nodes under parent (First, Last, Prev, Next, Parent); returns the items made.
    int addLevel(QPDFObjectHandle parent, const std::vector<std::unique_ptr<ReportOutlineNode>> &nodes)
    {
        QPDFObjectHandle previous;
        int made = 0;
        for (const auto &node : nodes) {
            const int index = node->pageNo - m_firstPageNo;
            // A skipped node never reaches the recursive addLevel, so its children are dropped
            // with it, even those that fall inside the range.
            if (index < 0 || index >= int(m_pages.size()))
                continue; // outside the printed range
            QPDFObjectHandle item = m_pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            // qpdf's newUnicodeString takes UTF-8 and chooses the string's encoding in the file.
            item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(node->text.toStdString()));
            item.replaceKey("/Parent", parent);
            item.replaceKey("/Dest", destination(index, node->y));
            // An uninitialized previous marks the first item made at this level, which becomes the
            // parent's /First.
            if (previous.isInitialized()) {
                previous.replaceKey("/Next", item);
                item.replaceKey("/Prev", previous);
            } else {
                parent.replaceKey("/First", item);
            }
            // /Last is overwritten for each item, so it ends on the last item actually made.
            parent.replaceKey("/Last", item);
            // Products start closed, their orders one click away.
            if (const int children = addLevel(item, node->children))
                item.replaceKey("/Count", QPDFObjectHandle::newInteger(-children));
            previous = item;
            ++made;
        }
        // Only this level's direct items are counted. The caller uses the count for the parent's
        // /Count.
        return made;
    }

private:
    // The page, at the height the node starts (in points from the bottom).
    QPDFObjectHandle destination(int index, int yMicrometres)
    {
        QPDFObjectHandle page = m_pages.at(size_t(index));
        double top = 0;
        QPDFObjectHandle box = page.getKey("/MediaBox");
        // The fourth MediaBox entry is the page's upper y. When the box is missing or malformed,
        // top stays 0 and every destination clamps to the bottom.
        if (box.isArray() && box.getArrayNItems() == 4 && box.getArrayItem(3).isNumber())
            top = box.getArrayItem(3).getNumericValue();
        // Micrometres down from the top become points up from the bottom. For example, a page 842
        // high, a node at 25,400 µm and 25,400 µm to the inch give 842 − 72 = 770.
        const double y = std::max(0.0, top - yMicrometres * 72.0 / ReportUnits::micrometresPerInch);
        // In /XYZ, the null left and zoom keep the viewer's own, so only the top is set, rounded
        // to two decimals.
        return QPDFObjectHandle::newArray({page, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
                                           QPDFObjectHandle::newReal(y, 2), QPDFObjectHandle::newNull()});
    }

    QPDF &m_pdf;
    int m_firstPageNo;
    std::vector<QPDFObjectHandle> m_pages;
};

} // namespace

namespace ReportPdfOutline {

// With no pages, the qpdf path is taken at once, whatever the page limit.
void write(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable)
{
    // No pages: the first part as it is (one blank page).
    if (pages.empty())
        return writeThroughQpdf(parts, pages, outline, firstPageNo, out, signable);
    // Qt's own parts are joined streaming; parts of another shape go through qpdf, which holds the
    // whole document in memory, so only up to a page count that keeps within the memory budget.
    const ReportPdfJoiner::Result joined = ReportPdfJoiner::write(parts, pages, outline, firstPageNo, out, signable);
    // When the joiner does not join, it has written nothing, so out is still empty for the qpdf
    // path below.
    if (joined)
        return;
    // The limit applies only to this fallback. The streaming joiner has no page limit.
    if (pages.size() > size_t(generalPathPageLimit))
        throw EInOutError(QStringLiteral("Não foi possível gerar o PDF de %1 páginas: as partes não estão no formato que o "
                                         "programa junta direto (%2), e juntar mais de %3 páginas de outro modo passaria do "
                                         "limite de memória. Gere o PDF em intervalos menores de páginas.")
                              .arg(pages.size()).arg(joined.notJoinedWhy).arg(generalPathPageLimit), 5);
    qWarning("r213: o PDF de %d páginas vai pelo caminho geral (qpdf, o documento inteiro na memória): %s",
             int(pages.size()), qUtf8Printable(joined.notJoinedWhy));
    writeThroughQpdf(parts, pages, outline, firstPageNo, out, signable);
}

void writeThroughQpdf(const QStringList &parts, const std::vector<ReportPdfParts::PagePlace> &pages,
                      const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable)
{
    // qpdf reports failures as std::exception. The catches below turn them into EInOutError with
    // code 5 and pass EInOutError through as it is.
    try {
        // The first part is the document; the others lend it their pages (qpdf copies them with
        // their fonts), and they are read from their files until the document is written.
        // The parts are this library's own files: one that qpdf would have to repair (a missing
        // middle, a broken table) is damaged, and an error, never a document with broken pages.
        std::vector<std::unique_ptr<QPDF>> documents;
        for (const QString &part : parts) {
            // Every QPDF stays alive until output.write(). Pages copied from them still read their
            // streams from the source files.
            documents.push_back(std::make_unique<QPDF>());
            QPDF &document = *documents.back();
            document.setSuppressWarnings(true);
            // Warnings are silenced on the console but still collected. With recovery off, a
            // damaged file throws instead of being rebuilt.
            document.setAttemptRecovery(false);
            try {
                document.processFile(QFile::encodeName(part).constData());
                // Walking the page tree here makes a broken tree fail inside this try, where the
                // error names the part.
                QPDFPageDocumentHelper(document).getAllPages();
            } catch (const std::exception &e) {
                throw EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: a parte temporária \"%1\" está "
                                                 "danificada (%2).").arg(part, QString::fromUtf8(e.what())), 5);
            }
            // A non-empty warning list is certain here, so front() has an element.
            if (document.anyWarnings())
                throw EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: a parte temporária \"%1\" está "
                                                 "danificada (%2).")
                                      .arg(part, QString::fromStdString(document.getWarnings().front().what())), 5);
        }
        QPDF &pdf = *documents.front();
        std::vector<std::vector<QPDFPageObjectHelper>> pagesOf;
        for (const auto &document : documents)
            pagesOf.push_back(QPDFPageDocumentHelper(*document).getAllPages());
        bool inOrder = true;
        for (size_t i = 0; i < pages.size(); ++i)
            inOrder = inOrder && pages[i].part == 0 && pages[i].index == int(i);
        // For example, places (0,0), (0,1) with two pages in part 0 are in order and the first
        // part is left untouched. Any page from another part, a change of order, or a count
        // mismatch rebuilds the page list.
        inOrder = inOrder && pages.size() == pagesOf.front().size();
        if (!pages.empty() && !inOrder) {
            QPDFPageDocumentHelper helper(pdf);
            // All of the first part's pages are removed and then appended in report order. Pages
            // of other parts are brought across by addPage as foreign pages.
            for (QPDFPageObjectHelper &page : pagesOf.front())
                helper.removePage(page);
            for (const ReportPdfParts::PagePlace &place : pages)
                helper.addPage(pagesOf.at(size_t(place.part)).at(size_t(place.index)), false);
        }
        // Made after the reordering, so the bookmark destinations point at the final page order.
        OutlineWriter writer(pdf, firstPageNo);
        QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
        const int items = writer.addLevel(root, outline.roots());
        // When no node falls in the printed range, the catalog gets no /Outlines and its /PageMode
        // is left as the part wrote it.
        if (items > 0) {
            root.replaceKey("/Count", QPDFObjectHandle::newInteger(items));
            pdf.getRoot().replaceKey("/Outlines", root);
            // Makes viewers open with the bookmark pane showing.
            pdf.getRoot().replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
        }
        if (signable) {
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            // Each font is parsed from ReportPdfForm's dictionary text into its own indirect
            // object, keyed "/" + font.key.
            for (const ReportPdfForm::Font &font : ReportPdfForm::fonts())
                fonts.replaceKey(std::string("/") + font.key,
                                 pdf.makeIndirectObject(QPDFObjectHandle::parse(ReportPdfForm::fontDictionary(font).toStdString())));
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/Font", fonts);
            QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
            form.replaceKey("/Fields", QPDFObjectHandle::newArray());
            form.replaceKey("/DR", resources);
            // Replaces any /AcroForm already in the catalog with this empty form: no fields, only
            // the default resources.
            pdf.getRoot().replaceKey("/AcroForm", form);
        }
        DevicePipeline pipeline(out);
        QPDFWriter output(pdf);
        output.setOutputPipeline(&pipeline);
        // Without this, qpdf could recompress or decompress the content streams. Preserve copies
        // the bytes as they are.
        output.setStreamDataMode(qpdf_s_preserve); // the pages' streams are copied as Qt compressed them
        output.write();
    } catch (const EInOutError &) {
        // Errors from the pipeline or from a damaged part keep their own message and code.
        throw;
    } catch (const std::exception &e) {
        throw EInOutError(QStringLiteral("Não foi possível incluir os marcadores no PDF: %1").arg(QString::fromUtf8(e.what())), 5);
    }
}

QStringList read(const QString &fileName)
{
    QStringList lines;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Unlike writeThroughQpdf, recovery is left on here, so a damaged file may still be read.
    pdf.processFile(QFile::encodeName(fileName).constData());
    std::map<QPDFObjGen, int> pageNumbers;
    int n = 0;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages())
        pageNumbers[page.getObjectHandle().getObjGen()] = ++n;
    QPDFOutlineDocumentHelper helper(pdf);
    // The generic lambda recurses by receiving itself as self.
    const auto walk = [&](const auto &self, std::vector<QPDFOutlineObjectHelper> items, int level) -> void {
        for (QPDFOutlineObjectHelper &item : items) {
            QPDFObjectHandle page = item.getDestPage();
            // A destination with no page gives 0. A page missing from the map also gives 0,
            // because operator[] inserts a zero.
            const int pageNo = page.isInitialized() && !page.isNull() ? pageNumbers[page.getObjGen()] : 0;
            // Each line is two blanks per level, then "title|page", depth first.
            lines << QString(level * 2, u' ') + QString::fromStdString(item.getTitle()) + u'|' + QString::number(pageNo);
            self(self, item.getKids(), level + 1);
        }
    };
    walk(walk, helper.getTopLevelOutlines(), 0);
    return lines;
}

} // namespace ReportPdfOutline
