/*
 * Keeps a screen generation's pages in memory up to a byte budget and spills the rest to one
 * temporary file. add and page record each access in m_byLastUse, keyed by a running clock, and
 * then call trimToBudget. trimToBudget evicts the least recently used pages, writing each only
 * once through setAside as a compressed, checksummed record, and readBack decodes such a record
 * when that page is asked for again. The slots keep each page's font table, since fonts are not
 * written to the file. Once the file fails, eviction stops for the rest of the store's life.
 */
#include "platform/report/ReportPageStore.h"

#include "platform/Errors.h"
#include "platform/app/DiskFile.h"

#include <QDir>
#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <zlib.h>

// Items are copied byte for byte with memcpy both ways, so they must stay trivially copyable.
static_assert(std::is_trivially_copyable_v<DisplayItem>, "display items are written to the file as they are in memory");

namespace {

Error damaged()
{
    return Error(QStringLiteral("O arquivo temporário das páginas do relatório foi danificado."));
}

// A page as the bytes written to the file: its numbers, its items as they are in memory, its text
// buffer and its outline marks. The file lives only as long as the store, so no versioning.
class PageWriter {
public:
    void putInt(qint32 value) { put(&value, sizeof value); }
    void put(const void *data, size_t size) { m_bytes.append(static_cast<const char *>(data), qsizetype(size)); }
    void putText(const QString &text)
    {
        // A length in QChars comes first, then the raw UTF-16 code units.
        putInt(qint32(text.size()));
        put(text.constData(), size_t(text.size()) * sizeof(QChar));
    }
    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

class PageReader {
public:
    explicit PageReader(const QByteArray &bytes) : m_bytes(bytes) {}
    qint32 getInt()
    {
        qint32 value = 0;
        get(&value, sizeof value);
        return value;
    }
    size_t remaining() const { return size_t(m_bytes.size() - m_at); }
    void get(void *data, size_t size)
    {
        // Running out of bytes is reported as a damaged file rather than a read past the buffer's
        // end.
        if (size > size_t(m_bytes.size() - m_at))
            throw damaged();
        std::memcpy(data, m_bytes.constData() + m_at, size);
        m_at += qsizetype(size);
    }
    QString getText()
    {
        const qint32 length = getInt();
        // The length is checked against the bytes left before allocating: with 10 bytes remaining,
        // at most 5 QChars are allowed.
        if (length < 0 || size_t(length) > remaining() / sizeof(QChar))
            throw damaged();
        QString text(length, Qt::Uninitialized);
        get(text.data(), size_t(length) * sizeof(QChar));
        return text;
    }

private:
    // Only a reference is held, so the bytes must outlive the reader, as readBack's local array
    // does.
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};
} // namespace

ReportPageStore::ReportPageStore(size_t budgetBytes, QString folder)
    : m_budget(budgetBytes), m_folder(folder.isEmpty() ? QDir::tempPath() : std::move(folder))
{
}

ReportPageStore::~ReportPageStore() = default;

namespace {
quint32 checksumOf(const QByteArray &bytes)
{
    // zlib's crc32 with a null buffer returns its starting value, which then seeds the real
    // checksum.
    return quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}
} // namespace

void ReportPageStore::add(std::unique_ptr<ReportPage> page)
{
    Slot slot;
    // The font table is kept in the slot so it can be reattached when the page is read back after
    // eviction.
    slot.fonts = page->fonts;
    m_residentBytes += page->memoryBytes();
    slot.page = std::move(page);
    m_slots.push_back(std::move(slot));
    // The new page counts as the most recent before trimming, so it always falls within the
    // alwaysResident window.
    touch(size() - 1);
    trimToBudget();
}

const ReportPage *ReportPageStore::page(int pageNo) const
{
    if (pageNo < 1 || pageNo > size())
        return nullptr;
    Slot &slot = m_slots[size_t(pageNo - 1)];
    if (!slot.page) {
        // If readBack throws, the slot stays empty and no counters change.
        slot.page = readBack(slot, pageNo);
        m_residentBytes += slot.page->memoryBytes();
        touch(pageNo - 1);
        trimToBudget();
    } else {
        touch(pageNo - 1);
    }
    return slot.page.get();
}

int ReportPageStore::residentCount() const
{
    return int(m_byLastUse.size());
}

size_t ReportPageStore::memoryBytes() const
{
    return sizeof(*this) + m_slots.capacity() * sizeof(Slot) + m_residentBytes;
}

void ReportPageStore::touch(int index) const
{
    Slot &slot = m_slots[size_t(index)];
    // A lastUse of 0 means the slot is not in the set. Otherwise its old key is removed, so each
    // resident page has exactly one entry.
    if (slot.lastUse)
        m_byLastUse.erase({slot.lastUse, index});
    slot.lastUse = ++m_clock;
    m_byLastUse.insert({slot.lastUse, index});
}

void ReportPageStore::trimToBudget() const
{
    // Pages are set aside least recently used first; the latest few stay whatever they cost.
    while (m_residentBytes > m_budget && !m_fileFailed && !m_byLastUse.empty()) {
        const auto [lastUse, index] = *m_byLastUse.begin();
        // The last alwaysResident ticks are protected. With m_clock at 20, a page last used at 13
        // stays (13 + 8 > 20), while one used at 12 may go.
        if (lastUse + alwaysResident > m_clock)
            return;
        Slot &oldest = m_slots[size_t(index)];
        // When setAside fails, trimming stops and memory stays over budget.
        if (!setAside(oldest))
            return;
        m_residentBytes -= oldest.page->memoryBytes();
        oldest.page.reset();
        oldest.lastUse = 0;
        m_byLastUse.erase(m_byLastUse.begin());
    }
}

bool ReportPageStore::setAside(Slot &slot) const
{
    // A page that was read back already has its record in the file, so it can be dropped without
    // writing.
    if (slot.offset >= 0)
        return true; // written before: pages never change
    if (!m_file) {
        // The file is opened only when the first page must be set aside.
        try {
            m_file = DiskFile::temporary(m_folder, QStringLiteral("r213-paginas-"), QString(),
                                         QStringLiteral("páginas do relatório"));
        } catch (const Error &e) {
            // Without the file the pages stay in memory: more memory, nothing lost.
            qWarning("r213: sem arquivo temporário para as páginas (%s); elas ficam na memória", qPrintable(e.message()));
            m_fileFailed = true;
            return false;
        }
    }
    const ReportPage &page = *slot.page;
    PageWriter writer;
    writer.putInt(page.pageNo);
    writer.putInt(page.size.width());
    writer.putInt(page.size.height());
    writer.putInt(qint32(page.items.size()));
    writer.put(page.items.data(), page.items.size() * sizeof(DisplayItem));
    writer.putText(page.textBuffer);
    writer.putInt(qint32(page.outline.size()));
    for (const ReportOutlineMark &mark : page.outline) {
        writer.putInt(mark.level);
        writer.putInt(mark.y);
        writer.putInt(mark.atPageStart ? 1 : 0);
        writer.putText(mark.text);
    }
    // Level 1 favours speed. qCompress also stores the original size, which qUncompress needs.
    const QByteArray packed = qCompress(writer.bytes(), 1);
    // The page leaves memory only once its bytes are on disk: a write or a flush that fails keeps it.
    if (m_file->write(packed) != packed.size() || !m_file->flush()) {
        qWarning("r213: o arquivo temporário das páginas \"%s\" não aceitou mais dados (%s); elas ficam na memória",
                 qPrintable(m_file->fileName()), qPrintable(systemErrorText(m_file->failure())));
        m_fileFailed = true;
        return false;
    }
    // Records are appended back to back: a first record of 3000 bytes sits at offset 0, and the
    // next starts at 3000.
    slot.offset = m_fileSize;
    slot.length = packed.size();
    slot.checksum = checksumOf(packed);
    m_fileSize += packed.size();
    return true;
}

std::unique_ptr<ReportPage> ReportPageStore::readBack(const Slot &slot, int pageNo) const
{
    // A slot that was never written cannot be read back.
    if (!m_file || slot.length <= 0)
        throw damaged();
    QByteArray packed(slot.length, Qt::Uninitialized);
    // The checksum covers the compressed bytes and is checked before anything is decompressed.
    if (!m_file->readAt(slot.offset, packed.data(), slot.length) || checksumOf(packed) != slot.checksum)
        throw damaged();
    const QByteArray bytes = qUncompress(packed);
    // qUncompress returns an empty array for data it cannot decompress.
    if (bytes.isEmpty())
        throw damaged();
    PageReader reader(bytes);
    auto page = std::make_unique<ReportPage>();
    page->pageNo = reader.getInt();
    const int width = reader.getInt();
    page->size = QSize(width, reader.getInt());
    const qint32 items = reader.getInt();
    // Counts are checked against the bytes there before anything is sized from them.
    if (page->pageNo != pageNo || items < 0 || size_t(items) > reader.remaining() / sizeof(DisplayItem))
        throw damaged();
    page->items.resize(size_t(items));
    reader.get(page->items.data(), size_t(items) * sizeof(DisplayItem));
    page->textBuffer = reader.getText();
    const qint32 marks = reader.getInt();
    // Each mark takes at least four qint32 (level, y, flag and text length), so 32 remaining bytes
    // allow at most 2 marks.
    if (marks < 0 || size_t(marks) > reader.remaining() / (4 * sizeof(qint32)))
        throw damaged();
    page->outline.resize(size_t(marks));
    for (ReportOutlineMark &mark : page->outline) {
        mark.level = reader.getInt();
        mark.y = reader.getInt();
        mark.atPageStart = reader.getInt() != 0;
        mark.text = reader.getText();
    }
    // The font table comes from the slot, the same one the page had before it was evicted.
    page->fonts = slot.fonts;
    return page;
}
