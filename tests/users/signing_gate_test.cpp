// The gate of a signed process change: the role first, then the password again and a meaning.
#include "users/process_gate.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using tc::Role;
using tc::UserAction;

TEST(SigningGate, RoleThenPasswordAndMeaning) {
    QTemporaryDir dir;
    tc::UserSession session(dir.filePath("users.json"), tc::HashLimits::Minimum());
    QStringList log;
    session.setLogger([&](const QString &t, bool) { log << t; });
    session.load();

    int asked = 0;
    std::optional<tc::SignatureInput> reply;
    // The first clock is the one wrong passwords and lockouts are timed by, the second gives the
    // date put into the signature. The asking function captures reply by reference, so each case
    // below sets its own answer just by assigning it.
    const tc::ProcessGate gate = tc::SigningGate(
        session,
        [&](const QString &what) {
            ++asked;
            EXPECT_EQ(what, QStringLiteral("参数恢复（文件 a.json）"));
            return reply;
        },
        [] { return int64_t{0}; }, [] { return int64_t{1'766'044'923'000}; });
    const auto ask = [&] {
        return gate(UserAction::RestoreParameters, QStringLiteral("参数恢复（文件 a.json）"));
    };

    // Users off: it goes unsigned, nobody is asked.
    tc::GateAnswer a = ask();
    EXPECT_TRUE(a.go);
    EXPECT_TRUE(a.signature.isEmpty());
    EXPECT_EQ(asked, 0);

    ASSERT_TRUE(session.turnOn("admin", "adm-pass", 0, nullptr));
    ASSERT_TRUE(session.addUser("op", "op-pass", Role::Operator, nullptr));
    ASSERT_TRUE(session.addUser("eng", "eng-pass", Role::Engineer, nullptr));
    session.logout();

    // An operator may not restore: refused before any password is asked.
    ASSERT_EQ(session.login("op", "op-pass", 0), tc::UserSession::LoginResult::Ok);
    // Logging in may write lines too; clearing here leaves the refusal as the one line counted.
    log.clear();
    a = ask();
    EXPECT_FALSE(a.go);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(a.refusal.startsWith(QStringLiteral("需要工程师权限")));
    ASSERT_EQ(log.size(), 1);

    ASSERT_EQ(session.login("eng", "eng-pass", 0), tc::UserSession::LoginResult::Ok);
    struct Case {
        std::optional<tc::SignatureInput> reply;
        bool go;
        const char *refusal;
        const char *signature;
    };
    // An empty reply is a cancelled prompt. The third password is valid but belongs to op, while
    // eng is logged in. The clock stands still, so the two wrong ones count together, yet they
    // stay below the five that lock a user, and the right password after them still works. The
    // last two cases differ in the meaning alone.
    const Case cases[] = {
        {std::nullopt,                                                  false, "签名已取消",                ""         },
        {tc::SignatureInput{"wrong", tc::SignatureMeaning::Execute},    false, "签名被拒绝：密码错误",
         ""                                                                                                                 },
        {tc::SignatureInput{"op-pass", tc::SignatureMeaning::Execute},  false,
         "签名被拒绝：密码错误",                                                                       ""         },
        {tc::SignatureInput{"eng-pass", tc::SignatureMeaning::Review},  true,  "",                               "，审核"},
        {tc::SignatureInput{"eng-pass", tc::SignatureMeaning::Execute}, true,  "",                               "，执行"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refusal);
        reply = c.reply;
        log.clear();
        asked = 0;
        a = ask();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(a.go, c.go);
        EXPECT_EQ(a.refusal, QString::fromUtf8(c.refusal));
        if (c.go) {
            // The date and time stand between these two ends and are left unchecked here.
            EXPECT_TRUE(a.signature.startsWith(QStringLiteral("签名：eng，")));
            EXPECT_TRUE(a.signature.endsWith(QString::fromUtf8(c.signature)));
            EXPECT_TRUE(log.isEmpty());
        } else {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].startsWith(QStringLiteral("参数恢复（文件 a.json） 未执行：")));
            // This piece is common to the passwords of op and eng, so one search would find either
            // of them.
            EXPECT_FALSE(log[0].contains(QStringLiteral("pass")));
        }
    }
}
