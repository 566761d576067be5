#include "platform/report/ReportPdfJoiner.h"

#include "platform/Errors.h"
#include "platform/report/ReportOutline.h"
#include "platform/report/ReportPdfForm.h"
#include "platform/report/ReportUnits.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <map>
#include <optional>

namespace {

// A part of a shape this joiner does not read (a valid PDF all the same): the general path takes over.
struct NotJoinable {
    QString why;
};

EInOutError unreadable(const QString &fileName, const QString &why)
{
    return EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF (%1): %2").arg(fileName, why), 5);
}

// A part of the shape read here that does not hold together: truncated or garbled on its way to or
// from the disk. It is never repaired.
EInOutError damaged(const QString &fileName, const QString &what)
{
    return EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: a parte \"%1\" está danificada (%2).")
                           .arg(fileName, what), 5);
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

// ---- the parts

// The catalog entries carried over from the first part; the other parts' go with the objects only
// they use. Everything else a catalog may hold (a structure tree, forms, actions, its own outline
// or PDF version...) ties it to its own pages or file: such a part is not joined here.
bool carriedCatalogKey(const QByteArray &key)
{
    static const char *const keys[] = {"Metadata", "OutputIntents", "Lang", "ViewerPreferences", "PageLayout", "PageMode"};
    return std::any_of(std::begin(keys), std::end(keys), [&](const char *k) { return key == k; });
}

// The numbers n of the "n 0 R" among the tokens.
std::vector<int> referencesIn(const std::vector<QByteArray> &tokens)
{
    std::vector<int> numbers;
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
        if (tokens[i + 2] == "R" && tokens[i + 1] == "0")
            if (const int n = referenceIn({tokens[i], tokens[i + 1], tokens[i + 2]}))
                numbers.push_back(n);
    return numbers;
}

// The tokens of an object up to its stream's data.
std::vector<QByteArray> tokensOf(const QByteArray &object)
{
    Lexer lexer(object);
    std::vector<QByteArray> tokens;
    for (Token t = lexer.next(); t.kind != Token::Kind::End && t.kind != Token::Kind::Stream; t = lexer.next())
        tokens.push_back(lexer.text(t));
    return tokens;
}

QByteArray joined(const std::vector<QByteArray> &tokens)
{
    return QByteArrayList(tokens.begin(), tokens.end()).join(' ');
}

struct Part {
    QString fileName;
    std::unique_ptr<QFile> file;
    QByteArray version;          // the header's ("1.4")
    std::vector<qint64> offsets; // by object number; -1: a free entry
    qint64 xrefOffset = 0;
    int info = 0;
    int catalog = 0;
    int pageTree = 0;
    int names = 0;               // the catalog's empty name dictionary, when it is an object of its own
    QByteArray id;               // the trailer's /ID as written
    Entries carried;             // the catalog entries carried over (from the first part)
    std::vector<char> catalogOnly; // by object number: used by the carried entries alone
    std::vector<int> kids;       // the page objects, in the part's order
    QByteArray procSet;          // the page tree's /ProcSet as written
    std::vector<int> newNumber;  // by object number: its number in the joined document
    std::vector<qint64> length;  // by object number: its bytes in the file
    enum : char { notAPage, pageLeftOut, pageUsed };
    std::vector<char> pageUse;   // by object number

    // The catalog, the page tree and the name dictionary are replaced; a later part's document
    // information and catalog entries go with the objects only they use; a page left out goes.
    bool dropped(int n, bool firstPart) const
    {
        return n == catalog || n == pageTree || n == names || (!firstPart && (n == info || catalogOnly[size_t(n)]))
               || pageUse[size_t(n)] == pageLeftOut;
    }

    bool inUse(qint64 n) const { return n > 0 && n < qint64(offsets.size()) && offsets[size_t(n)] > 0; }

    QByteArray readObject(int number)
    {
        if (!file->seek(offsets[size_t(number)]))
            throw unreadable(fileName, file->errorString());
        const QByteArray bytes = file->read(length[size_t(number)]);
        if (bytes.size() != length[size_t(number)])
            throw unreadable(fileName, file->errorString());
        return bytes;
    }

    // The object, which must be where the table says.
    QByteArray objectAt(int number)
    {
        QByteArray object = readObject(number);
        if (!object.startsWith(QByteArray::number(number) + " 0 obj"))
            throw damaged(fileName, QStringLiteral("o objeto %1 não está onde a tabela diz").arg(number));
        return object;
    }

