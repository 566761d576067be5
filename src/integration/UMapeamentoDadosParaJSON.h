#pragma once
// The eight tables that map dataset columns to the JSON keys of the traceability integration.
// The library builds them when it loads and releases them when it unloads; integration code reads
// them in between. They are never built by static initialisers: the layer is a static library
// inside a shared one, so the load and unload code calls buildIntegrationMappings() and
// releaseIntegrationMappings() explicitly.
#include "integration/UDeDadosParaJSON.h"

#include <QString>
#include <memory>
#include <vector>

// An ordered table of (dataset column name, mapping) entries. Entries stay in the order added;
// duplicate names are kept, and a lookup by name finds the first.
class TTabelaMapeamento {
public:
    struct Entry {
        QString texto;
        std::unique_ptr<TDeDadosParaJSON> mapeamento;
    };

    void add(const QString &texto, std::unique_ptr<TDeDadosParaJSON> mapeamento);
    int count() const { return int(m_entries.size()); }
    const Entry &at(int index) const { return m_entries.at(std::size_t(index)); }
    auto begin() const { return m_entries.cbegin(); }
    auto end() const { return m_entries.cend(); }

    // Position of the first entry named exactly `texto` (letter case counts), or -1.
    int indexOf(const QString &texto) const;
    // Mapping of the first entry named exactly `texto`, or nullptr.
    const TDeDadosParaJSON *find(const QString &texto) const;

    // Destroys every entry's mapping, first entry first; an error while destroying one entry
    // does not stop the others. The entries stay, without their mappings.
    void destroyMappings() noexcept;

private:
    std::vector<Entry> m_entries;
};

// The library-wide tables: set from load to unload, null otherwise.
extern std::unique_ptr<TTabelaMapeamento> MapeamentoLoteAbate;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoNotasFiscais;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoClassificacao;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaPesoLote;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaPeso;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoCarcacaLote;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoLoteFornecedor;
extern std::unique_ptr<TTabelaMapeamento> MapeamentoLadoCarcaca;

// Creates the eight tables in order and fills them. Builds afresh if called again after a release.
void buildIntegrationMappings();
// Destroys every mapping of every table, then each table, clearing its reference.
void releaseIntegrationMappings() noexcept;
