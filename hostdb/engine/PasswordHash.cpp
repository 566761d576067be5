/*
 * Creates and checks salted password hashes and the role's SCRAM verifier. create draws a random
 * salt and derives the stored value; matches derives again under the stored salt and count and
 * compares the results.
 */
#include "PasswordHash.h"

#include "platform/Errors.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

QByteArray PasswordHash::derive(const QString &password, const QByteArray &salt, int iterations)
{
    // PBKDF2-HMAC-SHA256: the password keys the HMAC once, so a check costs the same whatever its length.
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

QByteArray PasswordHash::randomSalt()
{
    QByteArray salt(16, Qt::Uninitialized);
    // The 16-byte buffer is filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return salt;
}

PasswordHash PasswordHash::create(const QString &password, int iterations)
{
    PasswordHash h;
    h.salt = randomSalt();
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool PasswordHash::matches(const QString &password) const
{
    // A default or unfilled hash, with no iterations or no bytes, never matches any password.
    if (iterations <= 0 || hash.isEmpty())
        return false;
    return ScramSha256::sameBytes(derive(password, salt, iterations), hash);
}

RoleVerifier RoleVerifier::create(const QString &password, int iterations)
{
    // The count is checked before any salt is drawn or key derived, so a refused count costs
    // nothing.
    if (!ScramSha256::acceptableIterations(iterations))
        throw Error(QStringLiteral("Número de iterações da senha do papel fora da faixa aceita (%1 a %2): %3.")
                        .arg(ScramSha256::minimumIterations)
                        .arg(ScramSha256::maximumIterations)
                        .arg(iterations));
    RoleVerifier v;
    v.salt = PasswordHash::randomSalt();
    v.iterations = iterations;
    const ScramSha256::Keys keys = ScramSha256::derive(password, v.salt, iterations);
    v.storedKey = keys.storedKey;
    v.serverKey = keys.serverKey;
    return v;
}
