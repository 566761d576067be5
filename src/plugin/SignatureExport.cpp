// R213_Certificados and R213_VerificaAssinatura: the signing certificates of the configured NSS
// database and the check of a signed PDF (r213-host certificados, r213-host verifica-assinatura).
// Neither needs a connection: both read only the library's configuration and the files.
#include "plugin/Library.h"

#include "platform/Errors.h"
#include "platform/report/PdfSignature.h"
#include "plugin/ExportRequest.h"
#include "session/LibraryConfig.h"

#include <QFileInfo>

namespace Library {

int certificates(char *saida, int tamanho)
{
    const LibraryConfig config = LibraryConfig::load();
    const std::vector<PdfSignature::Certificate> list =
        PdfSignature::certificates(config.signingFolder, config.signingPassword);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList lines;
    for (const PdfSignature::Certificate &c : list) {
        const QString standing = c.validTo.isValid() && now > c.validTo        ? QStringLiteral("vencido")
                                 : c.validFrom.isValid() && now < c.validFrom ? QStringLiteral("ainda não vale")
                                                                              : QStringLiteral("válido");
        QString line = QStringLiteral("%1 | %2 | válido até %3 | %4")
                           .arg(c.nickname, c.name, c.validTo.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")), standing);
        if (c.selfSigned)
            line += QStringLiteral(" (autoassinado)");
        if (c.nickname == config.signingNickname)
            line += QStringLiteral(" [configurado]");
        lines << line;
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Nenhum certificado com chave privada no banco \"%1\".").arg(config.signingFolder);
    copyToHost(lines.join(QLatin1Char('\n')), saida, tamanho);
    return int(list.size());
}

bool verifySignature(const char *arquivo, char *saida, int tamanho)
{
    const QString file = boundedHostText(arquivo, QStringLiteral("O nome do arquivo")).trimmed();
    if (file.isEmpty())
        throw Error(QStringLiteral("Informe o arquivo PDF a verificar."));
    if (!QFileInfo(file).isFile())
        throw Error(QStringLiteral("Arquivo não encontrado: %1").arg(file));
    QString folder;
    try {
        folder = LibraryConfig::load().signingFolder; // the database signing uses, when there is one
    } catch (const Error &) {
        // a signature is checked without the configuration
    }
    const PdfSignature::Verification v = PdfSignature::verify(file, folder);
    copyToHost(v.lines().join(QLatin1Char('\n')), saida, tamanho);
    return v.ok();
}

} // namespace Library
