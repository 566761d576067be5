#include "platform/report/ReportPdfJoiner.h"

#include "platform/Errors.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportUnits.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// A part this joiner does not read: the general path takes over.
struct NotJoinable {};

EInOutError unreadable(const QString &fileName, const QString &why)
{
    return EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF (%1): %2").arg(fileName, why), 5);
}

// ---- PDF syntax: just enough to walk the dictionaries of the objects Qt writes

bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) { return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%'; }

struct Token {
    enum class Kind { Integer, Other, Stream, End };
    Kind kind = Kind::End;
    qsizetype begin = 0;
    qsizetype end = 0;
    qint64 value = 0; // integers
};

// Tokens of an object up to its stream's data (never read: it is binary).
class Lexer {
public:
    explicit Lexer(const QByteArray &bytes) : m_bytes(bytes) {}

    Token next()
    {
        const qsizetype n = m_bytes.size();
        const char *d = m_bytes.constData();
        for (;;) {
            while (m_at < n && isWhite(d[m_at]))
                ++m_at;
            if (m_at < n && d[m_at] == '%') { // a comment
                while (m_at < n && d[m_at] != '\n' && d[m_at] != '\r')
                    ++m_at;
                continue;
            }
            break;
        }
        Token t;
        t.begin = m_at;
        if (m_at >= n)
            return t;
        const char c = d[m_at];
        t.kind = Token::Kind::Other;
        if (c == '(') { // a literal string: nested parentheses, backslash escapes
            int depth = 0;
            for (; m_at < n; ++m_at) {
                if (d[m_at] == '\\') {
                    ++m_at;
                } else if (d[m_at] == '(') {
                    ++depth;
                } else if (d[m_at] == ')' && --depth == 0) {
                    ++m_at;
                    break;
                }
            }
        } else if (c == '<' && m_at + 1 < n && d[m_at + 1] == '<') {
            m_at += 2;
        } else if (c == '>' && m_at + 1 < n && d[m_at + 1] == '>') {
            m_at += 2;
        } else if (c == '<') { // a hex string
            while (m_at < n && d[m_at] != '>')
                ++m_at;
            m_at = std::min(n, m_at + 1);
        } else if (c == '/') { // a name
            ++m_at;
            while (m_at < n && !isWhite(d[m_at]) && !isDelimiter(d[m_at]))
                ++m_at;
        } else if (isDelimiter(c)) {
            ++m_at;
        } else {
            bool digits = true;
            const qsizetype start = m_at;
            while (m_at < n && !isWhite(d[m_at]) && !isDelimiter(d[m_at])) {
                digits = digits && d[m_at] >= '0' && d[m_at] <= '9';
                ++m_at;
            }
            if (digits && m_at - start <= 12) {
                t.kind = Token::Kind::Integer;
                t.value = m_bytes.mid(start, m_at - start).toLongLong();
            } else if (m_bytes.mid(start, m_at - start) == "stream") {
                t.kind = Token::Kind::Stream;
            }
        }
        t.end = m_at;
        return t;
    }

    QByteArray text(const Token &t) const { return m_bytes.mid(t.begin, t.end - t.begin); }

private:
    const QByteArray &m_bytes;
    qsizetype m_at = 0;
};

// A dictionary's entries: the key's name (without "/") and its value's tokens as written.
using Entries = std::map<QByteArray, std::vector<QByteArray>>;

// The entries of an object that is one dictionary ("n 0 obj << ... >> endobj"); nested
// dictionaries and arrays are kept as the value's tokens.
std::optional<Entries> dictionaryOf(const QByteArray &object)
{
    Lexer lexer(object);
    std::vector<QByteArray> tokens;
    for (Token t = lexer.next(); t.kind != Token::Kind::End && t.kind != Token::Kind::Stream; t = lexer.next())
        tokens.push_back(lexer.text(t));
    if (tokens.size() < 6 || tokens[2] != "obj" || tokens[3] != "<<" || tokens[tokens.size() - 2] != ">>"
        || tokens.back() != "endobj")
        return std::nullopt;
    Entries entries;
    size_t i = 4;
    const size_t end = tokens.size() - 2;
    while (i < end) {
        if (!tokens[i].startsWith('/'))
            return std::nullopt;
        const QByteArray key = tokens[i].mid(1);
        ++i;
        std::vector<QByteArray> value;
        int depth = 0;
        do {
            if (i >= end)
                return std::nullopt;
            const QByteArray &t = tokens[i++];
            if (t == "[" || t == "<<")
                ++depth;
            else if (t == "]" || t == ">>")
                --depth;
            value.push_back(t);
        } while (depth > 0);
        // "n g R": a reference is one value.
        if (value.size() == 1 && i + 1 < end && tokens[i + 1] == "R") {
            value.push_back(tokens[i++]);
            value.push_back(tokens[i++]);
        }
        entries[key] = std::move(value);
    }
    return entries;
}

// "n 0 R" → n; 0 when the value is no reference.
int referenceIn(const std::vector<QByteArray> &value)
{
    if (value.size() != 3 || value[2] != "R" || value[1] != "0")
        return 0;
    bool ok = false;
    const int n = value[0].toInt(&ok);
    return ok ? n : 0;
}

bool onlyKeys(const Entries &entries, std::initializer_list<const char *> allowed)
{
    return std::all_of(entries.begin(), entries.end(), [&](const auto &entry) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const char *key) { return entry.first == key; });
    });
}

