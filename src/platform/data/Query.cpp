/*
 * Runs SQL with named parameters on a Connection. Each text is scanned for ":name" placeholders
 * outside quotes and comments, and prepareAndBind turns them into positional "?" marks bound from
 * Params by name. Statement::execute splits a text at top-level semicolons and wraps two or more
 * parts in one transaction. Query either opens a forward-only cursor and fetches rows in packets,
 * or on open fetches every row and closes the cursor. Column types go through the connection's
 * DataTypeMap, and database errors are raised through the connection.
 */
#include "platform/data/Query.h"

#include "platform/Errors.h"
#include "platform/data/Connection.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// The database's own text, led by a plain sentence where the user can do something about it.
QString errorText(const QSqlError &error)
{
    const QString text = error.text();
    const QString code = error.nativeErrorCode();
    // SQLite's busy and locked codes: another session held the database past the busy timeout.
    if (code == QLatin1String("5") || code == QLatin1String("6") || text.contains(QLatin1String("database is locked")))
        return QStringLiteral("O banco de dados está ocupado por outra sessão e não respondeu a tempo; tente de novo "
                              "em instantes.\nDetalhe: %1").arg(text);
    return text;
}

// Walks a statement text, calling onChar for every character outside quotes and comments.
template<typename F>
void scanCode(const QString &sql, F onChar)
{
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // A quoted text ends at the first unpaired quote of the same kind; a doubled quote ('' or
        // "") is part of the text. i is left on the closing quote, or at n when none is found, so
        // the loop's ++i steps past it and nothing inside reaches onChar.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            i = j;
            continue;
        }
        // A line comment runs to the newline, and the loop's ++i then skips the newline too.
        if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text; otherwise i lands on the
            // closing '/'.
            i = end < 0 ? n : end + 1;
            continue;
        }
        // onChar returns the index of the last character it consumed, which lets a caller skip a
        // whole name at once.
        i = onChar(i);
    }
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QVariant bindValue(const Param &p)
{
    const Variant &v = p.value;
    // A Null value still binds with a type, so the driver gets the column's kind. Date, DateTime
    // and String get their own type, and every other declared type binds as a Null double.
    if (v.isNull()) {
        switch (p.dataType) {
        case FieldType::Date: return QVariant(QMetaType(QMetaType::QDate));
        case FieldType::DateTime: return QVariant(QMetaType(QMetaType::QDateTime));
        case FieldType::String: return QVariant(QMetaType(QMetaType::QString));
        default: return QVariant(QMetaType(QMetaType::Double));
        }
    }
    if (p.dataType == FieldType::Date)
        return QVariant(v.toDate());
    // A date-time at midnight binds as a plain date. Any other time binds as text in the
    // "yyyy-MM-dd HH:mm:ss" form, so 14:30 on some day becomes that day followed by "14:30:00".
    if (v.type() == Variant::Type::DateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return QVariant(dt.date());
        return QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    return v.toQVariant();
}

} // namespace

namespace {
// Finds every placeholder ":name" outside quotes and comments: (position, length, name).
struct Placeholder {
    int position;
    int length;
    QString name;
};

std::vector<Placeholder> placeholders(const QString &sql)
{
    std::vector<Placeholder> found;
    scanCode(sql, [&](int i) {
        if (sql.at(i) != QLatin1Char(':'))
            return i;
        // Skips "::" casts (the second colon follows another), ":=" assignments, a colon at the
        // end of the text, and a colon followed by a digit or a non-name character, so ":1" and ":
        // x" are not placeholders.
        const bool afterColon = i > 0 && sql.at(i - 1) == QLatin1Char(':');
        const bool assignment = i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char('=');
        if (afterColon || assignment || i + 1 >= sql.size() || !isNameChar(sql.at(i + 1))
            || sql.at(i + 1).isDigit())
            return i;
        int j = i + 1;
        while (j < sql.size() && isNameChar(sql.at(j)))
            ++j;
        // Example: in "where a = :Id" the colon at index 10 gives position 10, length 3, name
        // "Id".
        found.push_back({i, j - i, sql.mid(i + 1, j - i - 1)});
        // Returning the name's last index makes the scan resume right after the name.
        return j - 1;
    });
    return found;
}
} // namespace

