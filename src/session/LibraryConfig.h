#pragma once
// The library's configuration: an INI file named by R213_CONFIG, else r213.ini beside the library.
//   [banco] motor=sqlite|postgres|oracle   (default sqlite)
//   [papel] nome=VELKA_USER                 the application role
//   [papel] senha=                          the role's password (never logged or shown)
//   [banco] espera_maxima=120               seconds a statement or a lock may wait before the action fails
//   [assinatura] nss=PASTA                  the NSS database folder holding the signing certificate
//                                           (default: r213/nss under the user's configuration folder)
//   [assinatura] certificado=APELIDO        the certificate's nickname in that database
//   [assinatura] senha=                     the database's password (never logged or shown)
#include <QString>
#include <memory>

class ConnectionDriver;
namespace PdfSignature {
struct Settings;
}

struct LibraryConfig {
    QString engine = QStringLiteral("sqlite");
    QString roleName = QStringLiteral("VELKA_USER");
    QString rolePassword;
    int waitLimitSeconds = 120;
    QString waitLimitText; // as written, checked by validate()
    QString sourcePath; // the file read, empty when none was found
    QString signingFolder = defaultSigningFolder();
    QString signingNickname;
    QString signingPassword;

    static LibraryConfig load();
    static LibraryConfig fromFile(const QString &path);
    // The folder of the file the library's code lives in (libr213.so, or the program linking it).
    static QString libraryFolder();
    // ~/.config/r213/nss (the user's configuration folder).
    static QString defaultSigningFolder();
    // The certificate to sign with (no reason or location yet).
    PdfSignature::Settings signing() const;

    // Raises a clear error when the engine is unknown, the role could change the role statement or the
    // wait limit is no whole number of seconds.
    void validate() const;
    std::shared_ptr<ConnectionDriver> makeDriver() const;
};
