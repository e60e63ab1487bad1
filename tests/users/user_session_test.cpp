/*
 * Checks the session that decides who may do what at the panel, from the role table through login,
 * lockout, idle logout and signatures to the roles of remote clients. The fixture's tests start
 * with three users, nobody logged in and an empty log, so each logs in the user it needs. Time is
 * passed in as plain milliseconds, so a lock of 30 seconds or 15 idle minutes is tested without
 * waiting. Outcomes are read from the return value, the message handed back and the log line with
 * its refused flag.
 */
#include "users/user_session.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using tc::Role;
using tc::UserAction;
using tc::UserSession;

namespace {

struct Logged {
    QString text;
    bool refused;
};

// A session on a users file in a temporary folder, with an administrator "admin" (users on)
// and the minimum hashing limits, its log lines kept.
class SessionTest : public ::testing::Test {
  protected:
    // The order matters: turnOn leaves admin logged in, and adding users needs an administrator.
    // The logout then brings the state each test starts from, and the log is cleared so that lines
    // from the setup match no expectation.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        session.setLogger([this](const QString &t, bool r) { log.push_back({t, r}); });
        session.load();
        QString error;
        ASSERT_TRUE(session.turnOn(QStringLiteral("admin"), QStringLiteral("admin-pw"), 0, &error))
            << error.toStdString();
        ASSERT_TRUE(session.addUser(QStringLiteral("eng"), QStringLiteral("eng-pw1"),
                                    Role::Engineer, &error));
        ASSERT_TRUE(session.addUser(QStringLiteral("op"), QStringLiteral("op-pw12"), Role::Operator,
                                    &error));
        session.logout();
        log.clear();
    }
    // Both conditions must hold for the same line; a matching text with the other flag does not
    // count.
    bool logged(const QString &part, bool refused) const {
        for (const Logged &l : log)
            if (l.text.contains(part) && l.refused == refused)
                return true;
        return false;
    }
    QString allLog() const {
        QString all;
        for (const Logged &l : log)
            all += l.text + QLatin1Char('\n');
        return all;
    }

    // Declared before session, whose path is built from it: members are constructed in this order
    // and destroyed in reverse, so the folder outlives the session.
    QTemporaryDir dir;
    UserSession session{dir.filePath(QStringLiteral("users.json")), tc::HashLimits::Minimum()};
    std::vector<Logged> log;
};

} // namespace

TEST(UserRoles, EachRoleMayDoItsOwnActionsAndThoseOfTheRolesBelow) {
    // The lists, spelled out here independently of the table.
    const UserAction operatorActions[] = {UserAction::View, UserAction::WriteSetValue,
                                          UserAction::ProgramButtons,
                                          UserAction::AcknowledgeAlarms};
    const UserAction engineerActions[] = {
        UserAction::WriteParameters,   UserAction::WriteSegments, UserAction::ProgramWindow,
        UserAction::RestoreParameters, UserAction::Loads,         UserAction::OverviewList,
        UserAction::AlarmSettings,     UserAction::Wizard};
    const UserAction adminActions[] = {UserAction::ManageUsers, UserAction::PublishSettings,
                                       UserAction::CommandSettings, UserAction::TurnUsersOff};
    // Counts 4 + 8 + 4 = 16 listed actions. An action added to the table but to none of the lists
    // makes the final comparison fail.
    int listed = 0;
    for (UserAction a : operatorActions) {
        EXPECT_TRUE(tc::MayDo(Role::Operator, a));
        ++listed;
    }
    for (UserAction a : engineerActions) {
        EXPECT_FALSE(tc::MayDo(Role::Operator, a)) << tc::ActionText(a).toStdString();
        EXPECT_TRUE(tc::MayDo(Role::Engineer, a));
        ++listed;
    }
    // Trying the role just below pins the boundary here; the operator is tried against these
    // actions in EveryActionAgainstEveryRole.
    for (UserAction a : adminActions) {
        EXPECT_FALSE(tc::MayDo(Role::Engineer, a)) << tc::ActionText(a).toStdString();
        EXPECT_TRUE(tc::MayDo(Role::Administrator, a));
        ++listed;
    }
    EXPECT_EQ(listed, tc::kUserActionCount);
}

