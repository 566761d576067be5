/*
 * Builds, holds and releases the eight library-wide tables that map dataset column names to JSON
 * keys. Each table is filled from a constant array of rows. tableDefinitions() pairs every array
 * with the global pointer it fills, and both buildIntegrationMappings() and
 * releaseIntegrationMappings() walk that one list, so tables are built and released in the same
 * order. A TTabelaMapeamento owns its mappings and answers lookups by column name with a linear
 * search. Readers may use the tables only between a build and the next release, while the pointers
 * are set.
 */
#include "integration/UMapeamentoDadosParaJSON.h"

#include <array>
#include <span>

std::unique_ptr<TTabelaMapeamento> MapeamentoLoteAbate;
std::unique_ptr<TTabelaMapeamento> MapeamentoNotasFiscais;
std::unique_ptr<TTabelaMapeamento> MapeamentoClassificacao;
std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaPesoLote;
std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaPeso;
std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaLote;
std::unique_ptr<TTabelaMapeamento> MapeamentoLoteFornecedor;
std::unique_ptr<TTabelaMapeamento> MapeamentoLadoCarcaca;

// Appends without looking for an existing name, so a repeated name becomes a later entry that
// indexOf and find never reach; the entry takes ownership of the mapping.
void TTabelaMapeamento::add(const QString &texto, std::unique_ptr<TDeDadosParaJSON> mapeamento)
{
    m_entries.push_back(Entry{texto, std::move(mapeamento)});
}

// Scans from the front with an exact QString comparison. In the LoteAbate table the name " "
// appears five times, and indexOf(" ") returns 6, the position of the faz_num_lar_lau row.
int TTabelaMapeamento::indexOf(const QString &texto) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].texto == texto)
            return int(i);
    }
    return -1;
}

// Returns a pointer the table still owns, valid until the next release. It is also nullptr for a
// name that is present once destroyMappings has run, because the entry stays with an empty
// mapping.
const TDeDadosParaJSON *TTabelaMapeamento::find(const QString &texto) const
{
    const int index = indexOf(texto);
    return index < 0 ? nullptr : m_entries[std::size_t(index)].mapeamento.get();
}

void TTabelaMapeamento::destroyMappings() noexcept
{
    for (Entry &entry : m_entries) {
        // One mapping that fails to go must not keep the others alive.
        try {
            // Each reset runs ~TDeDadosParaJSON and lowers liveInstances() by one. Resetting an
            // already empty pointer does nothing, so a second pass over the same table is
            // harmless.
            entry.mapeamento.reset();
        } catch (...) {
        }
    }
}

namespace {

// The fields run column, type, key, while the TDeDadosParaJSON constructor takes column, key,
// type; buildIntegrationMappings reorders them.
struct Row {
    const char *colunaDataSet;
    TJSONTipoCampo tipo;
    const char *chaveAPI;
};

// Several farm registrations have no dataset column yet: their column name is a single space.
constexpr Row kLoteAbate[] = {
    {"NUMERO_ORDEM_PRODUCAO", tpString, "nr_op"},
    {"DATA_ABATE", tpDate, "dt_abate"},
    {"CNPJ_FRIGORIFICO", tpString, "cnpj_emp_destino"},
    {"PROPRIEDADE_RURAL", tpString, "faz_nome"},
    {"NUMERO_CAR", tpString, "faz_num_car"},
    {"INCRA", tpString, "faz_num_incra"},
    {" ", tpString, "faz_num_lar_lau"},
    {" ", tpString, "faz_num_licenca_ambiental"},
    {" ", tpString, "faz_num_licenca_operacao"},
    {"NIRF", tpString, "faz_num_nirf"},
    {" ", tpString, "faz_num_sisbov"},
    {"PROPRIEDADE_ENDERECO", tpString, "faz_endereco"},
    {"PROPRIEDADE_CIDADE", tpString, "faz_cidade"},
    {"PROPRIEDADE_ESTADO", tpString, "faz_estado"},
    {"PROPRIEDADE_CEP", tpString, "faz_cep"},
    {"ID_LOTE_ECOTRACE", tpString, "nr_lote_abate"},
    {"SEQUENCIA", tpString, "nr_escala_abate"},
    {"SEQUENCIA_INICIAL_LOTE", tpString, "nr_seq_abate"},
    {"CURRAIS", tpString, "nr_currais"},
    {"SIGLA", tpString, "mercado"},
    {"QUANTIDADE", tpInteger, "qtde"},
    {"ESPECIE", tpString, "tipo_animal"},
    {"GTAS", tpString, "gtas"},
    {"NOME_PRODUTOR", tpString, "prod_nome_razaosocial"},
    {"CNPJ_PROPRIEDADE", tpString, "prod_cpf_cnpj"},
    {"INSCRICAO_PRODUTOR", tpString, "prod_num_ie"},
    {"NUMERO_RG", tpString, "prod_rg"},
    {"RG_ORGAO_EMISSOR", tpString, "prod_rg_orgaoemissor"},
    {"DATA_NASCIMENTO_FORNECEDOR", tpDate, "prod_dt_nascimento"},
    {"ENDERECO", tpString, "prod_endereco"},
    {"CIDADE", tpString, "prod_cidade"},
    {"UF", tpString, "prod_estado"},
    {"CEP", tpString, "prod_cep"},
    {"E_MAIL", tpString, "prod_email"},
    {" ", tpDate, "dt_alteracao_escala"},
    {"NUMERO_MONITORAMENTO_TAC", tpString, "id_monitoramento"},
};

constexpr Row kNotasFiscais[] = {
    {"CHAVE_ACESSO", tpString, "chave"},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", tpString, "numero"},
    {"SERIE", tpString, "serie"},
};

// These column names are lower case. Lookups compare letter case, so "DATA_ABATE" would not find
// "data_abate" here.
constexpr Row kClassificacao[] = {
    {"id_acabamento", tpInteger, "in_id_acabamento"},
    {"id_conformacao", tpInteger, "in_id_conformacao"},
    {"id_contusao", tpInteger, "in_flag_contusao"},
    {"data_abate", tpDate, "in_dt_abate"},
    {"id_destino_abate", tpInteger, "in_id_destino_abate"},
    {"id_destino_mercado", tpNumeric, "in_id_destino_mercado"},
    {"st_genero_animal", tpString, "in_st_genero_animal"},
    {"st_forn_cpf_cnpj", tpString, "in_st_forn_cpf_cnpj"},
    {"id_escala_abate", tpInteger, "in_nr_escala_abate"},
    {"id_empresa_abate", tpString, "in_id_empresa_abate"},
    {"st_forn_ie", tpString, "in_st_forn_ie"},
    {"id_status_integracao", tpInteger, "in_id_status_integracao"},
    {"nr_banda", tpInteger, "in_nr_banda"},
    {"id_maturidade", tpInteger, "in_id_maturidade"},
    {"nr_lote_abate", tpString, "in_nr_lote_abate"},
    {"id_raca", tpInteger, "in_id_raca"},
    {"nr_sequencial", tpInteger, "in_nr_sequencial"},
    {"nr_sequencial_final", tpInteger, "in_nr_sequencial_final"},
    {"st_sisbov", tpString, "in_st_sisbov"},
    {"st_chip", tpString, "in_st_chip"},
    {"peso", tpNumeric, "in_peso"},
    {"in_dif", tpString, "in_dif"},
    {"cod_barra_ind", tpString, "in_cod_barra_ind"},
};

// The first three rows here match kCarcacaPeso and kCarcacaLote. This table carries both the PESO
// row and the ID_LOTE_ECOTRACE row.
constexpr Row kCarcacaPesoLote[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"PESO", tpNumeric, "in_peso"},
    {"ID_LOTE_ECOTRACE", tpString, "in_nr_lote_abate"},
};