// ---- the parts

struct Part {
    QString fileName;
    std::unique_ptr<QFile> file;
    std::vector<qint64> offsets; // by object number; -1: a free entry
    qint64 xrefOffset = 0;
    int info = 0;
    int catalog = 0;
    int pageTree = 0;
    std::vector<int> kids;       // the page objects, in the part's order
    QByteArray procSet;          // the page tree's /ProcSet as written
    std::vector<int> newNumber;  // by object number: its number in the joined document
    std::vector<qint64> length;  // by object number: its bytes in the file
    enum : char { notAPage, pageLeftOut, pageUsed };
    std::vector<char> pageUse;   // by object number

    // The catalog and the page tree are replaced; a later part's document information goes; a
    // page left out goes.
    bool dropped(int n, bool firstPart) const
    {
        return n == catalog || n == pageTree || (!firstPart && n == info) || pageUse[size_t(n)] == pageLeftOut;
    }

    QByteArray readObject(int number)
    {
        if (!file->seek(offsets[size_t(number)]))
            throw unreadable(fileName, file->errorString());
        const QByteArray bytes = file->read(length[size_t(number)]);
        if (bytes.size() != length[size_t(number)])
            throw unreadable(fileName, file->errorString());
        return bytes;
    }
};

// Reads a part's cross-reference table, trailer, catalog and page tree; NotJoinable when any of
// them is not as Qt writes it.
Part openPart(const QString &fileName)
{
    Part part;
    part.fileName = fileName;
    part.file = std::make_unique<QFile>(fileName);
    if (!part.file->open(QIODevice::ReadOnly))
        throw unreadable(fileName, part.file->errorString());
    const qint64 size = part.file->size();
    const qint64 tailStart = std::max<qint64>(0, size - 256);
    part.file->seek(tailStart);
    const QByteArray tail = part.file->read(size - tailStart);
    const qsizetype startxref = tail.lastIndexOf("startxref");
    if (startxref < 0)
        throw NotJoinable();
    bool ok = false;
    part.xrefOffset = tail.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || part.xrefOffset <= 0 || part.xrefOffset >= size)
        throw NotJoinable();

    // "xref", one subsection from 0, 20-byte entries, "trailer << ... >>".
    part.file->seek(part.xrefOffset);
    const QByteArray table = part.file->read(size - part.xrefOffset);
    if (!table.startsWith("xref"))
        throw NotJoinable();
    qsizetype at = 4;
    while (at < table.size() && isWhite(table[at]))
        ++at;
    const qsizetype lineEnd = table.indexOf('\n', at);
    const QList<QByteArray> header = table.mid(at, lineEnd - at).simplified().split(' ');
    if (lineEnd < 0 || header.size() != 2 || header[0] != "0")
        throw NotJoinable();
    const int count = header[1].toInt(&ok);
    if (!ok || count < 2 || lineEnd + 1 + qsizetype(count) * 20 > table.size())
        throw NotJoinable();
    part.offsets.assign(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = table.mid(lineEnd + 1 + qsizetype(i) * 20, 20);
        if (entry.size() != 20 || (entry[17] != 'n' && entry[17] != 'f'))
            throw NotJoinable();
        if (entry[17] == 'n' && i > 0) {
            if (entry.mid(11, 5) != "00000")
                throw NotJoinable(); // a generation other than 0: an edited file
            part.offsets[size_t(i)] = entry.left(10).toLongLong(&ok);
            if (!ok || part.offsets[size_t(i)] <= 0 || part.offsets[size_t(i)] >= part.xrefOffset)
                throw NotJoinable();
        }
    }
    const QByteArray trailer = table.mid(lineEnd + 1 + qsizetype(count) * 20);
    if (!trailer.trimmed().startsWith("trailer"))
        throw NotJoinable();
    const std::optional<Entries> trailerEntries = dictionaryOf("0 0 obj " + trailer.mid(trailer.indexOf("<<"), trailer.indexOf("startxref") - trailer.indexOf("<<")) + " endobj");
    if (!trailerEntries || !onlyKeys(*trailerEntries, {"Size", "Info", "Root"}))
        throw NotJoinable(); // an update (Prev), an encryption or an object stream: not Qt's own file
    part.catalog = referenceIn(trailerEntries->at("Root"));
    part.info = trailerEntries->count("Info") ? referenceIn(trailerEntries->at("Info")) : 0;
    const auto inUse = [&](int n) { return n > 0 && n < count && part.offsets[size_t(n)] > 0; };
    if (!inUse(part.catalog) || (part.info != 0 && !inUse(part.info)))
        throw NotJoinable();

    // Each object runs up to the next one in the file (the last one up to the table).
    std::vector<std::pair<qint64, int>> byOffset;
    for (int n = 1; n < count; ++n)
        if (inUse(n))
            byOffset.emplace_back(part.offsets[size_t(n)], n);
    std::sort(byOffset.begin(), byOffset.end());
    part.length.assign(size_t(count), 0);
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const qint64 end = i + 1 < byOffset.size() ? byOffset[i + 1].first : part.xrefOffset;
        part.length[size_t(byOffset[i].second)] = end - byOffset[i].first;
    }

    const std::optional<Entries> catalog = dictionaryOf(part.readObject(part.catalog));
    if (!catalog || !onlyKeys(*catalog, {"Type", "Pages"}) || !catalog->count("Pages"))
        throw NotJoinable();
    part.pageTree = referenceIn(catalog->at("Pages"));
    if (!inUse(part.pageTree))
        throw NotJoinable();
    const std::optional<Entries> tree = dictionaryOf(part.readObject(part.pageTree));
    if (!tree || !onlyKeys(*tree, {"Type", "Kids", "Count", "ProcSet"}) || !tree->count("Kids"))
        throw NotJoinable();
    const std::vector<QByteArray> &kids = tree->at("Kids");
    if (kids.size() < 2 || (kids.size() - 2) % 3 != 0)
        throw NotJoinable();
    for (size_t i = 1; i + 3 <= kids.size() - 1; i += 3) {
        const int kid = referenceIn({kids[i], kids[i + 1], kids[i + 2]});
        if (!inUse(kid))
            throw NotJoinable();
        part.kids.push_back(kid);
    }
    part.pageUse.assign(size_t(count), Part::notAPage);
    for (int kid : part.kids)
        part.pageUse[size_t(kid)] = Part::pageLeftOut; // until the document's page list takes it
    if (tree->count("ProcSet"))
        part.procSet = tree->at("ProcSet").empty() ? QByteArray() : QByteArrayList(tree->at("ProcSet").begin(), tree->at("ProcSet").end()).join(' ');
    return part;
}