TEST(UserRoles, UsersOffLetsEverybodyDoEverythingAsTheLocalAccount) {
    QTemporaryDir dir;
    UserSession session(dir.filePath(QStringLiteral("users.json")), tc::HashLimits::Minimum());
    session.load();
    EXPECT_FALSE(session.usersOn());
    for (const tc::ActionRule &r : tc::kActionRules)
        EXPECT_TRUE(session.mayDo(r.action));
    EXPECT_EQ(session.actorName(), tc::LocalAccountName());
    EXPECT_FALSE(session.actorName().isEmpty());
}

TEST_F(SessionTest, EveryActionAgainstEveryRole) {
    struct Who {
        const char *name;
        const char *password;
        Role role;
    };
    const Who users[] = {
        {"op",    "op-pw12",  Role::Operator     },
        {"eng",   "eng-pw1",  Role::Engineer     },
        {"admin", "admin-pw", Role::Administrator},
    };
    for (const Who &w : users) {
        ASSERT_EQ(session.login(QString::fromLatin1(w.name), QString::fromLatin1(w.password), 0),
                  UserSession::LoginResult::Ok);
        for (const tc::ActionRule &r : tc::kActionRules) {
            SCOPED_TRACE(std::string(w.name) + " " + r.text);
            log.clear();
            // check both answers and logs: an empty text means go, otherwise it is the reason and
            // one refused line is written. The log is cleared for each action so that this line
            // can be counted.
            const QString why = session.check(r.action, QStringLiteral("试做"));
            // The roles are compared as numbers, so the enumerators must stay in rising order. For
            // WriteSegments, an engineer's action, op falls short while eng and admin pass.
            const bool allowed = static_cast<int>(w.role) >= static_cast<int>(r.least);
            EXPECT_EQ(why.isEmpty(), allowed);
            EXPECT_EQ(log.size(), allowed ? 0u : 1u);
            if (!allowed) {
                EXPECT_TRUE(log[0].refused);
                EXPECT_TRUE(log[0].text.contains(tc::NeedsRoleText(r.action)));
            }
        }
        session.logout();
    }
    // Nobody logged in: only viewing.
    for (const tc::ActionRule &r : tc::kActionRules)
        EXPECT_EQ(session.mayDo(r.action), r.action == UserAction::View);
}

TEST_F(SessionTest, FiveWrongPasswordsLockTheUserForThirtySeconds) {
    QString message;
    // Wrong tries at 1000 to 1003 are merely counted; the fifth, at 1004, itself answers Locked.
    // The lock then runs to 1004 + 30000 = 31004.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("nope"), 1000 + i, &message),
                  UserSession::LoginResult::Wrong);
    EXPECT_EQ(message, QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("nope"), 1004, &message),
              UserSession::LoginResult::Locked);
    EXPECT_TRUE(logged(QStringLiteral("用户 op 连续 5 次密码错误，锁定 30 秒"), true))
        << allLog().toStdString();
    // Locked: even the right password is refused until 30 s have passed.
    EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("op-pw12"), 1004 + 29'999),
              UserSession::LoginResult::Locked);
    // At 31003 one millisecond is left, and the text gives it as 1 second rather than 0.
    EXPECT_TRUE(logged(QStringLiteral("登录被拒绝：用户 op 已锁定，还需 1 秒"), true));
    EXPECT_TRUE(session.current().isEmpty());
    // Another user is not locked.
    EXPECT_EQ(session.login(QStringLiteral("eng"), QStringLiteral("eng-pw1"), 2000),
              UserSession::LoginResult::Ok);
    EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("op-pw12"), 1004 + 30'000),
              UserSession::LoginResult::Ok);
    EXPECT_EQ(session.current(), QStringLiteral("op"));
    // The password appears in no line.
    EXPECT_FALSE(allLog().contains(QStringLiteral("op-pw12")));
    EXPECT_FALSE(allLog().contains(QStringLiteral("nope")));
}

TEST_F(SessionTest, ARightPasswordInBetweenStartsTheCountAgain) {
    for (int i = 0; i < 4; ++i)
        session.login(QStringLiteral("op"), QStringLiteral("nope"), i);
    ASSERT_EQ(session.login(QStringLiteral("op"), QStringLiteral("op-pw12"), 10),
              UserSession::LoginResult::Ok);
    session.logout();
    // If the earlier four still counted, the first of these would be the fifth and answer Locked.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("nope"), 20 + i),
                  UserSession::LoginResult::Wrong);
}

