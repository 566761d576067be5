#pragma once
// Digital signatures of PDF files, made and checked by poppler over NSS (no signature code here).
//
// The certificate and its private key live in an NSS database folder (cert9.db, key4.db), where a
// plant imports its .pfx with pk12util. NSS is opened once for the process, on the first call that
// needs it, under one process-wide lock; every call here takes that lock, so signing and checking
// work from any thread, one at a time. The folder first opened stays the process's: a later call
// naming another folder is refused with a message.
//
// The key's password is the database's (NSS protects every key of a database with one password);
// it is handed to NSS and to nothing else: never logged, shown or put into a message.
#include "platform/Errors.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace PdfSignature {

// The database's password was missing (it has one and none was given) or was refused.
class PasswordError : public Error {
public:
    PasswordError(const QString &message, bool missing) : Error(message), m_missing(missing) {}
    bool missing() const { return m_missing; }

private:
    bool m_missing;
};

// What to sign with and what the signature says.
struct Settings {
    QString nssFolder; // the NSS database folder
    QString nickname;  // the certificate's nickname in that database
    QString password;  // the database's password; empty when it has none
    QString reason;
    QString location;
};

// A certificate with a private key in the database: one that can sign.
struct Certificate {
    QString nickname;
    QString name;     // the subject's common name
    QString issuer;   // the issuer's common name
    QDateTime validFrom;
    QDateTime validTo;
    bool selfSigned = false;
};

// The signing certificates of the database. Raises Error, in Portuguese, when the folder holds no
// NSS database; PasswordError when it needs a password that was not given or was wrong.
std::vector<Certificate> certificates(const QString &nssFolder, const QString &password);

// The certificate settings name, checked for use now: raises Error naming what is wrong (no
// database, unknown nickname, a certificate out of its validity); PasswordError for a wrong or
// missing password.
Certificate signer(const Settings &settings);

// Signs source (a PDF) into target (a path poppler writes; created or truncated): an invisible
// signature (adbe.pkcs7.detached, SHA-256) over the whole document, appended as an incremental
// update, so every byte of source stays as it was. The written file is read back and its signature
// checked before this returns. Returns the signer's name; raises Error on any failure.
QString sign(const QString &source, const QString &target, const Settings &settings);

// A signed file checked.
struct Verification {
    enum class Status { Valid, Altered, Invalid, NotSigned, Unreadable };
    Status status = Status::NotSigned;
    bool wholeDocument = false;  // the signature covers every byte but its own
    int signatures = 0;
    QString signer;
    QDateTime time;
    QString reason;
    QString location;
    QString format;              // the signature's SubFilter ("adbe.pkcs7.detached")
    QString certificate;         // the certificate's standing, in Portuguese
    QString detail;              // why it is not valid, in Portuguese
    bool ok() const { return status == Status::Valid && wholeDocument; }
    // Portuguese lines: validity, coverage, signer, time, reason, location, certificate.
    QStringList lines() const;
};

// Checks the last signature of the file. nssFolder: the database to open when NSS is not open yet
// (empty: NSS opens without one; a signature needs no database to be checked).
Verification verify(const QString &fileName, const QString &nssFolder = QString());

} // namespace PdfSignature
