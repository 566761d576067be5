/*
 * Counts live column-to-key mappings: each constructor raises a file-wide counter, each destructor
 * lowers it, and liveInstances() reads the current count.
 */
#include "integration/UDeDadosParaJSON.h"

namespace {
// Built and released on the loading thread only.
int g_liveInstances = 0;
} // namespace

TDeDadosParaJSON::TDeDadosParaJSON(const QString &ANomeColunaDataSet, const QString &ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(ANomeColunaDataSet), FNomeColunaAPI(ANomeColunaAPI),
      FTipoDoCampoJSON(ATipoDoCampoJSon)
{
    ++g_liveInstances;
}

TDeDadosParaJSON::~TDeDadosParaJSON()
{
    --g_liveInstances;
}

int TDeDadosParaJSON::liveInstances()
{
    return g_liveInstances;
}