TEST_F(SessionTest, UnknownAndDisabledUsersGetTheSameAnswerAsAWrongPassword) {
    QString message;
    EXPECT_EQ(session.login(QStringLiteral("ghost"), QStringLiteral("x"), 0, &message),
              UserSession::LoginResult::Wrong);
    EXPECT_EQ(message, QStringLiteral("用户名或密码错误"));
    ASSERT_EQ(session.login(QStringLiteral("admin"), QStringLiteral("admin-pw"), 0),
              UserSession::LoginResult::Ok);
    ASSERT_TRUE(session.setEnabled(QStringLiteral("op"), false, nullptr));
    session.logout();
    EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("op-pw12"), 0, &message),
              UserSession::LoginResult::Wrong);
    EXPECT_EQ(message, QStringLiteral("用户名或密码错误"));
    // The log tells a disabled user from a wrong password; the message handed back does not.
    EXPECT_TRUE(logged(QStringLiteral("登录失败：用户 op（已停用）"), true));
}

TEST_F(SessionTest, IdleLogoutAfterFifteenMinutesWithoutActivity) {
    ASSERT_EQ(session.login(QStringLiteral("op"), QStringLiteral("op-pw12"), 0),
              UserSession::LoginResult::Ok);
    constexpr int64_t kMinute = 60'000;
    EXPECT_FALSE(session.checkIdle(14 * kMinute));
    // Without this note 28 minutes would be past the limit. With it the idle time is 28 - 14 = 14
    // minutes, and at 29 it is exactly 15, which already logs out. The check at 28 does not itself
    // count as activity, or 29 would be too early.
    session.noteActivity(14 * kMinute);
    EXPECT_FALSE(session.checkIdle(28 * kMinute));
    EXPECT_EQ(session.current(), QStringLiteral("op"));
    EXPECT_TRUE(session.checkIdle(29 * kMinute));
    EXPECT_TRUE(session.current().isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("用户 op 空闲 15 分钟，已自动注销"), false));
    EXPECT_FALSE(session.mayDo(UserAction::WriteSetValue));
    // With users on and nobody logged in the name is this text, not the local account used while
    // users are off.
    EXPECT_EQ(session.actorName(), QStringLiteral("未登录"));
}

TEST_F(SessionTest, TheLastAdministratorStays) {
    ASSERT_EQ(session.login(QStringLiteral("admin"), QStringLiteral("admin-pw"), 0),
              UserSession::LoginResult::Ok);
    QString error;
    // Disabling and demoting are the two ways tried here to lose the last enabled administrator;
    // both run into the same rule, even though admin itself asks for it.
    EXPECT_FALSE(session.setEnabled(QStringLiteral("admin"), false, &error));
    EXPECT_FALSE(session.setRole(QStringLiteral("admin"), Role::Engineer, &error));
    EXPECT_EQ(error, QStringLiteral("至少要保留一个启用的管理员"));
    EXPECT_TRUE(logged(QStringLiteral("用户管理 未执行：至少要保留一个启用的管理员"), true));
    EXPECT_EQ(session.config().find(QStringLiteral("admin"))->role, Role::Administrator);
}

TEST_F(SessionTest, OnlyAnAdministratorManagesUsersAndTurnsThemOff) {
    ASSERT_EQ(session.login(QStringLiteral("eng"), QStringLiteral("eng-pw1"), 0),
              UserSession::LoginResult::Ok);
    QString error;
    EXPECT_FALSE(
        session.addUser(QStringLiteral("new"), QStringLiteral("secret1"), Role::Operator, &error));
    EXPECT_FALSE(session.resetPassword(QStringLiteral("op"), QStringLiteral("secret1"), &error));
    EXPECT_FALSE(session.turnOff(&error));
    EXPECT_TRUE(session.usersOn());
    EXPECT_EQ(session.config().users.size(), 3u);
    EXPECT_TRUE(logged(QStringLiteral("关闭用户管理 未执行：需要管理员权限"), true));

    session.logout();
    ASSERT_EQ(session.login(QStringLiteral("admin"), QStringLiteral("admin-pw"), 0),
              UserSession::LoginResult::Ok);
    // Changed before users go off, so that the login at the end proves the new password survived
    // being off and on again.
    ASSERT_TRUE(session.resetPassword(QStringLiteral("op"), QStringLiteral("fresh-pw"), &error));
    EXPECT_TRUE(session.turnOff(&error));
    EXPECT_FALSE(session.usersOn());
    // Back on later: the users are still there, op with the new password.
    ASSERT_TRUE(session.turnOn(QStringLiteral("admin"), QStringLiteral("admin-pw2"), 0, &error));
    session.logout();
    EXPECT_EQ(session.login(QStringLiteral("op"), QStringLiteral("fresh-pw"), 0),
              UserSession::LoginResult::Ok);
}

