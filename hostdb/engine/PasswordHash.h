#pragma once
// Salted PBKDF2-HMAC-SHA256 password hashes as the SQLite stand-in keeps them for logins and the
// role, and the role's SCRAM-SHA-256 verifier as the PostgreSQL stand-in keeps it. Only salts,
// iteration counts and what is derived from the password are stored; the password never is.
#include "platform/data/ScramSha256.h"

#include <QByteArray>
#include <QString>

struct PasswordHash {
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;

    // A fresh random salt and the hash of password under it.
    static PasswordHash create(const QString &password, int iterations = defaultIterations);
    // Hash of password under this salt and iteration count, compared in constant time.
    bool matches(const QString &password) const;

    static QByteArray derive(const QString &password, const QByteArray &salt, int iterations);
    static QByteArray randomSalt(); // 16 bytes from the system's strong source
    static constexpr int defaultIterations = 50000;
};

// The role's verifier: neither key answers a challenge without the password (ScramSha256.h).
struct RoleVerifier {
    QByteArray salt;
    int iterations = 0;
    QByteArray storedKey;
    QByteArray serverKey;

    // A fresh random salt and the keys of password under it. Counts outside what the library accepts
    // are refused.
    static RoleVerifier create(const QString &password, int iterations = ScramSha256::defaultIterations);
};
