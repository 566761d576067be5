// R213_Pesquisa: lets a host try the search framework (see r213-host pesquisa). The parameters are
// name=value lines MODO, SQL, PACOTE and FOTO; the picked values go into the caller's buffer, one a
// line. Returns 0 when the user picked, 1 when they cancelled, -1 on failure (the message is then
// in the buffer). Nothing crosses this boundary as an exception.
#define R213_BUILDING_LIBRARY
#include "r213.h"

#include "platform/Errors.h"
#include "plugin/Library.h"
#include "plugin/HandOff.h"
#include "platform/app/FileKind.h"
#include "platform/app/ProcessExit.h"
#include "search/PesquisaAmostra.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {
void copyOut(const QString &text, char *buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    const QByteArray bytes = text.toLocal8Bit();
    const size_t n = std::min(size_t(bytes.size()), size_t(size) - 1);
    std::memcpy(buffer, bytes.constData(), n);
    buffer[n] = '\0';
}
} // namespace

int R213_Pesquisa(const char *parametros, char *saida, int tamanho) noexcept
{
    ProcessExit::watchFromHost();
    try {
        Library::requireScreen();
        const HandOff p(parametros ? QString::fromLocal8Bit(parametros) : QString());
        PesquisaAmostra amostra;
        if (const QString modo = p.value(QStringLiteral("MODO")).trimmed(); !modo.isEmpty())
            amostra.modo = modo;
        amostra.sql = p.value(QStringLiteral("SQL")).trimmed();
        const QString pacote = p.value(QStringLiteral("PACOTE")).trimmed();
        if (!pacote.isEmpty()) {
            bool ok = false;
            amostra.pacote = pacote.toInt(&ok);
            if (!ok || amostra.pacote == 0 || amostra.pacote < -1)
                throw Error(QStringLiteral("PACOTE inválido: \"%1\" (use -1 ou um número de linhas).").arg(pacote));
        }
        amostra.foto = p.value(QStringLiteral("FOTO")).trimmed();
        if (!amostra.foto.isEmpty())
            refuseForeignFile(amostra.foto, FileKind::png());
        bool picked = false;
        const QStringList lines = abrirPesquisaAmostra(amostra, &picked);
        copyOut(lines.join(QLatin1Char('\n')), saida, tamanho);
        return picked ? 0 : 1;
    } catch (const Error &e) {
        copyOut(e.message(), saida, tamanho);
    } catch (const std::exception &e) {
        copyOut(QString::fromUtf8(e.what()), saida, tamanho);
    } catch (...) {
        copyOut(QStringLiteral("Erro desconhecido."), saida, tamanho);
    }
    return -1;
}