// ---- the joined document

class Output {
public:
    explicit Output(QIODevice &device) : m_device(device) {}
    void write(const QByteArray &bytes)
    {
        if (m_device.write(bytes) != bytes.size())
            throw EInOutError(QStringLiteral("Não foi possível gravar o PDF: %1").arg(m_device.errorString()), 28);
        m_at += bytes.size();
    }
    // Starts object number n here.
    void beginObject(int n)
    {
        if (m_offsets.size() <= size_t(n))
            m_offsets.resize(size_t(n) + 1, -1);
        m_offsets[size_t(n)] = m_at;
    }
    void writeObject(int n, const QByteArray &body)
    {
        beginObject(n);
        write(QByteArray::number(n) + " 0 obj\n" + body + "\nendobj\n");
    }
    void finish(int info, int catalog)
    {
        const qint64 xref = m_at;
        QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(m_offsets.size())) + "\n0000000000 65535 f \n";
        for (size_t n = 1; n < m_offsets.size(); ++n) {
            if (m_offsets[n] < 0)
                throw EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: o objeto %1 faltou.").arg(n), 5);
            table += QByteArray::number(m_offsets[n]).rightJustified(10, '0') + " 00000 n \n";
            if (table.size() > (1 << 16)) {
                write(table);
                table.clear();
            }
        }
        table += "trailer\n<<\n/Size " + QByteArray::number(qsizetype(m_offsets.size()));
        if (info > 0)
            table += "\n/Info " + QByteArray::number(info) + " 0 R";
        table += "\n/Root " + QByteArray::number(catalog) + " 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        write(table);
    }

