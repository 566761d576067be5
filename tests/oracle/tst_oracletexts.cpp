// The Oracle statements as Oracle would receive them. A connection driver that declares what Qt's OCI
// driver declares records every text of the session set-up, the window's lists, a whole report run and
// the search framework's compositions, after Qt's placeholder rewriting; the shipping date is bound as
// text for to_date; and every recorded text parses under sqlfluff's Oracle grammar (one call for all).
#include "RecordingOciDriver.h"

#include "platform/data/Connection.h"
#include "platform/data/Query.h"
#include "reports/R213Run.h"
#include "search/PesquisaJanela.h"
#include "session/U_Global_Library.h"
#include "sql/SqlTexts.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QDate kShippingDate(2026, 3, 5);

// Constructs Oracle accepts and sqlfluff's Oracle grammar (1.4.5) lacks: the one list of what is
// checked otherwise. A statement matching `pattern` is checked as `replacement` (empty: the pattern
// itself is the whole check).
struct Allowance {
    QString construct;
    QRegularExpression pattern;
    QString replacement;
};
const std::vector<Allowance> &allowances()
{
    static const std::vector<Allowance> list{
        {QStringLiteral("DELETE sem FROM"),
         QRegularExpression(QStringLiteral("^DELETE\\s+(?!FROM\\b)"), QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("DELETE FROM ")},
        {QStringLiteral("SET ROLE ... IDENTIFIED BY"),
         QRegularExpression(QStringLiteral("^SET ROLE [A-Za-z][A-Za-z0-9_$#]* IDENTIFIED BY \"[A-Z0-9]*\"$")), QString()},
        // A procedure called as a statement of a block: its arguments are checked as a function's.
        {QStringLiteral("chamada de procedimento em bloco"),
         QRegularExpression(QStringLiteral("^([A-Za-z_][A-Za-z0-9_$#]*(\\.[A-Za-z_][A-Za-z0-9_$#]*)*(\\(.*\\))?)$"),
                            QRegularExpression::DotMatchesEverythingOption),
         QStringLiteral("select \\1 from dual")},
    };
    return list;
}

// A block's statements; any other text is one statement.
QStringList statementsOf(const QString &text)
{
    static const QRegularExpression block(QStringLiteral("^BEGIN\\s(.*)\\bEND;$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = block.match(text.trimmed());
    if (!m.hasMatch())
        return {text.trimmed()};
    QStringList out;
    for (const QString &s : splitStatements(m.captured(1)))
        out << s.trimmed();
    return out;
}

// The statement as the grammar is given it, or empty when an allowance is the whole check.
QString asChecked(const QString &statement, QString *allowed)
{
    for (const Allowance &a : allowances()) {
        if (!a.pattern.match(statement).hasMatch())
            continue;
        *allowed = a.construct;
        if (a.replacement.isEmpty())
            return QString();
        QString s = statement;
        return s.replace(a.pattern, a.replacement);
    }
    return statement;
}

bool hasUnparsable(const QJsonValue &v)
{
    if (v.isArray()) {
        for (const QJsonValue &e : v.toArray())
            if (hasUnparsable(e))
                return true;
    } else if (v.isObject()) {
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() == QLatin1String("unparsable") || hasUnparsable(it.value()))
                return true;
    }
    return false;
}
} // namespace

class TestOracleTexts : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingOciConnectionDriver> m_driver;
    std::unique_ptr<Connection> m_connection;
    SentLog m_sent;

    // Everything a session sends: the set-up, the window's lists, a run of the report with its check
    // rows, and the search framework's statements in every condition it composes.
    void recordEverything()
    {
        m_driver = std::make_shared<RecordingOciConnectionDriver>();
        m_connection = std::make_unique<Connection>(QStringLiteral("oracle-gravado"), m_driver);
        LibraryConfig config;
        config.engine = QStringLiteral("oracle");
        config.rolePassword = QStringLiteral("SENHADETESTE0000000000000001");
        m_connection->setParam(kDefaultCompany, QStringLiteral("1"));
        m_connection->afterConnect = [config](Connection &c) { RunSessionSetUp(c, config); };
        m_connection->open();

        for (const char *component : {"Q_Empresa", "Q_Destino", "GetEmpresa", "DataHoraServidor"}) {
            Query q(m_connection.get());
            q.setSql(sqlText(QStringLiteral("oracle"), QLatin1String(component)));
            q.open();
        }
        {
            Query q(m_connection.get()); // as PermissaoEmpresa sends it (this driver answers no rows to read)
            q.setSql(sqlText(QStringLiteral("oracle"), QStringLiteral("PermissaoEmpresa")));
            q.paramByName(QStringLiteral("empresa")).dataType = FieldType::Float;
            q.paramByName(QStringLiteral("empresa")).value = 1.0;
            q.open();
        }

        R213Run run(m_connection.get(), QStringLiteral("oracle"));
        run.execute(R213Selection{1, kShippingDate, 7, 0});
        run.Q_RegistrosTodos->open(); // as the report opens it for its first group

        recordSearches();
        recordPreflight();
        m_sent = *m_driver->log;
    }

    // The preflight's own statements (r213-host verifica), each with its parameters bound.
    void recordPreflight()
    {
        for (const char *component : {"VerificaNls", "VerificaRastreabilidade", "VerificaChaveGrava", "VerificaChaveConta",
                                      "VerificaChaveApaga", "VerificaLoteUnico", "VerificaIndice"}) {
            Query q(m_connection.get());
            q.setSql(sqlText(QStringLiteral("oracle"), QLatin1String(component)));
            for (int i = 0; i < q.params().count(); ++i)
                q.params().at(i).value = QStringLiteral("1");
            if (q.sql().startsWith(QLatin1String("select")))
                q.open();
            else
                q.execute();
        }
    }

    void recordSearches()
    {
        using namespace Pesquisa;
        const QString view = QStringLiteral("select d.id_destino_abate, d.descricao from velka_pec.destino_abate d");
        prepareSearch(m_connection.get());
        // The description of a search's columns, read without rows.
        {
            Query q(m_connection.get());
            q.setSql(QStringLiteral("SELECT * FROM (\n%1\n%2\n%3")
                         .arg(view, engineSql(m_connection.get(), QStringLiteral("PesquisaFimVisao")),
                              engineSql(m_connection.get(), QStringLiteral("PesquisaSemLinhas"))));
            q.open();
        }
        for (const CaseMode mode : {CaseMode::Maiusculas, CaseMode::Minusculas, CaseMode::Identico}) {
            for (const QString &operador : operadores()) {
                QStringList lines{QStringLiteral("SELECT * FROM ("), view,
                                  engineSql(m_connection.get(), QStringLiteral("PesquisaFimVisao")), kWhereMarker, kOrderByMarker};
                QString word;
                putCondition(lines, conditionLine(m_connection.get(), QStringLiteral("DESCRICAO"), mode, operador,
                                                  QStringLiteral("Ab"), &word));
                putOrderBy(lines, QStringLiteral("ORDER BY %1").arg(quoteIdentifier(QStringLiteral("DESCRICAO"))));
                Query q(m_connection.get());
                q.setSql(lines.join(QLatin1Char('\n')));
                q.paramByName(kWordParam).value = word;
                q.open();
            }
        }
    }

    const SentStatement &sentContaining(const QString &piece)
    {
        for (const SentStatement &s : m_sent)
            if (s.text.contains(piece))
                return s;
        QTest::qFail(qPrintable(QStringLiteral("nada enviado com %1").arg(piece)), __FILE__, __LINE__);
        throw std::runtime_error("not sent");
    }

private slots:
    void initTestCase()
    {
        recordEverything();
        QVERIFY(m_sent.size() > 30);
    }

    // Qt rewrote every placeholder to its :0, :1... form; no :name is left for the driver.
    void everyPlaceholderIsPositional()
    {
        static const QRegularExpression named(QStringLiteral(":[A-Za-z_]"));
        for (const SentStatement &s : m_sent)
            QVERIFY2(parameterNames(s.text).isEmpty() || !named.match(s.text).hasMatch(), qPrintable(s.text.left(200)));
    }

    // The shipping date goes as the text dd/mm/yyyy, by position, into to_date; the numbers as numbers.
    void shippingDateBindsAsText_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("Q_InsereOP") << QStringLiteral("INSERT INTO VELKA.CLAUSULA_IN");
        QTest::newRow("Q_Relatorio") << QStringLiteral("v.descricao_destino titulo_relatorio");
        QTest::newRow("Q_RegistrosTodos") << QStringLiteral("with produtos as");
    }
    void shippingDateBindsAsText()
    {
        QFETCH(QString, piece);
        const SentStatement &s = sentContaining(piece);
        static const QRegularExpression date(QStringLiteral("p\\.data_faturamento = to_date\\(:(\\d+), 'DD/MM/YYYY'\\)"));
        const QRegularExpressionMatch m = date.match(s.text);
        QVERIFY2(m.hasMatch(), qPrintable(s.text));
        const QVariant value = s.values.value(m.captured(1).toInt());
        QCOMPARE(value.metaType().id(), int(QMetaType::QString));
        QCOMPARE(value.toString(), QStringLiteral("05/03/2026"));
        static const QRegularExpression empresa(QStringLiteral("p\\.codigo_empresa = :(\\d+)"));
        const QVariant company = s.values.value(empresa.match(s.text).captured(1).toInt());
        QCOMPARE(company.metaType().id(), int(QMetaType::Double));
        QCOMPARE(company.toDouble(), 1.0);
    }

    // Every statement sent, blocks split into their statements, parses under the Oracle grammar.
    void everySentStatementParses()
    {
        const QString sqlfluff = QStandardPaths::findExecutable(QStringLiteral("sqlfluff"));
        QVERIFY2(!sqlfluff.isEmpty(), "sqlfluff não instalado (scripts/setup o instala)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList checked; // one file per distinct statement
        QStringList allowedOnly;
        int maxBind = 0;
        static const QRegularExpression bind(QStringLiteral(":(\\d+)"));
        for (const SentStatement &s : m_sent) {
            for (const QString &statement : statementsOf(s.text)) {
                QString allowed;
                const QString text = asChecked(statement, &allowed);
                if (text.isEmpty()) {
                    allowedOnly << allowed;
                    continue;
                }
                if (checked.contains(text))
                    continue;
                for (auto it = bind.globalMatch(text); it.hasNext();)
                    maxBind = std::max(maxBind, it.next().captured(1).toInt());
                checked << text;
            }
        }
        QVERIFY(checked.size() > 20);
        QCOMPARE(allowedOnly.size(), 1); // the role, once per session
        QDir out(dir.path());
        QVERIFY(out.mkdir(QStringLiteral("sql")));
        for (int i = 0; i < checked.size(); ++i) {
            QFile f(out.filePath(QStringLiteral("sql/%1.sql").arg(i, 3, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(checked.at(i).toUtf8() + "\n") > 0);
            QVERIFY(f.flush());
        }
        // Qt's OCI placeholders (:0, :1...) are bind variables to the grammar only through sqlfluff's
        // placeholder templater; any value stands for them.
        QString config = QStringLiteral("[sqlfluff]\ndialect = oracle\ntemplater = placeholder\nlarge_file_skip_byte_limit = 0\n\n"
                                        "[sqlfluff:templater:placeholder]\nparam_style = numeric_colon\n");
        for (int i = 0; i <= maxBind; ++i)
            config += QStringLiteral("%1 = 0\n").arg(i);
        QFile cfg(out.filePath(QStringLiteral("sqlfluff.cfg")));
        QVERIFY(cfg.open(QIODevice::WriteOnly) && cfg.write(config.toUtf8()) > 0 && cfg.flush());
        cfg.close();

        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(sqlfluff, {QStringLiteral("parse"), QStringLiteral("--config"), cfg.fileName(), QStringLiteral("--nocolor"),
                           QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("sql")});
        QVERIFY(p.waitForStarted());
        QVERIFY(p.waitForFinished(-1));
        const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
        QVERIFY2(doc.isArray(), p.readAllStandardError().constData());
        const QJsonArray files = doc.array();
        QCOMPARE(files.size(), checked.size());
        QStringList failed;
        for (const QJsonValue &file : files) {
            const QJsonObject o = file.toObject();
            if (!o.contains(QLatin1String("segments")) || hasUnparsable(o.value(QLatin1String("segments")))) {
                const int index = QFileInfo(o.value(QLatin1String("filepath")).toString()).baseName().toInt();
                failed << checked.value(index);
            }
        }
        QVERIFY2(failed.isEmpty(), qPrintable(QStringLiteral("Não analisável pela gramática Oracle:\n") + failed.join(QStringLiteral("\n----\n"))));
    }

    // The allowances and the splitting of blocks, on the shapes they exist for.
    void allowancesAndBlocks()
    {
        QCOMPARE(statementsOf(QStringLiteral("BEGIN\n  DELETE T WHERE A = 1;\n  INSERT INTO T (A) select 1 from dual;\nEND;")),
                 (QStringList{"DELETE T WHERE A = 1", "INSERT INTO T (A) select 1 from dual"}));
        QString allowed;
        QCOMPARE(asChecked(QStringLiteral("DELETE VELKA.CLAUSULA_IN WHERE CHAVE = 1"), &allowed),
                 QStringLiteral("DELETE FROM VELKA.CLAUSULA_IN WHERE CHAVE = 1"));
        QCOMPARE(asChecked(QStringLiteral("DELETE FROM T WHERE A = 1"), &allowed), QStringLiteral("DELETE FROM T WHERE A = 1"));
        QCOMPARE(asChecked(QStringLiteral("SET ROLE VELKA_USER IDENTIFIED BY \"ABC123\""), &allowed), QString());
        // Anything more after the role's quoted password is no allowance.
        QCOMPARE(asChecked(QStringLiteral("SET ROLE VELKA_USER IDENTIFIED BY \"A\" x"), &allowed),
                 QStringLiteral("SET ROLE VELKA_USER IDENTIFIED BY \"A\" x"));
        QCOMPARE(asChecked(QStringLiteral("VELKA.PKG_VELKA.SET_EMPRESA(:0)"), &allowed),
                 QStringLiteral("select VELKA.PKG_VELKA.SET_EMPRESA(:0) from dual"));
    }
};

QTEST_MAIN(TestOracleTexts)
#include "tst_oracletexts.moc"