    // A dictionary given in place or as a reference to an object of its own (whose number goes to
    // *object).
    Entries dictionaryIn(const std::vector<QByteArray> &value, const QString &what, int *object = nullptr)
    {
        std::optional<Entries> entries;
        if (const int n = referenceIn(value)) {
            if (!inUse(n))
                throw damaged(fileName, QStringLiteral("%1 aponta para o objeto %2, que não está na tabela").arg(what).arg(n));
            entries = dictionaryOf(objectAt(n));
            if (object)
                *object = n;
        } else if (!value.empty() && value.front() == "<<") {
            entries = dictionaryOf("0 0 obj " + joined(value) + " endobj");
        }
        if (!entries)
            throw damaged(fileName, QStringLiteral("%1 não é um dicionário").arg(what));
        return *entries;
    }
};

NotJoinable notJoinable(const QString &fileName, const QString &why)
{
    return NotJoinable{QStringLiteral("%1: %2").arg(fileName, why)};
}

// The header's version ("%PDF-1.4" → "1.4"); empty when the file does not start with one.
QByteArray headerVersion(const QByteArray &head)
{
    const auto digit = [&](qsizetype i) { return i < head.size() && head[i] >= '0' && head[i] <= '9'; };
    if (!head.startsWith("%PDF-") || !digit(5) || head.size() < 8 || head[6] != '.' || !digit(7) || digit(8))
        return QByteArray();
    return head.mid(5, 3);
}