private:
    QIODevice &m_device;
    qint64 m_at = 0;
    std::vector<qint64> m_offsets;
};

// The object with its own number and its references renumbered; the stream's data, if any, as it was.
QByteArray renumbered(const QByteArray &object, const Part &part)
{
    QByteArray result;
    result.reserve(object.size() + 16);
    Lexer lexer(object);
    Token previous[2];
    qsizetype copied = 0;
    for (Token t = lexer.next(); t.kind != Token::Kind::End && t.kind != Token::Kind::Stream; t = lexer.next()) {
        const bool numberedHere = (object.mid(t.begin, t.end - t.begin) == "R" || object.mid(t.begin, t.end - t.begin) == "obj")
                                  && previous[0].kind == Token::Kind::Integer && previous[1].kind == Token::Kind::Integer
                                  && previous[1].value == 0;
        if (numberedHere) {
            const qint64 old = previous[0].value;
            if (old <= 0 || old >= qint64(part.newNumber.size()) || part.newNumber[size_t(old)] <= 0)
                throw unreadable(part.fileName, QStringLiteral("referência ao objeto %1, que não existe").arg(old));
            result += object.mid(copied, previous[0].begin - copied);
            result += QByteArray::number(part.newNumber[size_t(old)]);
            copied = previous[0].end;
        }
        previous[0] = previous[1];
        previous[1] = t;
    }
    result += object.mid(copied);
    return result;
}

// The page's top, in points from its bottom (its MediaBox's upper edge).
double pageTop(const QByteArray &pageObject)
{
    const std::optional<Entries> page = dictionaryOf(pageObject);
    if (!page || !page->count("MediaBox"))
        return 0;
    const std::vector<QByteArray> &box = page->at("MediaBox");
    return box.size() == 6 ? box[4].toDouble() : 0;
}

QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

// The outline's items with their numbers and links, depth first.
class OutlineItems {
public:
    struct Item {
        const ReportOutlineNode *node = nullptr;
        int number = 0, parent = 0, prev = 0, next = 0, first = 0, last = 0, children = 0, pageIndex = 0;
    };

