#include "PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations)
{
    // PBKDF2-HMAC-SHA256: the password keys the HMAC once, so a check costs the same whatever its length.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

PasswordHash PasswordHash::create(const QString &password, int iterations)
{
    PasswordHash h;
    h.salt.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(h.salt.data()), h.salt.size() / 4);
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool PasswordHash::matches(const QString &password) const
{
    if (iterations <= 0 || hash.isEmpty())
        return false;
    const QByteArray candidate = derive(password, salt, iterations);
    if (candidate.size() != hash.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned char>(candidate.at(i) ^ hash.at(i));
    return diff == 0;
}