QStringList parameterNames(const QString &sql)
{
    QStringList names;
    for (const Placeholder &p : placeholders(sql)) {
        bool seen = false;
        for (const QString &n : names)
            seen = seen || n.compare(p.name, Qt::CaseInsensitive) == 0;
        if (!seen)
            names << p.name;
    }
    return names;
}

QStringList splitStatements(const QString &sql)
{
    const QString trimmed = sql.trimmed();
    // A text whose first word is BEGIN, and not a longer word such as BEGINNING, is returned as
    // one statement, semicolons and all.
    if (trimmed.startsWith(QLatin1String("BEGIN"), Qt::CaseInsensitive)
        && (trimmed.size() == 5 || !isNameChar(trimmed.at(5))))
        return {sql};
    QStringList parts;
    int start = 0;
    scanCode(sql, [&](int i) {
        if (sql.at(i) == QLatin1Char(';')) {
            parts << sql.mid(start, i - start);
            start = i + 1;
        }
        return i;
    });
    // The tail after the last semicolon is a part too. Parts holding only blanks are dropped, so
    // "a;;b;" gives "a" and "b" with their spacing kept.
    parts << sql.mid(start);
    QStringList statements;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            statements << p;
    return statements;
}

namespace {
void prepareAndBind(Connection &connection, QSqlQuery &q, const QString &text, Params &params)
{
    // Every occurrence becomes a positional placeholder bound with the one value of its name, so a
    // name used twice, in any letter case, takes that value on every driver.
    const std::vector<Placeholder> found = placeholders(text);
    QString positional = text;
    // Replacing from the last placeholder back keeps the positions of the earlier ones valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        positional.replace(it->position, it->length, QStringLiteral("?"));
    if (!q.prepare(positional))
        connection.raiseError(errorText(q.lastError()), q.lastError());
    for (const Placeholder &p : found)
        q.addBindValue(bindValue(params.byName(p.name)));
}
} // namespace

void Params::rebuild(const QStringList &names)
{
    std::vector<Param> next;
    for (const QString &name : names) {
        Param p;
        p.name = name;
        // The old Param is copied whole, so its value, its type and its earlier spelling of the
        // name survive. A name no longer in the text is dropped, and the order follows names.
        if (Param *old = find(name))
            p = *old;
        next.push_back(p);
    }
    m_params = std::move(next);
}