    OutlineItems(const ReportOutline &outline, int rootNumber, int firstPageNo, int pageCount)
        : m_firstPageNo(firstPageNo), m_pageCount(pageCount), m_rootNumber(rootNumber), m_next(rootNumber + 1)
    {
        m_topLevel = collect(outline.roots(), noParent);
    }
    const std::vector<Item> &items() const { return m_items; }
    int topLevel() const { return m_topLevel; }
    int first() const { return m_first; }
    int last() const { return m_last; }

private:
    static constexpr size_t noParent = size_t(-1);

    // Items of the nodes under the parent item that fall in the printed pages; returns how many.
    int collect(const std::vector<std::unique_ptr<ReportOutlineNode>> &nodes, size_t parent)
    {
        int made = 0;
        size_t previous = noParent;
        for (const auto &node : nodes) {
            const int index = node->pageNo - m_firstPageNo;
            if (index < 0 || index >= m_pageCount)
                continue; // outside the printed range
            const size_t at = m_items.size();
            const int parentNumber = parent == noParent ? m_rootNumber : m_items[parent].number;
            m_items.push_back(Item{node.get(), m_next++, parentNumber, 0, 0, 0, 0, 0, index});
            const int number = m_items[at].number;
            if (previous != noParent) {
                m_items[previous].next = number;
                m_items[at].prev = m_items[previous].number;
            }
            int &first = parent == noParent ? m_first : m_items[parent].first;
            if (!first)
                first = number;
            (parent == noParent ? m_last : m_items[parent].last) = number;
            const int children = collect(node->children, at);
            m_items[at].children = children;
            previous = at;
            ++made;
        }
        return made;
    }

    int m_firstPageNo;
    int m_pageCount;
    int m_rootNumber;
    int m_next;
    std::vector<Item> m_items;
    int m_topLevel = 0;
    int m_first = 0, m_last = 0;
};

QByteArray ref(int n)
{
    return QByteArray::number(n) + " 0 R";
}

} // namespace