// Reads a part's header, cross-reference table, trailer, catalog and page tree. NotJoinable when the
// part is of another shape; EInOutError when it does not hold together.
Part openPart(const QString &fileName)
{
    Part part;
    part.fileName = fileName;
    part.file = std::make_unique<QFile>(fileName);
    if (!part.file->open(QIODevice::ReadOnly))
        throw unreadable(fileName, part.file->errorString());
    const qint64 size = part.file->size();
    part.version = headerVersion(part.file->read(16));
    if (part.version.isEmpty())
        throw damaged(fileName, QStringLiteral("não começa pelo cabeçalho %PDF-"));
    const qint64 tailStart = std::max<qint64>(0, size - 256);
    if (!part.file->seek(tailStart))
        throw unreadable(fileName, part.file->errorString());
    const QByteArray tail = part.file->read(size - tailStart);
    const qsizetype startxref = tail.lastIndexOf("startxref");
    if (startxref < 0 || !tail.trimmed().endsWith("%%EOF"))
        throw damaged(fileName, QStringLiteral("termina antes do fim do PDF"));
    bool ok = false;
    part.xrefOffset = tail.mid(startxref + 9).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || part.xrefOffset <= 0 || part.xrefOffset >= size)
        throw damaged(fileName, QStringLiteral("startxref não aponta para dentro do arquivo"));

    // "xref", one subsection from 0, 20-byte entries, "trailer << ... >>".
    if (!part.file->seek(part.xrefOffset))
        throw unreadable(fileName, part.file->errorString());
    const QByteArray table = part.file->read(size - part.xrefOffset);
    if (!table.startsWith("xref")) {
        const std::vector<QByteArray> first = tokensOf(table.left(32));
        if (first.size() >= 3 && first[2] == "obj")
            throw notJoinable(fileName, QStringLiteral("a tabela de referências é um fluxo (objetos comprimidos, PDF 1.5)"));
        throw damaged(fileName, QStringLiteral("startxref não aponta para a tabela de referências"));
    }
    qsizetype at = 4;
    while (at < table.size() && isWhite(table[at]))
        ++at;
    const qsizetype lineEnd = table.indexOf('\n', at);
    const QList<QByteArray> header = table.mid(at, lineEnd - at).simplified().split(' ');
    bool firstOk = false;
    const int firstNumber = header.value(0).toInt(&firstOk);
    const int count = header.value(1).toInt(&ok);
    if (lineEnd < 0 || header.size() != 2 || !firstOk || !ok)
        throw damaged(fileName, QStringLiteral("a tabela de referências está ilegível"));
    if (firstNumber != 0)
        throw notJoinable(fileName, QStringLiteral("a tabela de referências começa no objeto %1: um arquivo alterado").arg(firstNumber));
    if (count < 2 || lineEnd + 1 + qsizetype(count) * 20 > table.size())
        throw damaged(fileName, QStringLiteral("a tabela de referências está incompleta"));
    part.offsets.assign(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = table.mid(lineEnd + 1 + qsizetype(i) * 20, 20);
        const QByteArray generation = entry.mid(11, 5);
        if (entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f')
            || !std::all_of(generation.begin(), generation.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw damaged(fileName, QStringLiteral("a entrada %1 da tabela de referências está ilegível").arg(i));
        if (entry[17] == 'n' && i > 0) {
            if (generation != "00000")
                throw notJoinable(fileName, QStringLiteral("o objeto %1 tem geração %2: um arquivo alterado").arg(i).arg(generation.toInt()));
            part.offsets[size_t(i)] = entry.left(10).toLongLong(&ok);
            if (!ok || part.offsets[size_t(i)] <= 0 || part.offsets[size_t(i)] >= part.xrefOffset)
                throw damaged(fileName, QStringLiteral("a tabela de referências põe o objeto %1 fora do arquivo").arg(i));
        }
    }

    const QByteArray rest = table.mid(lineEnd + 1 + qsizetype(count) * 20);
    if (!rest.trimmed().startsWith("trailer")) {
        if (!rest.trimmed().isEmpty() && rest.trimmed()[0] >= '0' && rest.trimmed()[0] <= '9')
            throw notJoinable(fileName, QStringLiteral("a tabela de referências tem mais de uma seção: um arquivo alterado"));
        throw damaged(fileName, QStringLiteral("falta o trailer"));
    }
    const qsizetype open = rest.indexOf("<<");
    const qsizetype close = open < 0 ? -1 : rest.indexOf("startxref", open);
    const std::optional<Entries> trailer = close < 0 ? std::nullopt : dictionaryOf("0 0 obj " + rest.mid(open, close - open) + " endobj");
    if (!trailer)
        throw damaged(fileName, QStringLiteral("o trailer está ilegível"));
    for (const auto &[key, value] : *trailer) {
        if (key == "Prev")
            throw notJoinable(fileName, QStringLiteral("o arquivo tem atualizações (/Prev no trailer)"));
        if (key == "Encrypt")
            throw notJoinable(fileName, QStringLiteral("o arquivo é criptografado"));
        if (key != "Size" && key != "Root" && key != "Info" && key != "ID")
            throw notJoinable(fileName, QStringLiteral("o trailer tem /%1").arg(QLatin1String(key)));
    }
    const auto entry = [&](const char *key) { return trailer->count(key) ? trailer->at(key) : std::vector<QByteArray>(); };
    if (!trailer->count("Root"))
        throw damaged(fileName, QStringLiteral("o trailer não tem /Root"));
    part.catalog = referenceIn(entry("Root"));
    if (!part.inUse(part.catalog))
        throw damaged(fileName, QStringLiteral("/Root do trailer não aponta para um objeto da tabela"));
    const std::vector<QByteArray> sizeValue = entry("Size");
    if (sizeValue.size() != 1 || sizeValue[0].toInt() != count)
        throw damaged(fileName, QStringLiteral("/Size do trailer não confere com a tabela de referências (%1 objetos)").arg(count));
    if (trailer->count("Info")) {
        part.info = referenceIn(entry("Info"));
        if (!part.inUse(part.info))
            throw damaged(fileName, QStringLiteral("/Info do trailer não aponta para um objeto da tabela"));
    }
    if (trailer->count("ID")) {
        const std::vector<QByteArray> id = entry("ID");
        if (id.size() != 4 || id.front() != "[" || id.back() != "]")
            throw damaged(fileName, QStringLiteral("/ID do trailer não é um par de textos"));
        part.id = joined(id);
    }

    // Each object runs up to the next one in the file (the last one up to the table).
    std::vector<std::pair<qint64, int>> byOffset;
    for (int n = 1; n < count; ++n)
        if (part.inUse(n))
            byOffset.emplace_back(part.offsets[size_t(n)], n);
    std::sort(byOffset.begin(), byOffset.end());
    part.length.assign(size_t(count), 0);
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const qint64 end = i + 1 < byOffset.size() ? byOffset[i + 1].first : part.xrefOffset;
        part.length[size_t(byOffset[i].second)] = end - byOffset[i].first;
    }
    if (part.info)
        part.dictionaryIn({QByteArray::number(part.info), "0", "R"}, QStringLiteral("/Info do trailer"));

    const Entries catalog = part.dictionaryIn({QByteArray::number(part.catalog), "0", "R"}, QStringLiteral("o catálogo"));
    if (!catalog.count("Type") || catalog.at("Type") != std::vector<QByteArray>{"/Catalog"} || !catalog.count("Pages"))
        throw damaged(fileName, QStringLiteral("o catálogo não é um catálogo com /Pages"));
    for (const auto &[key, value] : catalog) {
        if (key == "Type" || key == "Pages")
            continue;
        if (key == "Names") {
            // Qt 6.5 and later write one always; it names destinations or attached files only when
            // the painter made some, which the report's pages never do.
            const Entries names = part.dictionaryIn(value, QStringLiteral("/Names do catálogo"), &part.names);
            if (!names.empty())
                throw notJoinable(fileName, QStringLiteral("o catálogo nomeia destinos ou anexos (/Names com /%1), que a junção não "
                                                           "reúne").arg(QLatin1String(names.begin()->first)));
        } else if (carriedCatalogKey(key)) {
            part.carried[key] = value;
        } else {
            throw notJoinable(fileName, QStringLiteral("o catálogo tem /%1").arg(QLatin1String(key)));
        }
    }
    part.pageTree = referenceIn(catalog.at("Pages"));
    if (!part.inUse(part.pageTree))
        throw damaged(fileName, QStringLiteral("/Pages do catálogo não aponta para um objeto da tabela"));
    const Entries tree = part.dictionaryIn({QByteArray::number(part.pageTree), "0", "R"}, QStringLiteral("a árvore de páginas"));
    for (const auto &[key, value] : tree)
        if (key != "Type" && key != "Kids" && key != "Count" && key != "ProcSet")
            throw notJoinable(fileName, QStringLiteral("a árvore de páginas tem /%1").arg(QLatin1String(key)));
    if (!tree.count("Type") || tree.at("Type") != std::vector<QByteArray>{"/Pages"} || !tree.count("Kids") || !tree.count("Count"))
        throw damaged(fileName, QStringLiteral("a árvore de páginas não tem /Type /Pages, /Kids e /Count"));
    const std::vector<QByteArray> &kids = tree.at("Kids");
    if (kids.size() < 2 || kids.front() != "[" || kids.back() != "]" || (kids.size() - 2) % 3 != 0)
        throw damaged(fileName, QStringLiteral("/Kids da árvore de páginas não é uma lista de objetos"));
    part.pageUse.assign(size_t(count), Part::notAPage);
    for (size_t i = 1; i + 3 <= kids.size() - 1; i += 3) {
        const int kid = referenceIn({kids[i], kids[i + 1], kids[i + 2]});
        if (!part.inUse(kid) || kid == part.catalog || kid == part.pageTree || kid == part.info || kid == part.names
            || part.pageUse[size_t(kid)] != Part::notAPage)
            throw damaged(fileName, QStringLiteral("/Kids da árvore de páginas lista um objeto que não é uma página"));
        part.kids.push_back(kid);
        part.pageUse[size_t(kid)] = Part::pageLeftOut; // until the document's page list takes it
    }
    const std::vector<QByteArray> &pageCount = tree.at("Count");
    if (pageCount.size() != 1 || pageCount[0].toLongLong() != qint64(part.kids.size()))
        throw damaged(fileName, QStringLiteral("/Count da árvore de páginas não confere com /Kids (%1 páginas)").arg(part.kids.size()));
    if (tree.count("ProcSet"))
        part.procSet = joined(tree.at("ProcSet"));

    // The objects the carried entries use, and those these use in turn. Qt writes them for the
    // catalog alone; one that leads to the pages would tie the entry to this part's pages.
    part.catalogOnly.assign(size_t(count), 0);
    std::vector<int> pending;
    for (const auto &[key, value] : part.carried)
        for (const int n : referencesIn(value))
            pending.push_back(n);
    while (!pending.empty()) {
        const int n = pending.back();
        pending.pop_back();
        if (!part.inUse(n))
            throw damaged(fileName, QStringLiteral("o catálogo aponta para o objeto %1, que não está na tabela").arg(n));
        if (n == part.catalog || n == part.pageTree || part.pageUse[size_t(n)] != Part::notAPage)
            throw notJoinable(fileName, QStringLiteral("uma entrada do catálogo aponta para as páginas"));
        if (std::exchange(part.catalogOnly[size_t(n)], 1))
            continue;
        for (const int next : referencesIn(tokensOf(part.objectAt(n))))
            pending.push_back(next);
    }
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
    void finish(int info, int catalog, const QByteArray &id)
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
        if (!id.isEmpty())
            table += "\n/ID " + id;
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
                throw damaged(part.fileName, QStringLiteral("referência ao objeto %1, que não existe ou só o catálogo usa").arg(old));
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

// The page's top, in points from its bottom (its MediaBox's upper edge). The page tree lists only
// pages: anything else there is a damaged part.
double pageTop(const QByteArray &pageObject, const Part &part, int n)
{
    const std::optional<Entries> page = dictionaryOf(pageObject);
    if (!page || !page->count("Type") || page->at("Type") != std::vector<QByteArray>{"/Page"})
        throw damaged(part.fileName, QStringLiteral("o objeto %1 da árvore de páginas não é uma página").arg(n));
    if (!page->count("MediaBox"))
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

// A value of the catalog as written, its references renumbered.
QByteArray renumberedValue(const std::vector<QByteArray> &value, const Part &part)
{
    QByteArrayList tokens(value.begin(), value.end());
    for (qsizetype i = 0; i + 2 < tokens.size(); ++i) {
        const int old = tokens[i + 2] == "R" && tokens[i + 1] == "0" ? tokens[i].toInt() : 0;
        if (old > 0) {
            if (old >= int(part.newNumber.size()) || part.newNumber[size_t(old)] <= 0)
                throw damaged(part.fileName, QStringLiteral("referência ao objeto %1, que não existe").arg(old));
            tokens[i] = QByteArray::number(part.newNumber[size_t(old)]);
        }
    }
    return tokens.join(' ');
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

Result write(const QStringList &partFiles, const std::vector<ReportPdfParts::PagePlace> &pages,
             const ReportOutline &outline, int firstPageNo, QIODevice &out, bool signable)
{
    if (pages.empty() || partFiles.isEmpty())
        return {false, QStringLiteral("o documento não tem páginas")};
    std::vector<Part> parts;
    try {
        for (const QString &file : partFiles)
            parts.push_back(openPart(file));
    } catch (const NotJoinable &notJoinable) {
        return {false, notJoinable.why};
    }
    // Each page of the document once; a part's page that is not among them (the blank page the
    // first part starts with when the other thread painted every page) is left out.
    for (const ReportPdfParts::PagePlace &place : pages) {
        if (place.part < 0 || place.part >= int(parts.size()) || place.index < 0
            || place.index >= int(parts[size_t(place.part)].kids.size()))
            throw EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: a página %1 da parte %2 não existe.")
                                  .arg(place.index + 1).arg(place.part + 1), 5);
        Part &part = parts[size_t(place.part)];
        char &page = part.pageUse[size_t(part.kids[size_t(place.index)])];
        if (page == Part::pageUsed)
            throw EInOutError(QStringLiteral("Não foi possível juntar as partes do PDF: a página %1 da parte %2 viria duas vezes.")
                                  .arg(place.index + 1).arg(place.part + 1), 5);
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

    // The document is of the highest version among its parts.
    QByteArray version;
    for (const Part &part : parts)
        version = std::max(version, part.version);
    Output output(out);
    output.write("%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n");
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
            const QByteArray object = part.objectAt(n);
            if (kidIndex[size_t(n)] >= 0)
                tops[p][size_t(kidIndex[size_t(n)])] = pageTop(object, part, n);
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
    if (signable) {
        QByteArray fonts;
        int number = outlineRoot + 1 + int(items.items().size()); // after the outline's items
        for (const ReportPdfForm::Font &font : ReportPdfForm::fonts()) {
            output.writeObject(number, ReportPdfForm::fontDictionary(font));
            fonts += " /" + QByteArray(font.key) + ' ' + ref(number++);
        }
        catalogBody += "\n/AcroForm << /Fields [] /DR << /Font <<" + fonts + " >> >> >>";
    }
    if (items.topLevel() > 0)
        catalogBody += "\n/Outlines " + ref(outlineRoot) + "\n/PageMode /UseOutlines";
    for (const auto &[key, value] : parts.front().carried)
        if (key != "PageMode" || items.topLevel() == 0)
            catalogBody += "\n/" + key + ' ' + renumberedValue(value, parts.front());
    output.writeObject(catalog, catalogBody + "\n>>");
    output.finish(info, catalog, parts.front().id);
    return {true, QString()};
}

} // namespace ReportPdfJoiner
