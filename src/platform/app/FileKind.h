#pragma once
// The outputs (PDF, spreadsheet, picture) replace only a file of their own kind: an existing file of
// another kind is someone's data and is never overwritten.
#include <QByteArray>
#include <QString>

struct FileKind {
    QString name;         // as the refusal says it: "um PDF"
    QString fileName;     // as the refusal of a folder asks for it: "um arquivo PDF"
    QByteArray signature; // the bytes a file of this kind starts with

    static FileKind pdf();
    static FileKind xlsx(); // an XLSX file is a ZIP file
    static FileKind png();
};

// Raises EInOutError when fileName is a folder, or an existing file that is neither empty nor of the
// kind. A missing or empty file may be written.
void refuseForeignFile(const QString &fileName, const FileKind &kind);
