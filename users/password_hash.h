#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace tc {

// How hard a password hash is to make: Argon2id's passes and memory. The panel uses
// libsodium's interactive limits (2 passes over 64 MiB; 75 ms to hash or verify on the
// project's build machine, build/bench/bench_users);
// tests use the minimum so that a suite of logins stays fast. The limits travel inside each
// hash, so a hash made with any limits verifies with the same call.
struct HashLimits {
    uint64_t opsLimit = 0;
    size_t memLimit = 0;
    static HashLimits Interactive();
    static HashLimits Minimum();
};

// A salted Argon2id hash of password in libsodium's string form
// ("$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>", salt and parameters inside); empty when
// libsodium could not start or had not the memory.
QByteArray HashPassword(const QString &password, const HashLimits &limits);

// Whether password is the one hash was made from; false for a hash that is not one.
bool VerifyPassword(const QByteArray &hash, const QString &password);

// Whether text has the form of a hash HashPassword makes (an Argon2id string of libsodium).
bool LooksLikePasswordHash(const QByteArray &text);

} // namespace tc
