#pragma once
// The preflight of a host database: whether it gives the library everything a run needs, one point
// after the other in the order a run needs them. Nothing is left in the database.
#include <QString>
#include <vector>

class ConnectionParams;
struct LibraryConfig;

struct PontoVerificado {
    enum class Estado { Ok, Aviso, Falha, NaoVerificado };
    Estado estado = Estado::Ok;
    QString ponto;   // what was checked
    QString detalhe; // what was found; for a failure, what is wrong and what to do
    // "OK", "AVISO", "FALHA" or "NÃO VERIFICADO", the point and the detail: one line.
    QString linha() const;
};

// Every point, in order, on sessions opened from the configuration and the hand-off's parameters
// (Database, User_Name, Password, DEFAULT COMPANY). A point that depends on one that failed is
// given as not checked.
std::vector<PontoVerificado> VerificaBanco(const LibraryConfig &config, const ConnectionParams &params);
