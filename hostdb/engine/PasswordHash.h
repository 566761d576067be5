#pragma once
// Salted PBKDF2-HMAC-SHA256 password hashes as the stand-in keeps them for logins and the role.
// Only the salt, the hash and the iteration count are stored; the password never is.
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
    static constexpr int defaultIterations = 50000;
};
