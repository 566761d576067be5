/*
 * Checks, before an output is written, that an existing file at that name is of the expected kind.
 * Each FileKind pairs the words used in the refusal with the bytes that start such a file, and
 * refuseForeignFile compares those bytes against the start of the existing file.
 */
#include "platform/app/FileKind.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

FileKind FileKind::pdf()
{
    return {QStringLiteral("um PDF"), QStringLiteral("um arquivo PDF"), QByteArrayLiteral("%PDF-")};
}

FileKind FileKind::xlsx()
{
    return {QStringLiteral("uma planilha XLSX"), QStringLiteral("um arquivo de planilha (.xlsx)"),
            QByteArrayLiteral("PK\x03\x04")};
}

FileKind FileKind::png()
{
    return {QStringLiteral("uma imagem PNG"), QStringLiteral("um arquivo de imagem PNG"), QByteArrayLiteral("\x89PNG")};
}

void refuseForeignFile(const QString &fileName, const FileKind &kind)
{
    const QFileInfo info(fileName);
    // A missing name may be written freely.
    if (!info.exists())
        return;
    if (info.isDir())
        throw EInOutError(QStringLiteral("\"%1\" é uma pasta: informe o nome de %2.").arg(fileName, kind.fileName), 21);
    // An empty file has no signature to check and may be replaced.
    if (info.size() == 0)
        return;
    QFile existing(fileName);
    // A file that cannot be opened or is shorter than the signature is refused as well.
    if (!existing.open(QIODevice::ReadOnly) || existing.read(kind.signature.size()) != kind.signature)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" já existe e não é %2: ele não será substituído. "
                                         "Escolha outro nome de arquivo.").arg(fileName, kind.name), 17);
}
