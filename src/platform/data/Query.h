#pragma once
// Statements and queries with named parameters on a Connection. A name used more than once in
// the text takes its one value. Running on a closed connection connects it first.
#include "platform/data/DataSet.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class Connection;
class QSqlError;
class QSqlQuery;

struct Param {
    QString name;
    FieldType dataType = FieldType::Unknown; // declared type; Date binds a date without time
    Variant value;
};

class Params {
public:
    void rebuild(const QStringList &names); // keeps values of names that stay
    Param &byName(const QString &name);     // raises "Parameter 'x' not found"
    Param *find(const QString &name);
    int count() const { return int(m_params.size()); }
    Param &at(int i) { return m_params.at(size_t(i)); }
    const std::vector<Param> &all() const { return m_params; }

private:
    std::vector<Param> m_params;
};

// Parameter names of a statement text, in order of first use; quoted texts and comments skipped.
QStringList parameterNames(const QString &sql);
// Splits a text into its statements at top-level semicolons; a text that is one procedural block
// (BEGIN ... END;) stays whole.
QStringList splitStatements(const QString &sql);

// A statement that returns no rows.
class Statement {
public:
    explicit Statement(Connection *connection = nullptr) : m_connection(connection) {}
    void setConnection(Connection *connection) { m_connection = connection; }
    Connection *connection() const { return m_connection; }
    void setSql(const QString &sql);
    const QString &sql() const { return m_sql; }
    Params &params() { return m_params; }
    Param &paramByName(const QString &name) { return m_params.byName(name); }
    // Runs the text; several statements run as one unit: all or none.
    void execute();
    int rowsAffected() const { return m_rowsAffected; }

private:
    friend class Query;
    Connection *m_connection;
    QString m_sql;
    Params m_params;
    int m_rowsAffected = 0;
};

// A query: opening runs it and keeps every row, so the connection is free again at once.
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, QObject *parent = nullptr);
    void setConnection(Connection *connection) { m_statement.setConnection(connection); }
    Connection *connection() const { return m_statement.connection(); }
    void setSql(const QString &sql);
    const QString &sql() const { return m_statement.sql(); }
    Params &params() { return m_statement.params(); }
    Param &paramByName(const QString &name) { return m_statement.params().byName(name); }
    void execute() { m_statement.execute(); }

    // A cursor over the result, read in packets: the rows stay on the server until fetched.
    // openCursor() runs the statement and gives the fields; fetch() reads up to count rows
    // (all when count < 0) and returns false once the result is exhausted. A row the database fails
    // to produce raises its error through the connection (the cursor is closed then).
    std::vector<FieldDef> openCursor();
    bool fetch(int count, std::vector<Row> &rows);
    void closeCursor();
    bool cursorOpen() const { return m_cursor != nullptr; }

    ~Query() override;

protected:
    void doOpen(std::vector<FieldDef> &defs, std::vector<Row> &rows) override;

private:
    [[noreturn]] void raiseCursorError(const QSqlError &error);

    Statement m_statement;
    std::unique_ptr<QSqlQuery> m_cursor;
    QPointer<Connection> m_cursorConnection; // the cursor's session, while it is open
    std::vector<FieldDef> m_cursorFields;
};
