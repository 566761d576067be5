#pragma once
// A connection driver for tests that declares what Qt's OCI driver declares (prepared statements,
// named placeholders and no positional ones, values bound by position) and sends nothing anywhere:
// it keeps every text as the driver would receive it, after Qt's placeholder rewriting (":0, :1, ..."),
// with the values bound to it. Queries answer no rows.
#include "platform/data/ConnectionDriver.h"

#include <QList>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <memory>
#include <vector>

struct SentStatement {
    QString text;          // as the driver receives it
    QVariantList values;   // bound by position: values[0] goes to :0
};

using SentLog = std::vector<SentStatement>;

class RecordingOciResult : public QSqlResult {
public:
    RecordingOciResult(const QSqlDriver *driver, std::shared_ptr<SentLog> log) : QSqlResult(driver), m_log(std::move(log)) {}

protected:
    bool prepare(const QString &query) override
    {
        setQuery(query);
        return true;
    }
    bool reset(const QString &query) override
    {
        // Unprepared execution: the text goes as written.
        setQuery(query);
        m_log->push_back({query, {}});
        return finish(query);
    }
    bool exec() override
    {
        m_log->push_back({lastQuery(), boundValues()});
        return finish(lastQuery());
    }
    QVariant data(int) override { return {}; }
    bool isNull(int) override { return true; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return 0; }
    QSqlRecord record() const override { return {}; }

private:
    bool finish(const QString &query)
    {
        const QString start = query.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
        setSelect(start == QLatin1String("select") || start == QLatin1String("with"));
        setActive(true);
        setAt(QSql::BeforeFirstRow);
        return true;
    }
    std::shared_ptr<SentLog> m_log;
};

class RecordingOciSqlDriver : public QSqlDriver {
public:
    explicit RecordingOciSqlDriver(std::shared_ptr<SentLog> log) : m_log(std::move(log)) {}
    bool hasFeature(DriverFeature f) const override
    {
        switch (f) {
        case Transactions:
        case LastInsertId:
        case BLOB:
        case PreparedQueries:
        case NamedPlaceholders:
        case BatchOperations:
        case LowPrecisionNumbers:
        case Unicode:
            return true;
        default:
            return false; // PositionalPlaceholders among them
        }
    }
    bool open(const QString &, const QString &, const QString &, const QString &, int, const QString &) override
    {
        setOpen(true);
        setOpenError(false);
        return true;
    }
    void close() override { setOpen(false); }
    QSqlResult *createResult() const override { return new RecordingOciResult(this, m_log); }
    bool beginTransaction() override { return true; }
    bool commitTransaction() override { return true; }
    bool rollbackTransaction() override { return true; }

private:
    std::shared_ptr<SentLog> m_log;
};

class RecordingOciConnectionDriver : public ConnectionDriver {
public:
    std::shared_ptr<SentLog> log = std::make_shared<SentLog>();
    QString engine() const override { return QStringLiteral("oracle"); }
    QSqlDatabase open(const QString &connectionName, const ConnectionParams &) override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(new RecordingOciSqlDriver(log), connectionName);
        db.open();
        return db;
    }
};
