#pragma once
// Names and folders of the files a report writes (PDF, spreadsheet): a proposed name made of safe
// characters only, the folder the user chose last (kept per user), and the one rule for extensions.
#include <QString>
#include <QStringList>

namespace ReportFileNames {

// The parts joined by '_', each reduced to ASCII letters, digits and '-' (accents dropped, any other
// run of characters one '-', each part at most 40 characters); empty parts are left out.
QString safeName(const QStringList &parts);

// The per-user settings file that keeps the last folder: r213/usuario.ini in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config).
QString userSettingsFile();
// The folder the user last wrote a report file to; the home folder when none is kept or it is gone.
QString lastFolder();
// Keeps the folder of a file just written for the next proposal.
void rememberFolder(const QString &writtenFile);

// The name a file of this format ("pdf", "xlsx") is written under. A name ending in .extension
// (any case) stands; a name with another extension is refused with a message that names both. With
// appendWhenMissing (a name typed in a save dialog), a name without any extension gets it.
QString requireExtension(const QString &fileName, const QString &extension, bool appendWhenMissing = false);

} // namespace ReportFileNames
