/*
 * Turns one parameterised INSERT text into a COPY FROM STDIN for the same table and columns, and
 * each row into a line in COPY's text format. The constructor parses the VALUES list into slots.
 * append fills the slots in order into one buffer, taking the next value for "?" and writing the
 * constant otherwise. flush hands the buffer to PgConnection::copyIn. Rows reach the server only
 * through flush, which append calls once the buffer passes the batch size; the destructor does not
 * flush.
 */
#include "PostgresBulkInsert.h"

#include "engine/PgConnection.h"

#include <QRegularExpression>
#include <charconv>
#include <stdexcept>

namespace {
// 8 << 20 is 8 MiB, the buffer size at which append sends a batch.
constexpr qsizetype batchBytes = 8 << 20;

// COPY's text format uses tab between fields, newline between rows and backslash as its escape, so
// these bytes (and carriage return) are written as backslash sequences. A value with a tab between
// a and b is written as a, backslash, t, b.
void appendEscaped(QByteArray &out, const QByteArray &text)
{
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}
} // namespace

PostgresBulkInsert::PostgresBulkInsert(PgConnection &db, const char *insertSql) : m_db(db)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*insert\\s+into\\s+([a-z_.]+)\\s*\\(([^)]*)\\)\\s*values\\s*\\(([^)]*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(QString::fromUtf8(insertSql));
    if (!m.hasMatch())
        throw std::runtime_error(std::string("inserção não reconhecida: ") + insertSql);
    m_copy = QStringLiteral("copy %1 (%2) from stdin").arg(m.captured(1), m.captured(2));
    for (QString slot : m.captured(3).split(QLatin1Char(','))) {
        slot = slot.trimmed();
        if (slot == QLatin1String("?"))
            m_slots.emplace_back(std::nullopt);
        else if (slot.size() >= 2 && slot.startsWith(QLatin1Char('\'')) && slot.endsWith(QLatin1Char('\'')))
            m_slots.emplace_back(slot.mid(1, slot.size() - 2).toUtf8());
        else
            throw std::runtime_error(std::string("valor não reconhecido: ") + slot.toStdString());
    }
    // The extra 64 KiB lets the row that crosses the batch size be appended without growing the
    // buffer, as long as that row is shorter than 64 KiB.
    m_buffer.reserve(batchBytes + (1 << 16));
}

PostgresBulkInsert::~PostgresBulkInsert() = default;

void PostgresBulkInsert::append(const std::vector<Value> &values)
{
    size_t next = 0;
    bool first = true;
    // std::to_chars writes as the server reads, whatever the user's locale: printf would write
    // pt_BR's decimal comma, which COPY refuses.
    char number[40];
    for (const auto &slot : m_slots) {
        if (!first)
            m_buffer += '\t';
        first = false;
        if (slot) {
            appendEscaped(m_buffer, *slot);
            continue;
        }
        if (next >= values.size())
            throw std::runtime_error("valores de menos para a inserção");
        const Value &v = values[next++];
        if (const auto *n = std::get_if<qint64>(&v)) {
            m_buffer.append(number, std::to_chars(number, number + sizeof number, *n).ptr - number);
        } else if (const auto *d = std::get_if<double>(&v)) {
            // The shortest text that reads back as the same double.
            m_buffer.append(number, std::to_chars(number, number + sizeof number, *d).ptr - number);
        } else if (const auto *t = std::get_if<QByteArray>(&v)) {
            appendEscaped(m_buffer, *t);
        } else {
            // \N is COPY's text-format null, which is distinct from an empty string.
            m_buffer += "\\N";
        }
    }
    m_buffer += '\n';
    if (m_buffer.size() >= batchBytes)
        flush();
}

void PostgresBulkInsert::flush()
{
    if (m_buffer.isEmpty())
        return;
    // An empty buffer sends nothing, so a writer that got no rows, or was just flushed, makes no
    // COPY call.
    m_db.copyIn(m_copy, m_buffer);
    m_buffer.clear();
}
