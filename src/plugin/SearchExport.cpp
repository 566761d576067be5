// R213_Pesquisa: lets a host try the search framework (see r213-host pesquisa). The parameters are
// name=value lines MODO, SQL, PACOTE and FOTO; the picked values go into the caller's buffer, one a
// line. The export itself (Exports.cpp) keeps the error for R213_UltimoErro like every other one.
#include "plugin/Library.h"

#include "platform/Errors.h"
#include "platform/app/FileKind.h"
#include "plugin/ExportRequest.h"
#include "plugin/HandOff.h"
#include "search/PesquisaAmostra.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {
// A line's value, trimmed and bounded like every export's values.
QString boundedValue(const HandOff &lines, const QString &name)
{
    const QString value = lines.value(name).trimmed();
    if (value.size() > kMaxParameterValue)
        throw Error(QStringLiteral("O valor de %1 é longo demais (mais de %2 caracteres).").arg(name).arg(kMaxParameterValue));
    return value;
}
} // namespace

namespace Library {

void copyToHost(const QString &text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    const size_t n = std::min(size_t(bytes.size()), size_t(size) - 1);
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
}

bool pesquisa(const char *parameters, char *saida, int tamanho)
{
    requireScreen();
    const HandOff p(boundedHostText(parameters, QStringLiteral("O texto de parâmetros")));
    PesquisaAmostra amostra;
    if (const QString modo = boundedValue(p, QStringLiteral("MODO")); !modo.isEmpty())
        amostra.modo = modo;
    amostra.sql = boundedValue(p, QStringLiteral("SQL"));
    const QString pacote = boundedValue(p, QStringLiteral("PACOTE"));
    if (!pacote.isEmpty()) {
        bool ok = false;
        amostra.pacote = pacote.toInt(&ok);
        if (!ok || amostra.pacote == 0 || amostra.pacote < -1)
            throw Error(QStringLiteral("PACOTE inválido: \"%1\" (use -1 ou um número de linhas).").arg(pacote.left(40)));
    }
    amostra.foto = boundedValue(p, QStringLiteral("FOTO"));
    refuseForeignFile(amostra.foto, FileKind::png());
    bool picked = false;
    const QStringList lines = abrirPesquisaAmostra(amostra, &picked);
    copyToHost(lines.join(QLatin1Char('\n')), saida, tamanho);
    return picked;
}

} // namespace Library