TEST_F(SessionTest, ASignatureNeedsThePasswordOfTheUserLoggedIn) {
    ASSERT_EQ(session.login(QStringLiteral("eng"), QStringLiteral("eng-pw1"), 0),
              UserSession::LoginResult::Ok);
    QString why;
    // The two numbers are the clock for counting wrong passwords and the date of the signature.
    EXPECT_FALSE(session.sign(QStringLiteral("wrong"), tc::SignatureMeaning::Execute,
                              QStringLiteral("参数恢复"), 0, 0, &why));
    EXPECT_EQ(why, QStringLiteral("密码错误"));
    EXPECT_TRUE(logged(QStringLiteral("参数恢复 未执行：签名被拒绝：密码错误"), true));
    // Another user's password does not sign either.
    EXPECT_FALSE(session.sign(QStringLiteral("op-pw12"), tc::SignatureMeaning::Execute,
                              QStringLiteral("参数恢复"), 0, 0, &why));
    const auto s = session.sign(QStringLiteral("eng-pw1"), tc::SignatureMeaning::Review,
                                QStringLiteral("参数恢复"), 0, 1'766'044'923'000, &why);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, QStringLiteral("eng"));
    EXPECT_EQ(s->meaning, tc::SignatureMeaning::Review);
    const QString text = tc::SignatureText(*s);
    // The timestamp is 2025-12-18 08:02:03 UTC, so by local time the day is the 17th or the 18th;
    // ending the text after the 1 keeps the test independent of the time zone.
    EXPECT_TRUE(text.startsWith(QStringLiteral("签名：eng，2025-12-1"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("，审核")));
}

TEST_F(SessionTest, FiveWrongSignaturesLockAndLogTheUserOut) {
    ASSERT_EQ(session.login(QStringLiteral("eng"), QStringLiteral("eng-pw1"), 0),
              UserSession::LoginResult::Ok);
    // Wrong signatures lead to the same lock as wrong logins. The fifth, at time 4, locks eng
    // until 30004 and ends the login, so the right password at 10 is still refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(session.sign(QStringLiteral("wrong"), tc::SignatureMeaning::Execute,
                                  QStringLiteral("程序窗口写入"), i, 0, nullptr));
    EXPECT_TRUE(session.current().isEmpty());
    EXPECT_EQ(session.login(QStringLiteral("eng"), QStringLiteral("eng-pw1"), 10),
              UserSession::LoginResult::Locked);
}

TEST_F(SessionTest, PlantRolesByClientIdOrBrokerUser) {
    ASSERT_EQ(session.login(QStringLiteral("admin"), QStringLiteral("admin-pw"), 0),
              UserSession::LoginResult::Ok);
    ASSERT_TRUE(session.setPlantRoles(
        {
            {QStringLiteral("scada-1"),    Role::Operator},
            {QStringLiteral("plant-user"), Role::Engineer}
    },
        nullptr));
    // An entry holds one name, which may be a client id or a broker user: plant-user is found
    // through the second argument although the client id is unknown. With neither known the result
    // is empty, not the lowest role.
    EXPECT_EQ(session.plantRole(QStringLiteral("scada-1"), {}), Role::Operator);
    EXPECT_EQ(session.plantRole(QStringLiteral("other"), QStringLiteral("plant-user")),
              Role::Engineer);
    EXPECT_FALSE(session.plantRole(QStringLiteral("other"), {}));
    EXPECT_FALSE(session.plantRole(QStringLiteral("other"), QStringLiteral("nobody")));
}
