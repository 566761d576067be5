// The host's stored routines, registered as SQLite functions on each stand-in session.
#include "HostRoutines.h"
#include "HostNames.h"
#include "PasswordHash.h"

#include <QDateTime>
#include <cmath>
#include <sqlite3.h>

namespace {
using Routine = void (*)(HostSession &, sqlite3_context *, int, sqlite3_value **);

QString textArg(sqlite3_value *v)
{
    // The length comes from the value's byte count, so the UTF-8 text is read to its full length.
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

DecimalNumber numberArg(sqlite3_value *v)
{
    // Integers, reals and text are converted to a number. NULL and blobs raise ORA-01722, which
    // call<> turns into an SQL error.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return DecimalNumber::fromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return DecimalNumber::fromDouble(sqlite3_value_double(v));
    case SQLITE_TEXT: return DecimalNumber::fromText(textArg(v));
    default: throw OracleError(QStringLiteral("ORA-01722: número inválido"));
    }
}

QDateTime dateArg(sqlite3_value *v)
{
    // Only text that parseIsoDate can read is accepted; a number or unreadable text raises
    // ORA-01861.
    const auto parsed = sqlite3_value_type(v) == SQLITE_TEXT ? OracleFormat::parseIsoDate(textArg(v)) : std::nullopt;
    if (!parsed)
        throw OracleError(QStringLiteral("ORA-01861: literal não corresponde à string de formato"));
    return *parsed;
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because utf8 is freed when this function
    // returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// A statement a routine runs with the owner's rights: the authorizer lets it through.
class InternalStatement {
public:
    // Raising internalDepth makes authorize allow every action while this statement is prepared
    // and stepped; the destructor lowers it again. A failed prepare lowers it before throwing,
    // because the destructor does not run for an object whose constructor threw.
    InternalStatement(HostSession &session, const char *sql) : m_session(session)
    {
        ++m_session.internalDepth;
        if (sqlite3_prepare_v2(session.db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(session.db));
            sqlite3_finalize(m_stmt);
            --m_session.internalDepth;
            throw OracleError(message);
        }
    }
    ~InternalStatement()
    {
        sqlite3_finalize(m_stmt);
        --m_session.internalDepth;
    }
    InternalStatement(const InternalStatement &) = delete;
    InternalStatement &operator=(const InternalStatement &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, sqlite3_value *value) { sqlite3_bind_value(m_stmt, index, value); }
    // True while there is a row to read.
    bool next()
    {
        // Any result other than SQLITE_ROW or SQLITE_DONE throws with the connection's error
        // message.
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw OracleError(QString::fromUtf8(sqlite3_errmsg(m_session.db)));
        return rc == SQLITE_ROW;
    }
    qint64 int64(int column) const { return sqlite3_column_int64(m_stmt, column); }
    QByteArray blob(int column) const
    {
        // The column is copied into a QByteArray, because SQLite's pointer stays valid only until
        // the next step or finalize.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)), sqlite3_column_bytes(m_stmt, column));
    }

private:
    HostSession &m_session;
    sqlite3_stmt *m_stmt = nullptr;
};

void setRole(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The name is trimmed and upper-cased before the lookup, so " clerk " is looked up as "CLERK".
    // A NULL name becomes empty and fails the identifier check.
    const QString name = sqlite3_value_type(argv[0]) == SQLITE_NULL ? QString() : textArg(argv[0]).trimmed().toUpper();
    const QString password = sqlite3_value_type(argv[1]) == SQLITE_NULL ? QString() : textArg(argv[1]);
    const QString refusal = QStringLiteral("ORA-01979: senha ausente ou inválida para a função");
    if (!HostNames::isPlainIdentifier(name))
        throw OracleError(refusal);
    PasswordHash stored;
    {
        InternalStatement q(s, "select sal, hash, iteracoes from main.papel_banco where nome = ?1");
        q.bind(1, name);
        if (q.next())
            stored = PasswordHash{q.blob(0), q.blob(1), int(q.int64(2))};
    }
    // An empty password is refused before any hashing. Every refusal uses the same ORA-01979 text;
    // the role name is added for a missing row or a wrong password.
    if (password.isEmpty() || !stored.matches(password))
        throw OracleError(refusal + QLatin1Char(' ') + name);
    s.roleEnabled = true;
    sqlite3_result_null(ctx);
}

void setNlsParameters(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **)
{
    s.nls = NlsSettings::brazilian();
    sqlite3_result_null(ctx);
}

void setEmpresa(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // NULL clears the company and an integer is stored as it is. A real or a text is converted and
    // must be finite. Example: text " 12 " becomes 12.0 and is stored as the integer 12, while
    // 12.5 is kept as a double. The 9.0e15 bound keeps the conversion within the range where
    // doubles hold whole numbers exactly.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: s.empresa = std::monostate(); break;
    case SQLITE_INTEGER: s.empresa = qint64(sqlite3_value_int64(argv[0])); break;
    default: {
        bool ok = true;
        const double value = sqlite3_value_type(argv[0]) == SQLITE_FLOAT ? sqlite3_value_double(argv[0])
                                                                        : textArg(argv[0]).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(value))
            throw OracleError(QStringLiteral("ORA-01722: número inválido"));
        // Whole numbers are kept as integers so that Get_Empresa reads back 12, not 12.0.
        if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
            s.empresa = qint64(value);
        else
            s.empresa = value;
    }
    }
    sqlite3_result_null(ctx);
}

