// The cost of the users' checks: hashing and verifying a password with the panel's limits
// (a login, a signature, a new password), and the role check the panel core asks at every
// SET and program button.
#include "users/user_session.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void HashInteractive(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            tc::HashPassword(QStringLiteral("a-password"), tc::HashLimits::Interactive()));
}
BENCHMARK(HashInteractive)->Unit(benchmark::kMillisecond)->Iterations(10);

void VerifyInteractive(benchmark::State &state) {
    const QByteArray hash =
        tc::HashPassword(QStringLiteral("a-password"), tc::HashLimits::Interactive());
    for (auto _ : state)
        benchmark::DoNotOptimize(tc::VerifyPassword(hash, QStringLiteral("a-password")));
}
BENCHMARK(VerifyInteractive)->Unit(benchmark::kMillisecond)->Iterations(10);

void RoleCheck(benchmark::State &state) {
    QTemporaryDir dir;
    tc::UserSession session(dir.filePath(QStringLiteral("users.json")), tc::HashLimits::Minimum());
    session.load();
    session.turnOn(QStringLiteral("admin"), QStringLiteral("adm-pass"), 0, nullptr);
    session.addUser(QStringLiteral("op"), QStringLiteral("op-pass"), tc::Role::Operator, nullptr);
    session.login(QStringLiteral("op"), QStringLiteral("op-pass"), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.refusal(tc::UserAction::WriteSetValue));
        benchmark::DoNotOptimize(session.refusal(tc::UserAction::WriteParameters));
    }
}
BENCHMARK(RoleCheck);

} // namespace

BENCHMARK_MAIN();