constexpr Row kCarcacaPeso[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"PESO", tpNumeric, "in_peso"},
};

constexpr Row kCarcacaLote[] = {
    {"DATA_ABATE", tpDate, "in_dt_abate"},
    {"SEQUENCIA", tpInteger, "in_nr_sequencial"},
    {"CARCACA", tpInteger, "in_nr_banda"},
    {"ID_LOTE_ECOTRACE", tpString, "in_nr_lote_abate"},
};

constexpr Row kLoteFornecedor[] = {
    {"data_abate", tpDate, "v_dt_abate"},
    {"st_forn_cpf_cnpj", tpString, "v_forn_cpf_cnpj"},
    {"st_forn_ie", tpString, "v_forn_ie"},
    {"forn_nfs", tpString, "v_forn_nfes"},
    {"nr_lote_abate", tpString, "v_nr_lote_abate"},
    {"nr_sequencial", tpInteger, "v_nr_sequencial"},
    {"nr_sequencial_final", tpInteger, "v_nr_sequencial_final"},
    {"id_escala_abate", tpInteger, "v_nr_escala_abate"},
};

constexpr Row kLadoCarcaca[] = {
    {"dt_abate", tpDate, "in_dt_abate"},
    {"nr_sequencial", tpInteger, "in_nr_sequencial"},
    {"nr_lote_abate", tpString, "in_nr_lote_abate"},
    {"nr_lado", tpInteger, "in_nr_lado"},
};

// Points at the global unique_ptr itself, so building can set it and releasing can clear it
// through the same entry. The span views a constexpr array without copying its rows.
struct TableDefinition {
    std::unique_ptr<TTabelaMapeamento> *reference;
    std::span<const Row> rows;
};

// The tables in the order they are built and released.
std::array<TableDefinition, 8> tableDefinitions()
{
    // Built again on each call, but every call points at the same globals and arrays.
    return {{
        {&MapeamentoLoteAbate, kLoteAbate},
        {&MapeamentoNotasFiscais, kNotasFiscais},
        {&MapeamentoClassificacao, kClassificacao},
        {&MapeamentoCarcacaPesoLote, kCarcacaPesoLote},
        {&MapeamentoCarcacaPeso, kCarcacaPeso},
        {&MapeamentoCarcacaLote, kCarcacaLote},
        {&MapeamentoLoteFornecedor, kLoteFornecedor},
        {&MapeamentoLadoCarcaca, kLadoCarcaca},
    }};
}

} // namespace

void buildIntegrationMappings()
{
    // A second call therefore starts from null tables, with the old mappings destroyed through
    // destroyMappings just as at unload.
    releaseIntegrationMappings();
    for (const TableDefinition &definition : tableDefinitions()) {
        auto table = std::make_unique<TTabelaMapeamento>();
        for (const Row &row : definition.rows) {
            // The converted name is both the entry's key and the mapping's own copy, so
            // find(name)->NomeColunaDataSet() equals name until setNomeColunaDataSet changes that
            // copy.
            const QString coluna = QString::fromUtf8(row.colunaDataSet);
            table->add(coluna, std::make_unique<TDeDadosParaJSON>(
                                   coluna, QString::fromUtf8(row.chaveAPI), row.tipo));
        }
        *definition.reference = std::move(table);
    }
}

void releaseIntegrationMappings() noexcept
{
    for (const TableDefinition &definition : tableDefinitions()) {
        // The check covers a release before any build, or a second release in a row.
        if (*definition.reference)
            (*definition.reference)->destroyMappings();
        // Destroys the table, whose entries now hold only names, and leaves the global null.
        definition.reference->reset();
    }
}