namespace ReportPdfJoiner {

bool write(const QStringList &partFiles, const std::vector<ReportPdfParts::PagePlace> &pages,
           const ReportOutline &outline, int firstPageNo, QIODevice &out)
{
    if (pages.empty() || partFiles.isEmpty())
        return false;
    std::vector<Part> parts;
    try {
        for (const QString &file : partFiles)
            parts.push_back(openPart(file));
    } catch (const NotJoinable &) {
        return false;
    }
    // Each page of the document once; a part's page that is not among them (the blank page the
    // first part starts with when the other thread painted every page) is left out.
    for (const ReportPdfParts::PagePlace &place : pages) {
        if (place.part < 0 || place.part >= int(parts.size()) || place.index < 0
            || place.index >= int(parts[size_t(place.part)].kids.size()))
            return false;
        Part &part = parts[size_t(place.part)];
        char &page = part.pageUse[size_t(part.kids[size_t(place.index)])];
        if (page == Part::pageUsed)
            return false;
        page = Part::pageUsed;
    }

    // Numbers: every part's objects one after the other, but for those dropped.
    int next = 1;
    for (size_t p = 0; p < parts.size(); ++p) {
        Part &part = parts[p];
        part.newNumber.assign(part.offsets.size(), 0);
        for (size_t n = 1; n < part.offsets.size(); ++n)
            if (part.offsets[n] > 0 && !part.dropped(int(n), p == 0))
                part.newNumber[n] = next++;
    }
    const int pageTree = next++;
    const int catalog = next++;
    const int outlineRoot = next++;
    const int info = parts.front().info > 0 ? parts.front().newNumber[size_t(parts.front().info)] : 0;
    for (Part &part : parts) {
        part.newNumber[size_t(part.pageTree)] = pageTree;
        part.newNumber[size_t(part.catalog)] = catalog;
        if (part.info > 0 && &part != &parts.front())
            part.newNumber[size_t(part.info)] = info;
    }

    Output output(out);
    output.write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    std::vector<std::vector<double>> tops(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        Part &part = parts[p];
        std::vector<int> kidIndex(part.offsets.size(), -1);
        for (size_t k = 0; k < part.kids.size(); ++k)
            kidIndex[size_t(part.kids[k])] = int(k);
        tops[p].assign(part.kids.size(), 0);
        std::vector<std::pair<qint64, int>> inFileOrder;
        for (size_t n = 1; n < part.offsets.size(); ++n)
            if (part.offsets[n] > 0 && !part.dropped(int(n), p == 0))
                inFileOrder.emplace_back(part.offsets[n], int(n));
        std::sort(inFileOrder.begin(), inFileOrder.end());
        for (const auto &[offset, n] : inFileOrder) {
            const QByteArray object = part.readObject(n);
            if (!object.startsWith(QByteArray::number(n) + " 0 obj"))
                throw unreadable(part.fileName, QStringLiteral("o objeto %1 não está onde a tabela diz").arg(n));
            if (kidIndex[size_t(n)] >= 0)
                tops[p][size_t(kidIndex[size_t(n)])] = pageTop(object);
            output.beginObject(part.newNumber[size_t(n)]);
            output.write(renumbered(object, part));
        }
        part.file.reset();
    }

    // The page tree: the pages in report order.
    QByteArray tree = "<<\n/Type /Pages\n/Kids \n[\n";
    for (const ReportPdfParts::PagePlace &place : pages)
        tree += ref(parts[size_t(place.part)].newNumber[size_t(parts[size_t(place.part)].kids[size_t(place.index)])]) + '\n';
    tree += "]\n/Count " + QByteArray::number(qsizetype(pages.size()));
    if (!parts.front().procSet.isEmpty())
        tree += "\n/ProcSet " + parts.front().procSet;
    output.writeObject(pageTree, tree + "\n>>");

    // The bookmarks: products closed, their orders one click away.
    const OutlineItems items(outline, outlineRoot, firstPageNo, int(pages.size()));
    for (const OutlineItems::Item &item : items.items()) {
        const ReportPdfParts::PagePlace place = pages[size_t(item.pageIndex)];
        const Part &part = parts[size_t(place.part)];
        const int page = part.newNumber[size_t(part.kids[size_t(place.index)])];
        const double top = tops[size_t(place.part)][size_t(place.index)];
        const double y = std::max(0.0, top - item.node->y * 72.0 / ReportUnits::micrometresPerInch);
        QByteArray body = "<<\n/Title " + pdfText(item.node->text) + "\n/Parent " + ref(item.parent) + "\n/Dest [" + ref(page)
                          + " /XYZ null " + QByteArray::number(y, 'f', 2) + " null]";
        if (item.prev)
            body += "\n/Prev " + ref(item.prev);
        if (item.next)
            body += "\n/Next " + ref(item.next);
        if (item.first)
            body += "\n/First " + ref(item.first) + "\n/Last " + ref(item.last) + "\n/Count " + QByteArray::number(-item.children);
        output.writeObject(item.number, body + "\n>>");
    }
    QByteArray root = "<<\n/Type /Outlines";
    if (items.topLevel() > 0)
        root += "\n/First " + ref(items.first()) + "\n/Last " + ref(items.last()) + "\n/Count " + QByteArray::number(items.topLevel());
    output.writeObject(outlineRoot, root + "\n>>");
    QByteArray catalogBody = "<<\n/Type /Catalog\n/Pages " + ref(pageTree);
    if (items.topLevel() > 0)
        catalogBody += "\n/Outlines " + ref(outlineRoot) + "\n/PageMode /UseOutlines";
    output.writeObject(catalog, catalogBody + "\n>>");
    output.finish(info, catalog);
    return true;
}

} // namespace ReportPdfJoiner
