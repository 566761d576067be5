/*
 * Runs a preflight of a host database against the library's configuration and returns one
 * PontoVerificado per point, in a fixed order of twelve. VerificaBanco builds a Verificacao, whose
 * executa checks the driver, the login and the application role in turn; when one of these three
 * fails, the points still to come are filled in as not checked and nothing else runs. Past them,
 * each check works on the shared session m_a, records one Ok, Aviso or Falha point and catches its
 * own Error, so a later point still runs. The CLAUSULA_IN check writes and removes rows under a
 * key no report uses and opens a second session to see whether they leak; its answer decides
 * whether the writing blocks of comandos run. PontoVerificado::linha turns each point into its
 * text line.
 */
#include "plugin/Verifica.h"

#include "platform/Errors.h"
#include "platform/data/Connection.h"
#include "platform/data/ConnectionDriver.h"
#include "platform/data/Query.h"
#include "reports/R213Run.h"
#include "session/LibraryConfig.h"
#include "session/U_Global_Library.h"
#include "sql/SqlTexts.h"

#include <QDateTime>
#include <QLibraryInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <cmath>
#include <memory>

namespace {
using Estado = PontoVerificado::Estado;

// A key no report writes: the scratch check's rows never meet a run's.
constexpr double kChaveVerificacao = -213;
// Three hours, 10800 seconds: the largest gap between the server's clock and the local one that
// relogio still accepts.
constexpr qint64 kRelogioMaximoSegundos = 3 * 3600;

// A message on the one line of its point.
QString semPontoFinal(QString text)
{
    // simplified folds newlines and runs of spaces into single spaces, so a driver's multi-line
    // message fits on one line; the trailing dots are chopped so callers can add exactly one, e.g.
    // "falhou.." becomes "falhou".
    text = text.simplified();
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The Qt SQL plug-in behind an engine's sessions.
QString qtDriverOf(const QString &engine)
{
    // Any engine other than oracle and postgres, including an unknown name, is checked against the
    // SQLite plug-in.
    if (engine == QLatin1String("oracle"))
        return QStringLiteral("QOCI");
    if (engine == QLatin1String("postgres"))
        return QStringLiteral("QPSQL");
    return QStringLiteral("QSQLITE");
}

QString pastaDosPlugins()
{
    // Shown in the driver point's failure message as the folder where the plug-in was looked for.
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers");
}

// Keeps copies of the configuration and the connection parameters, the main session m_a and the
// points in the order they are recorded; that order has to match the list in pulaODemais, which
// fills the rest from m_pontos.size() onward.
class Verificacao {
public:
    Verificacao(const LibraryConfig &config, const ConnectionParams &params) : m_config(config), m_params(params) {}

    std::vector<PontoVerificado> executa()
    {
        // Driver, login and role gate everything else: without a session that has the role, no
        // later query can run.
        if (!driver())
            return pulaODemais(QStringLiteral("o driver não carrega"));
        if (!login())
            return pulaODemais(QStringLiteral("o login não conecta"));
        if (!papel())
            return pulaODemais(QStringLiteral("o papel não foi habilitado"));
        // The remaining checks each push exactly one point and do not stop the run; only
        // clausulaIn's result is passed on.
        nls();
        empresa();
        permissao();
        rastreabilidade();
        const bool chavesPrivadas = clausulaIn();
        comandos(chavesPrivadas);
        loteUnico();
        indices();
        relogio();
        // m_a is set here because login succeeded; it is closed before the points are returned.
        if (m_a)
            m_a->close();
        return m_pontos;
    }

private:
    // The three recorders append one point each; m_pontos is never cleared, so a Verificacao is
    // run once.
    void ok(const QString &ponto, const QString &detalhe = QString()) { m_pontos.push_back({Estado::Ok, ponto, detalhe}); }
    void falha(const QString &ponto, const QString &detalhe) { m_pontos.push_back({Estado::Falha, ponto, detalhe}); }
    void aviso(const QString &ponto, const QString &detalhe) { m_pontos.push_back({Estado::Aviso, ponto, detalhe}); }

    // The points after one that the others need, given as not checked.
    std::vector<PontoVerificado> pulaODemais(const QString &porque)
    {
        // The twelve point names in the order executa records them; index i is the i-th point. If
        // login fails, m_pontos holds two points (driver OK, login FALHA), so entries 2 to 11 are
        // added as not checked, ten of them, giving twelve in all.
        static const QStringList ordem{
            QStringLiteral("Driver do banco"), QStringLiteral("Login"), QStringLiteral("Papel da aplicação"),
            QStringLiteral("SET_NLS_PARAMETERS"), QStringLiteral("SET_EMPRESA e Get_Empresa"), QStringLiteral("PERMISSAO_EMPRESA"),
            QStringLiteral("FORMATA_COD_RASTREABILIDADE"), QStringLiteral("CLAUSULA_IN"), QStringLiteral("Tabelas e colunas"),
            QStringLiteral("item_pedido_lote.id_item_pedido_lote"), QStringLiteral("Índices"), QStringLiteral("Relógio do servidor")};
        // Relies on every earlier check having pushed exactly one point, so the size of m_pontos
        // is the index of the first point not yet checked.
        for (qsizetype i = qsizetype(m_pontos.size()); i < ordem.size(); ++i)
            m_pontos.push_back({Estado::NaoVerificado, ordem.at(i), porque});
        // After a role failure m_a is open and is closed here; after a login failure it was
        // already reset.
        if (m_a)
            m_a->close();
        return m_pontos;
    }

    // The text of a named SQL component for the configured engine.
    QString sql(const QString &component) const { return sqlText(m_config.engine, component); }

    // A new connection, not yet open, with the configured wait limit and the host's parameters;
    // the caller opens it, and each session gets its own name.
    std::unique_ptr<Connection> sessao(const QString &nome)
    {
        auto connection = std::make_unique<Connection>(nome, ConnectionDrivers::create(m_config.engine));
        connection->driver().setWaitLimit(m_config.waitLimitSeconds);
        connection->setParams(m_params);
        return connection;
    }

    // Two stages: the Qt plug-in must load (addDatabase gives a valid handle), and then the
    // library's own driver object for the engine must be creatable.
    bool driver()
    {
        const QString ponto = QStringLiteral("Driver do banco");
        const QString qt = qtDriverOf(m_config.engine);
        bool carrega = false;
        {
            // A throwaway connection name, removed at once, so no registered connection is left
            // behind by the probe.
            const QString nome = QStringLiteral("r213-verifica-driver");
            carrega = QSqlDatabase::addDatabase(qt, nome).isValid();
            QSqlDatabase::removeDatabase(nome);
        }
        if (!carrega) {
            // The message names the plug-in, the running Qt version and the folder searched, then
            // adds advice for the engine.
            QString detalhe = QStringLiteral("o plug-in %1 do Qt %2 não carrega (procurado em %3).").arg(qt, QString::fromLatin1(qVersion()), pastaDosPlugins());
            if (m_config.engine == QLatin1String("oracle"))
                detalhe += QStringLiteral(" Compile-o do código-fonte do Qt %1 (qtbase/src/plugins/sqldrivers, com "
                                          "-DOracle_INCLUDE_DIR e -DOracle_LIBRARY do Oracle Instant Client, pacotes basic e "
                                          "sdk) e copie libqsqloci.so para essa pasta; as bibliotecas do Instant Client "
                                          "devem estar em /etc/ld.so.conf.d ou no LD_LIBRARY_PATH (docs/producao.md).")
                               .arg(QString::fromLatin1(qVersion()));
            else
                detalhe += QStringLiteral(" Instale o pacote do driver (scripts/setup).");
            falha(ponto, detalhe);
            return false;
        }
        try {
            // The created driver is discarded: only whether creating it raises matters.
            ConnectionDrivers::create(m_config.engine);
        } catch (const Error &e) {
            falha(ponto, e.message());
            return false;
        }
        ok(ponto, QStringLiteral("%1 (motor %2)").arg(qt, m_config.engine));
        return true;
    }

    bool login()
    {
        const QString ponto = QStringLiteral("Login");
        // The session kept in m_a serves every later check except the second session of
        // clausulaIn.
        m_a = sessao(QStringLiteral("r213-verifica-a"));
        try {
            m_a->open();
        } catch (const Error &e) {
            falha(ponto, QStringLiteral("%1. Confira SERVER NAME, USER NAME e PASSWORD do arquivo de conexão.").arg(semPontoFinal(e.message())));
            // Reset so that the close in pulaODemais does not touch a session that never opened.
            m_a.reset();
            return false;
        }
        // The point shows the user name from the parameters and the server name the driver derives
        // from them.
        ok(ponto, QStringLiteral("usuário %1 em %2").arg(m_params.value(QStringLiteral("User_Name")),
                                                        m_a->driver().serverName(m_params)));
        return true;
    }

    bool papel()
    {
        const QString ponto = QStringLiteral("Papel da aplicação");
        try {
            // A failure here surfaces as an Error and stops the remaining points.
            EnableRole(*m_a, m_config);
        } catch (const Error &e) {
            falha(ponto, QStringLiteral("%1. Confira [papel] nome e senha na configuração da biblioteca (%2) com o "
                                        "administrador do banco.")
                             .arg(semPontoFinal(e.message()), m_config.sourcePath.isEmpty() ? QStringLiteral("r213.ini") : m_config.sourcePath));
            return false;
        }
        ok(ponto, m_config.roleName.toUpper());
        return true;
    }

    void nls()
    {
        const QString ponto = QStringLiteral("SET_NLS_PARAMETERS");
        try {
            Statement statement(m_a.get());
            // Sets the session's formats first, then reads back a date and a number that the
            // session formats.
            statement.setSql(sql(QStringLiteral("SessaoNls")));
            statement.execute();
            Query query(m_a.get());
            query.setSql(sql(QStringLiteral("VerificaNls")));
            query.open();
            const QString data = query.fieldByName(QStringLiteral("data")).asString().trimmed();
            const QString numero = query.fieldByName(QStringLiteral("numero")).asString().trimmed();
            // Both texts must match exactly: "05/03/26" for the date (DD/MM/YY) and "1.234,5" for
            // the number; any other separator or year width is a failure.
            if (data != QLatin1String("05/03/26") || numero != QLatin1String("1.234,5")) {
                falha(ponto, QStringLiteral("a sessão formata 05/03/2026 como \"%1\" e 1234,5 como \"%2\"; o relatório espera "
                                            "\"05/03/26\" (DD/MM/YY) e \"1.234,5\" (decimal \",\", milhar \".\"). Ajuste a "
                                            "rotina SET_NLS_PARAMETERS.")
                                 .arg(data, numero));
                return;
            }
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
            return;
        }
        ok(ponto, QStringLiteral("data DD/MM/YY, decimal \",\", milhar \".\""));
    }

    double empresaPadrao() const
    {
        bool ok = false;
        // The host's default company from the parameters, trimmed; a missing or unparsable value
        // gives 0, which is then set and checked like any other code, e.g. " 12 " gives 12.
        const double value = m_params.value(kDefaultCompany).trimmed().toDouble(&ok);
        return ok ? value : 0;
    }

    void empresa()
    {
        const QString ponto = QStringLiteral("SET_EMPRESA e Get_Empresa");
        const double codigo = empresaPadrao();
        try {
            Statement statement(m_a.get());
            // The company is set on the session and then read back through Get_Empresa; the point
            // holds only when the value read equals the one set.
            statement.setSql(sql(QStringLiteral("SetEmpresa")));
            statement.paramByName(QStringLiteral("empresa")).dataType = FieldType::Float;
            statement.paramByName(QStringLiteral("empresa")).value = codigo;
            statement.execute();
            Query query(m_a.get());
            query.setSql(sql(QStringLiteral("GetEmpresa")));
            query.open();
            const double lida = query.fieldByName(QStringLiteral("EMPRESA")).asFloat();
            if (lida != codigo) {
                falha(ponto, QStringLiteral("depois de SET_EMPRESA(%1), Get_Empresa devolve %2. Ajuste as rotinas do pacote "
                                            "VELKA.PKG_VELKA.")
                                 .arg(codigo, 0, 'f', 0)
                                 .arg(lida, 0, 'f', 0));
                return;
            }
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
            return;
        }
        ok(ponto, QStringLiteral("empresa %1").arg(codigo, 0, 'f', 0));
    }

    void permissao()
    {
        const QString ponto = QStringLiteral("PERMISSAO_EMPRESA");
        const double codigo = empresaPadrao();
        try {
            // A false answer is a missing grant for the user and company; an Error from the check
            // is reported as its own message.
            if (!PermissaoEmpresa(*m_a, m_config.engine, codigo)) {
                falha(ponto, QStringLiteral("o usuário %1 não tem permissão para a empresa %2 (DEFAULT COMPANY). Conceda-a "
                                            "em velka.usuario_empresa.")
                                 .arg(m_params.value(QStringLiteral("User_Name")))
                                 .arg(codigo, 0, 'f', 0));
                return;
            }
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
            return;
        }
        ok(ponto, QStringLiteral("empresa %1 permitida").arg(codigo, 0, 'f', 0));
    }

    void rastreabilidade()
    {
        const QString ponto = QStringLiteral("FORMATA_COD_RASTREABILIDADE");
        const double codigo = empresaPadrao();
        try {
            Query query(m_a.get());
            query.setSql(sql(QStringLiteral("VerificaRastreabilidade")));
            query.paramByName(QStringLiteral("empresa")).dataType = FieldType::Float;
            query.paramByName(QStringLiteral("empresa")).value = codigo;
            query.open();
            // No row means the company itself is absent; a row with an empty code means the
            // routine ran but produced nothing for today.
            if (query.recordCount() == 0) {
                falha(ponto, QStringLiteral("a empresa %1 não está em velka_fis.empresa.").arg(codigo, 0, 'f', 0));
                return;
            }
            const QString texto = query.fieldByName(QStringLiteral("codigo")).asString().trimmed();
            if (texto.isEmpty()) {
                falha(ponto, QStringLiteral("a rotina devolveu um código vazio para a empresa %1 e a data de hoje.").arg(codigo, 0, 'f', 0));
                return;
            }
            ok(ponto, QStringLiteral("empresa %1, hoje: %2").arg(codigo, 0, 'f', 0).arg(texto));
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
        }
    }

    // How many scratch rows under kChaveVerificacao the given session sees; clausulaIn calls it on
    // both sessions.
    int contaChave(Connection &connection)
    {
        Query query(&connection);
        query.setSql(sql(QStringLiteral("VerificaChaveConta")));
        query.paramByName(QStringLiteral("chave")).dataType = FieldType::Float;
        query.paramByName(QStringLiteral("chave")).value = kChaveVerificacao;
        query.open();
        return query.fieldByName(QStringLiteral("quantidade")).asInteger();
    }

    void apagaChave(Connection &connection)
    {
        Statement statement(&connection);
        statement.setSql(sql(QStringLiteral("VerificaChaveApaga")));
        statement.paramByName(QStringLiteral("chave")).dataType = FieldType::Float;
        statement.paramByName(QStringLiteral("chave")).value = kChaveVerificacao;
        statement.execute();
    }

    // Rows written and committed stay visible to their session, and to that session only.
    bool clausulaIn()
    {
        const QString ponto = QStringLiteral("CLAUSULA_IN");
        // Set before execute so that a write that fails partway still gets its rows deleted in the
        // catch below; cleared once the delete has run.
        bool gravou = false;
        try {
            Statement grava(m_a.get());
            grava.setSql(sql(QStringLiteral("VerificaChaveGrava")));
            grava.paramByName(QStringLiteral("chave")).dataType = FieldType::Float;
            grava.paramByName(QStringLiteral("chave")).value = kChaveVerificacao;
            grava.paramByName(QStringLiteral("numero")).dataType = FieldType::Float;
            grava.paramByName(QStringLiteral("numero")).value = 1.0;
            gravou = true;
            // The count right after the commit shows whether the session keeps its own rows; the
            // second session shows whether others see them.
            grava.execute(); // committed: several statements as one unit, a block on its own
            const int propria = contaChave(*m_a);
            // The second session opens with the same parameters and role; for a session-private
            // table it sees 0 rows. E.g. propria 1 and outra 0 passes, while outra 1 means
            // concurrent runs would read each other's keys.
            std::unique_ptr<Connection> b = sessao(QStringLiteral("r213-verifica-b"));
            b->open();
            EnableRole(*b, m_config);
            const int outra = contaChave(*b);
            b->close();
            // The rows are deleted before the counts are judged, so they are gone whichever way
            // the point ends.
            apagaChave(*m_a);
            gravou = false;
            if (propria != 1) {
                falha(ponto, QStringLiteral("a linha gravada e confirmada (commit) não é mais vista pela mesma sessão (%1 linhas). "
                                            "CLAUSULA_IN deve guardar as linhas até o fim da sessão (ON COMMIT PRESERVE ROWS).")
                                 .arg(propria));
                return false;
            }
            if (outra != 0) {
                falha(ponto, QStringLiteral("outra sessão vê as linhas desta (%1 linhas): sessões simultâneas misturariam suas "
                                            "chaves. CLAUSULA_IN deve ser privada de cada sessão (tabela temporária global).")
                                 .arg(outra));
                return false;
            }
        } catch (const Error &e) {
            // The delete is tried only on a live session, and its own error is swallowed so the
            // first error is the one reported.
            if (gravou && m_a->connected()) {
                try {
                    apagaChave(*m_a);
                } catch (const Error &) {
                }
            }
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
            return false;
        }
        ok(ponto, QStringLiteral("linhas ficam na sessão depois do commit e outra sessão não as vê"));
        return true;
    }

    // Every statement of a run and of the search framework, run to no rows (or, for the blocks that
    // write the keys, run and undone).
    void comandos(bool chavesPrivadas)
    {
        const QString ponto = QStringLiteral("Tabelas e colunas");
        // Bound into every statement that has a data parameter, so each statement runs without
        // touching report rows.
        const R213Selection nenhuma{-1, QDate(1900, 1, 1), -1, -1};
        // Names the component being run, so the failure message says which statement broke.
        QString atual;
        int quantos = 0;
        try {
            for (const char *component : {"Q_InsereOP", "Q_InsereRegistroAbate"}) {
                atual = QLatin1String(component);
                if (!chavesPrivadas)
                    continue; // a shared scratch table is not written, not even for a moment
                // Each writing block runs inside a transaction that is always rolled back: its
                // statements execute for real, but nothing they write stays.
                QSqlDatabase db = m_a->database();
                if (!db.transaction())
                    m_a->raiseError(db.lastError().text(), db.lastError());
                try {
                    // One component may hold several statements; each is run on its own.
                    for (const QString &text : splitStatements(sql(atual))) {
                        Statement statement(m_a.get());
                        statement.setSql(text);
                        if (statement.params().find(QStringLiteral("data")))
                            R213Run::bindSelection(statement.params(), nenhuma, m_config.engine);
                        statement.execute();
                    }
                } catch (...) {
                    // Rolls back before rethrowing so a failed block leaves no open transaction on
                    // m_a.
                    db.rollback();
                    throw;
                }
                // A rollback that fails is raised like any other error and ends this point as a
                // failure.
                if (!db.rollback())
                    m_a->raiseError(db.lastError().text(), db.lastError());
                // Counted only when the block actually ran, so skipped blocks do not add to
                // quantos.
                ++quantos;
            }
            for (const char *component : {"Q_Empresa", "Q_Destino", "Q_Relatorio", "Q_RegistrosTodos", "Q_Registros"}) {
                atual = QLatin1String(component);
                Query query(m_a.get());
                query.setSql(sql(atual));
                if (query.params().find(QStringLiteral("data")))
                    R213Run::bindSelection(query.params(), nenhuma, m_config.engine);
                // Components filtered by product get -1 for it, like the other selection values.
                if (Param *p = query.params().find(QStringLiteral("sequencial_produto"))) {
                    p->dataType = FieldType::Float;
                    p->value = -1.0;
                }
                query.open();
                ++quantos;
            }
            atual = QStringLiteral("pesquisa");
            Query pesquisa(m_a.get());
            // The search query is Q_Destino wrapped in SELECT * FROM ( and closed by the two
            // search components. With a private table eight statements are counted (two blocks,
            // five queries, this one); otherwise six.
            pesquisa.setSql(QStringLiteral("SELECT * FROM (\n%1\n%2\n%3")
                                .arg(sql(QStringLiteral("Q_Destino")), sql(QStringLiteral("PesquisaFimVisao")),
                                     sql(QStringLiteral("PesquisaSemLinhas"))));
            pesquisa.open();
            ++quantos;
        } catch (const Error &e) {
            falha(ponto, QStringLiteral("%1: %2. Uma tabela ou coluna que o relatório lê falta ou tem outro nome.")
                             .arg(atual, semPontoFinal(e.message())));
            return;
        }
        // Skipped writing blocks turn the point into a warning even when every read passed.
        if (!chavesPrivadas)
            aviso(ponto, QStringLiteral("%1 comandos de leitura conferem; os blocos que gravam CLAUSULA_IN não foram executados "
                                        "porque a tabela não é privada da sessão.")
                             .arg(quantos));
        else
            ok(ponto, QStringLiteral("%1 comandos do relatório e da pesquisa executados sem linhas").arg(quantos));
    }

    void loteUnico()
    {
        const QString ponto = QStringLiteral("item_pedido_lote.id_item_pedido_lote");
        try {
            Query query(m_a.get());
            query.setSql(sql(QStringLiteral("VerificaLoteUnico")));
            query.open();
            // Any repeated value fails the point; the message carries the count.
            const int repetidos = query.fieldByName(QStringLiteral("repetidos")).asInteger();
            if (repetidos > 0) {
                falha(ponto, QStringLiteral("%1 valor(es) repetido(s) em velka_ven.item_pedido_lote; as linhas de conferência contam cada "
                                            "caixa uma vez por lote de item de pedido. Torne a coluna única (chave primária).")
                                 .arg(repetidos));
                return;
            }
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
            return;
        }
        ok(ponto, QStringLiteral("único"));
    }

    void indices()
    {
        const QString ponto = QStringLiteral("Índices");
        struct Coluna {
            const char *esquema, *tabela, *coluna;
        };
        // Ten join and filter columns, each looked up with VerificaIndice; a count of 0 lists the
        // column as missing.
        static const Coluna colunas[] = {
            {"velka_ven", "pedido", "data_faturamento"},          {"velka_ven", "item_pedido", "sequencial_pedido"},
            {"velka_ven", "item_pedido_lote", "sequencial_item_pedido"}, {"velka_pcp", "lote_entrada", "id_item_pedido_lote"},
            {"velka_pcp", "lote_entrada", "id_tabela_pcp"},        {"velka_pcp", "item_tabela_pcp", "id_tabela_pcp"},
            {"velka_pcp", "ordem_producao", "id_tabela_pcp"},      {"velka_pec", "pesagem_desossa", "id_lote_entrada"},
            {"velka_pcp", "quarteio", "id_lote_entrada"},          {"velka_pec", "registro_abate", "id_lote_abate"},
        };
        QStringList faltam;
        try {
            for (const Coluna &c : colunas) {
                Query query(m_a.get());
                query.setSql(sql(QStringLiteral("VerificaIndice")));
                for (const auto &[nome, valor] : {std::pair{"esquema", c.esquema}, std::pair{"tabela", c.tabela}, std::pair{"coluna", c.coluna}}) {
                    Param &p = query.paramByName(QLatin1String(nome));
                    p.dataType = FieldType::String;
                    p.value = QString::fromLatin1(valor);
                }
                query.open();
                if (query.fieldByName(QStringLiteral("quantidade")).asInteger() == 0)
                    faltam << QStringLiteral("%1.%2(%3)").arg(QLatin1String(c.esquema), QLatin1String(c.tabela), QLatin1String(c.coluna));
            }
        } catch (const Error &e) {
            // Unreadable index data and missing indices are warnings, not failures: the report
            // still runs without them.
            aviso(ponto, QStringLiteral("não foi possível ler os índices: %1.").arg(semPontoFinal(e.message())));
            return;
        }
        if (!faltam.isEmpty()) {
            aviso(ponto, QStringLiteral("sem índice em %1: o relatório funciona, mas percorre a tabela inteira. Peça os índices "
                                        "ao administrador do banco.")
                             .arg(faltam.join(QStringLiteral(", "))));
            return;
        }
        // std::size(colunas) is 10, the number of columns checked.
        ok(ponto, QStringLiteral("%1 colunas de junção e filtro indexadas").arg(std::size(colunas)));
    }

    void relogio()
    {
        const QString ponto = QStringLiteral("Relógio do servidor");
        try {
            Query query(m_a.get());
            query.setSql(sql(QStringLiteral("DataHoraServidor")));
            query.open();
            // The server's time as a QDateTime; a value that does not convert is invalid and fails
            // the point below.
            const QDateTime servidor = query.fieldByName(QStringLiteral("Data")).value().toDateTime();
            const QDateTime local = QDateTime::currentDateTime();
            // Positive when the local clock is ahead; llabs judges both directions. E.g. server
            // 10:00, local 13:30 gives 12600 s, over 10800, a failure; local 12:59 gives 10740 s
            // and passes.
            const qint64 diferenca = servidor.secsTo(local);
            const QString texto = QStringLiteral("servidor %1, local %2")
                                      .arg(servidor.toString(QStringLiteral("dd/MM/yyyy HH:mm")), local.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
            if (!servidor.isValid() || std::llabs(diferenca) > kRelogioMaximoSegundos) {
                falha(ponto, texto + QStringLiteral(": diferença maior que 3 horas. Acerte o relógio ou o fuso de um dos dois."));
                return;
            }
            ok(ponto, texto);
        } catch (const Error &e) {
            falha(ponto, semPontoFinal(e.message()) + QLatin1Char('.'));
        }
    }

    // Held by value, so the Verificacao does not depend on the caller's objects while it runs.
    LibraryConfig m_config;
    ConnectionParams m_params;
    // The main session, created by login and reset when it cannot open.
    std::unique_ptr<Connection> m_a;
    // The points in recording order, which is also the index into the list in pulaODemais.
    std::vector<PontoVerificado> m_pontos;
};
} // namespace

QString PontoVerificado::linha() const
{
    // Indexed by the value of estado, so the four prefixes must stay in the order of Estado's
    // values; e.g. a failed login becomes "FALHA Login: …".
    static const char *const prefixos[] = {"OK", "AVISO", "FALHA", "NÃO VERIFICADO"};
    QString line = QStringLiteral("%1 %2").arg(QString::fromUtf8(prefixos[int(estado)]), ponto);
    // A point without detail prints only its prefix and name.
    if (!detalhe.isEmpty())
        line += QStringLiteral(": ") + detalhe;
    return line;
}

std::vector<PontoVerificado> VerificaBanco(const LibraryConfig &config, const ConnectionParams &params)
{
    // A fresh Verificacao per call, since its points list is never cleared.
    return Verificacao(config, params).executa();
}