void getEmpresa(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **)
{
    // Returns the company in the type it was stored as: integer, real, or NULL when it is unset.
    if (const auto *i = std::get_if<qint64>(&s.empresa))
        sqlite3_result_int64(ctx, *i);
    else if (const auto *d = std::get_if<double>(&s.empresa))
        sqlite3_result_double(ctx, *d);
    else
        sqlite3_result_null(ctx);
}

void permissaoEmpresa(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // The result is 0 for a NULL company or a session without a user. Otherwise it is 1 when the
    // user-company table has a row for this user and company.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || s.user.isEmpty()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // Login names compare without regard to case, whatever the column was declared with: an ERP may
    // have written them in small letters.
    InternalStatement q(s, "select 1 from velka.usuario_empresa where usuario = ?1 collate nocase and codigo_empresa = ?2 "
                           "limit 1");
    q.bind(1, s.user);
    // The argument is bound as the SQL value it came in as, not converted to text first.
    q.bind(2, argv[0]);
    sqlite3_result_int(ctx, q.next() ? 1 : 0);
}

void formataCodRastreabilidade(HostSession &, sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // Any NULL argument gives NULL. A SIF given as text is trimmed; a SIF given as a number is
    // written in decimal.
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const qint64 empresa = sqlite3_value_int64(argv[0]);
    const QString sif = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? textArg(argv[1]).trimmed()
                                                                  : QString::number(sqlite3_value_int64(argv[1]));
    const QDate abate = dateArg(argv[2]).date();
    resultText(ctx, HostRoutines::traceabilityCode(empresa, sif, abate));
}

void sysdate(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **)
{
    qint64 offset = 0;
    {
        // The clock offset is 0 when the table has no row. Example: an offset of 3600 returns the
        // local time one hour ahead.
        InternalStatement q(s, "select deslocamento_segundos from main.relogio_servidor limit 1");
        if (q.next())
            offset = q.int64(0);
    }
    resultText(ctx, QDateTime::currentDateTime().addSecs(offset).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void user(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, s.user);
}

void toChar(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Text is returned as it came in. A number is formatted under the session's NLS settings, and
    // a blob raises ORA-01722 through numberArg.
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_TEXT: sqlite3_result_value(ctx, argv[0]); return; // TO_CHAR of a text is the text
    default: resultText(ctx, OracleFormat::number(numberArg(argv[0]), s.nls));
    }
}

void toCharData(HostSession &s, sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The date is written in the format held in the session's NLS settings.
    resultText(ctx, OracleFormat::date(dateArg(argv[0]), s.nls.dateFormat));
}

void toCharFmt(HostSession &s, sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // The second argument is the format text; a NULL in either argument gives NULL.
    resultText(ctx, OracleFormat::number(numberArg(argv[0]), textArg(argv[1]), s.nls));
}

