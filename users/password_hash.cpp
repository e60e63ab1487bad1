/*
 * Makes and checks Argon2id password strings through libsodium; hashing and verifying both need
 * the library started first and wipe their UTF-8 copy of the password afterwards.
 */
#include "users/password_hash.h"

#include <sodium.h>

namespace tc {

namespace {

bool SodiumReady() {
    // sodium_init gives 1 when the library is already initialised, so only a negative value is a
    // failure; the static keeps that first result for the whole process.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

HashLimits HashLimits::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashLimits HashLimits::Minimum() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

QByteArray HashPassword(const QString &password, const HashLimits &limits) {
    if (!SodiumReady())
        return {};
    QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(out, utf8.constData(), static_cast<size_t>(utf8.size()),
                                     limits.opsLimit, limits.memLimit);
    // Wiped before rc is looked at, so a failed hash leaves no copy either.
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    if (rc != 0)
        return {};
    return QByteArray(out);
}

bool VerifyPassword(const QByteArray &hash, const QString &password) {
    if (!SodiumReady() || !LooksLikePasswordHash(hash))
        return false;
    QByteArray utf8 = password.toUtf8();
    const int rc = crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                            static_cast<size_t>(utf8.size()));
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return rc == 0;
}

bool LooksLikePasswordHash(const QByteArray &text) {
    // crypto_pwhash_STRBYTES counts the closing NUL, so the text itself must be shorter.
    return text.startsWith("$argon2id$v=19$m=") && text.size() < crypto_pwhash_STRBYTES &&
           text.count('$') == 5;
}

} // namespace tc