Param *Params::find(const QString &name)
{
    for (Param &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

Param &Params::byName(const QString &name)
{
    if (Param *p = find(name))
        return *p;
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Statement::setSql(const QString &sql)
{
    m_sql = sql;
    m_params.rebuild(parameterNames(sql));
}

void Statement::execute()
{
    if (!m_connection)
        throw EDatabaseError(QStringLiteral("Comando sem conexão."));
    m_connection->ensureOpen();
    QSqlDatabase db = m_connection->database();
    const QStringList statements = splitStatements(m_sql);
    // A single statement runs without an explicit transaction; two or more are wrapped, so a
    // failure leaves none of them applied.
    const bool unit = statements.size() > 1;
    if (unit) {
        const Connection::Wait wait(*m_connection);
        if (!db.transaction())
            m_connection->raiseError(errorText(db.lastError()), db.lastError());
    }
    m_rowsAffected = 0;
    try {
        for (const QString &text : statements) {
            const Connection::Wait wait(*m_connection); // the statement's end (DEALLOCATE) included
            QSqlQuery q(db);
            prepareAndBind(*m_connection, q, text, m_params);
            if (!q.exec())
                m_connection->raiseError(errorText(q.lastError()), q.lastError());
            // numRowsAffected gives -1 when the count is unknown, and such a statement adds 0 to
            // the total.
            m_rowsAffected += std::max(0, q.numRowsAffected());
        }
    } catch (...) {
        // Rollback is tried only while the connection is still connected; the original error is
        // rethrown either way.
        if (unit && m_connection->connected()) {
            const Connection::Wait wait(*m_connection);
            db.rollback();
        }
        throw;
    }
    if (unit) {
        const Connection::Wait wait(*m_connection);
        if (!db.commit())
            m_connection->raiseError(errorText(db.lastError()), db.lastError());
    }
}

Query::Query(Connection *connection, QObject *parent) : DataSet(parent), m_statement(connection) {}

void Query::setSql(const QString &sql)
{
    // The dataset and any cursor are closed before the text changes, so no open result belongs to
    // the old statement.
    close();
    closeCursor();
    m_statement.setSql(sql);
}

Query::~Query()
{
    closeCursor();
}

std::vector<FieldDef> Query::openCursor()
{
    closeCursor();
    Connection *conn = m_statement.connection();
    if (!conn)
        throw EDatabaseError(QStringLiteral("Consulta sem conexão."));
    conn->ensureOpen();
    const Connection::Wait wait(*conn);
    auto q = std::make_unique<QSqlQuery>(conn->database());
    // Forward-only, since fetch only moves ahead with next().
    q->setForwardOnly(true);
    q->setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    prepareAndBind(*conn, *q, m_statement.sql(), m_statement.params());
    if (!q->exec())
        conn->raiseError(errorText(q->lastError()), q->lastError());
    const QSqlRecord record = q->record();
    const DataTypeMap &map = conn->typeMap();
    std::vector<FieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField f = record.field(i);
        FieldDef def;
        def.name = f.name();
        // Example: a field length of 10 and a precision of 2 give precision 10 and scale 2, and a
        // Double column with those becomes FMTBcd before the rules run.
        const int precision = f.length() > 0 ? f.length() : 0;
        const int scale = f.precision() > 0 ? f.precision() : 0;
        def.type = map.map(DataTypeMap::defaultType(QMetaType::Type(f.metaType().id()), precision, scale),
                           precision, scale);
        // Only String fields carry a size, and a negative length reads as 0.
        def.size = def.type == FieldType::String ? std::max(0, f.length()) : 0;
        def.precision = precision;
        def.scale = scale;
        defs.push_back(def);
    }
    m_cursor = std::move(q);
    m_cursorConnection = conn;
    // The definitions are kept for fetch, which uses their types to convert date columns.
    m_cursorFields = defs;
    return defs;
}

bool Query::fetch(int count, std::vector<Row> &rows)
{
    if (!m_cursor)
        return false;
    // The connection was destroyed while the cursor was open, so the cursor is dropped before the
    // error is raised.
    if (!m_cursorConnection) {
        closeCursor();
        throw EDatabaseError(QStringLiteral("A conexão da consulta foi fechada antes do fim da leitura."));
    }
    const int columns = int(m_cursorFields.size());
    // With count < 0 the loop runs until the result ends. Otherwise it stops after count rows and
    // returns true even when no rows remain, and the next call then returns false.
    for (int n = 0; count < 0 || n < count; ++n) {
        bool fetched = false;
        {
            const Connection::Wait wait(*m_cursorConnection);
            fetched = m_cursor->next();
        }
        if (!fetched) {
            // next() also answers false when the database failed on this row (an expression that
            // overflows, a cancelled or timed-out statement, a session lost mid-result): that is an
            // error, never the end of the data, or part of the rows would pass for all of them.
            const QSqlError error = m_cursor->lastError();
            closeCursor();
            if (error.isValid())
                raiseCursorError(error);
            return false;
        }
        Row row(columns);
        for (int c = 0; c < columns; ++c) {
            Variant v = Variant::fromQVariant(m_cursor->value(c));
            const FieldType t = m_cursorFields[size_t(c)].type;
            // A value in a Date or DateTime column that is not already a date-time is converted to
            // one, so every row of such a column holds one kind.
            if (!v.isNull() && (t == FieldType::Date || t == FieldType::DateTime) && v.type() != Variant::Type::DateTime)
                v = Variant(v.toDateTime());
            row[c] = std::move(v);
        }
        rows.push_back(std::move(row));
    }
    return true;
}

// Uses the statement's connection, not the cursor's; without one the error is thrown directly as
// EDatabaseError.
void Query::raiseCursorError(const QSqlError &error)
{
    Connection *conn = m_statement.connection();
    if (!conn)
        throw EDatabaseError(errorText(error));
    conn->raiseError(errorText(error), error);
}

void Query::closeCursor()
{
    if (!m_cursor)
        return;
    // Ending a result early reads what is left of it from the server.
    if (m_cursorConnection) {
        // While the session exists, the reset runs under its Wait. When the connection is gone,
        // the later reset drops the query without one.
        const Connection::Wait wait(*m_cursorConnection);
        m_cursor.reset();
    }
    m_cursor.reset();
    m_cursorConnection.clear();
}

void Query::doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows)
{
    defs = openCursor();
    fetch(-1, rows);
    closeCursor();
}