template<Routine routine>
void call(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // The user data is the heap shared_ptr made in install, so the session stays alive while the
    // function is registered. Exceptions become SQL errors carrying e.what(), so none of them
    // crosses into SQLite's C code.
    auto &session = **static_cast<std::shared_ptr<HostSession> *>(sqlite3_user_data(ctx));
    try {
        routine(session, ctx, argc, argv);
    } catch (const std::exception &e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

void releaseShare(void *p)
{
    // Frees the heap shared_ptr that one registration owned, which drops one reference to the
    // session.
    delete static_cast<std::shared_ptr<HostSession> *>(p);
}

struct RoutineEntry {
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
    int flags;
};

// Only the traceability code is marked SQLITE_DETERMINISTIC, because it depends on its arguments
// alone. The other routines read session state, tables or the clock.
const RoutineEntry routines[] = {
    {"velka_set_role", 2, call<setRole>, 0},
    {"velka_set_nls_parameters", 0, call<setNlsParameters>, 0},
    {"velka_set_empresa", 1, call<setEmpresa>, 0},
    {"velka_get_empresa", 0, call<getEmpresa>, 0},
    {"velka_permissao_empresa", 1, call<permissaoEmpresa>, 0},
    {"velka_formata_cod_rastreabilidade", 3, call<formataCodRastreabilidade>, SQLITE_DETERMINISTIC},
    {"velka_sysdate", 0, call<sysdate>, 0},
    {"velka_user", 0, call<user>, 0},
    {"velka_to_char", 1, call<toChar>, 0},
    {"velka_to_char_data", 1, call<toCharData>, 0},
    {"velka_to_char_fmt", 2, call<toCharFmt>, 0},
};

bool isHostSchema(const char *name)
{
    // Compared without regard to case; a null name is never a host schema.
    if (!name)
        return false;
    for (const QString &schema : HostNames::schemaNames())
        if (schema.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isPasswordTable(const char *table)
{
    // Matches the two password tables by name without regard to case, whichever database the name
    // came with.
    return table && (qstricmp(table, "usuario_banco") == 0 || qstricmp(table, "papel_banco") == 0);
}

int authorize(void *p, int action, const char *arg3, const char *, const char *database, const char *)
{
    // The checks run in order. Internal statements pass everything. ATTACH and DETACH are always
    // denied. Without a role, anything that names a host schema is denied, and so is a table
    // action with no database name on a known host table. The password tables are denied to
    // everyone when the database is main or unnamed.
    const auto *session = static_cast<const HostSession *>(p);
    if (session->internalDepth > 0)
        return SQLITE_OK;
    // Attaching a schema file under another name would walk around the role.
    if (action == SQLITE_ATTACH || action == SQLITE_DETACH)
        return SQLITE_DENY;
    const bool tableAction = action == SQLITE_READ || action == SQLITE_INSERT || action == SQLITE_UPDATE
        || action == SQLITE_DELETE || action == SQLITE_DROP_TABLE;
    // A read of no column (count(*)) may come without the database's name: go by the table's.
    const bool unnamedMain = !database || qstricmp(database, "main") == 0;
    if (!session->roleEnabled) {
        if (isHostSchema(database))
            return SQLITE_DENY;
        if (tableAction && !database && arg3 && session->hostTables.contains(QByteArray(arg3).toLower()))
            return SQLITE_DENY;
    }
    if (tableAction && unnamedMain && isPasswordTable(arg3))
        return SQLITE_DENY;
    return SQLITE_OK;
}
} // namespace

// The field widths are minimums, so longer values are not cut. Example: SIF "12", day of year 32,
// a year ending in 23 and company 7 give "BR0012-03223-07".
QString HostRoutines::traceabilityCode(qint64 empresa, const QString &sif, const QDate &abate)
{
    // BR + SIF (4 digits) - day of the year (3) + year (2) - company (2): "BR4507-06524-01".
    return QStringLiteral("BR%1-%2%3-%4")
        .arg(sif, 4, QLatin1Char('0'))
        .arg(abate.dayOfYear(), 3, 10, QLatin1Char('0'))
        .arg(abate.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(empresa, 2, 10, QLatin1Char('0'));
}

void HostRoutines::install(sqlite3 *db, const std::shared_ptr<HostSession> &session)
{
    // Each function gets its own heap copy of the shared_ptr, because SQLite calls releaseShare
    // once per registration. The first failed registration throws, and the functions registered
    // before it stay in place.
    for (const RoutineEntry &r : routines) {
        auto share = std::make_unique<std::shared_ptr<HostSession>>(session);
        const int rc = sqlite3_create_function_v2(db, r.name, r.argc, SQLITE_UTF8 | r.flags, share.get(), r.fn,
                                                  nullptr, nullptr, releaseShare);
        share.release(); // SQLite calls releaseShare even when the registration fails
        if (rc != SQLITE_OK)
            throw OracleError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void HostRoutines::installAuthorizer(sqlite3 *db, HostSession *session)
{
    // The session is passed as a raw pointer, so it must outlive the connection's use of the
    // authorizer. Setting an authorizer replaces any earlier one on this connection.
    sqlite3_set_authorizer(db, authorize, session);
}
