/*
 * Builds file-name parts from ASCII characters only, keeps the last folder in a per-user INI file,
 * and applies the extension rule. safeName reduces each part through safePart and joins the parts
 * that are not empty. lastFolder and rememberFolder read and write one key of the same settings
 * file. requireExtension either returns a name or throws Error with the refusal text.
 */
#include "platform/report/ReportFileNames.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace ReportFileNames {

namespace {
const QString kFolderKey = QStringLiteral("arquivos/pasta");
constexpr qsizetype kMaxPart = 40;

// NFD splits "é" into "e" and a combining mark, and the mark is skipped. A run of other characters
// becomes one '-' only when a kept character follows it, so "Nota fiscal nº 7" becomes
// "Nota-fiscal-n-7".
QString safePart(const QString &text)
{
    QString out;
    bool gap = false;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue; // the accent of a decomposed letter
        const bool plain = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-');
        if (plain) {
            if (gap && !out.isEmpty())
                out += u'-';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // The part is cut after it is built and then loses its trailing '-'. The result can be shorter
    // than 40 characters, or empty, and an empty part is then dropped by safeName.
    out = out.left(kMaxPart);
    while (out.endsWith(u'-'))
        out.chop(1);
    return out;
}
} // namespace

QString safeName(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (const QString safe = safePart(part); !safe.isEmpty())
            kept << safe;
    return kept.join(u'_');
}

QString userSettingsFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("r213/usuario.ini"));
}

QString lastFolder()
{
    const QSettings settings(userSettingsFile(), QSettings::IniFormat);
    const QString folder = settings.value(kFolderKey).toString();
    // A kept folder counts only while it still exists as a directory.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return QDir::homePath();
}

void rememberFolder(const QString &writtenFile)
{
    // absolutePath resolves a relative name against the current directory.
    const QString folder = QFileInfo(writtenFile).absolutePath();
    QSettings settings(userSettingsFile(), QSettings::IniFormat);
    if (settings.value(kFolderKey).toString() != folder)
        settings.setValue(kFolderKey, folder); // a preference: failing to keep it loses nothing written
}

QString requireExtension(const QString &fileName, const QString &extension, bool appendWhenMissing)
{
    // The suffix follows the last dot: "a.tar.PDF" gives "PDF", which matches "pdf" and is
    // returned unchanged.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
        return fileName;
    // "relatorio" becomes "relatorio.pdf". Without appendWhenMissing, a name with no extension
    // falls through to the refusal.
    if (suffix.isEmpty() && appendWhenMissing)
        return fileName + u'.' + extension;
    // The PDF wording is used for "pdf" and the spreadsheet wording for any other extension.
    const QString what = extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0
                             ? QStringLiteral("O PDF só é gravado")
                             : QStringLiteral("A planilha só é gravada");
    throw Error(QStringLiteral("%1 num arquivo .%2, e \"%3\" %4. Escolha um nome terminado em .%2.")
                    .arg(what, extension, QFileInfo(fileName).fileName(),
                         suffix.isEmpty() ? QStringLiteral("não tem extensão")
                                          : QStringLiteral("tem a extensão .%1").arg(suffix)));
}

} // namespace ReportFileNames
