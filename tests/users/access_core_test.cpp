// The role table at the panel core, without a window: for every action and every role, an
// action the user may not do writes nothing and its refusal is in the event log; one the user
// may do goes out as ever.
#include "core/panel_core.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "support/fake_link.h"
#include "users/process_gate.h"
#include "users/user_session.h"

#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tc::Role;
using tc::UserAction;

namespace {

struct Who {
    const char *name; // nullptr: nobody logged in
    const char *password;
    std::optional<Role> role;
};
const Who kWho[] = {
    {nullptr, nullptr,    std::nullopt       },
    {"op",    "op-pass",  Role::Operator     },
    {"eng",   "eng-pass", Role::Engineer     },
    {"admin", "adm-pass", Role::Administrator},
};

bool Allowed(const Who &w, UserAction a) {
    return w.role ? tc::MayDo(*w.role, a) : a == UserAction::View;
}

// A core on a recording link with "通讯" ticked and station 1, its facts in an event log, and
// a session with users on and one user of each role.
class CoreAccess : public ::testing::Test {
  public:
    void SetUp() override {
        log.setFolder(dir.filePath(QStringLiteral("events")));
        log.setActor([this] { return session.actorName(); });
        QObject::connect(&log, &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { lines.push_back(e); });
        session.setLogger([this](const QString &text, bool refused) {
            log.append(refused ? tc::EventKind::Refused : tc::EventKind::User, 0, text);
        });
        session.load();
        ASSERT_TRUE(session.turnOn("admin", "adm-pass", 0, nullptr));
        ASSERT_TRUE(session.addUser("op", "op-pass", Role::Operator, nullptr));
        ASSERT_TRUE(session.addUser("eng", "eng-pass", Role::Engineer, nullptr));
        session.logout();
        fresh();
    }
    // A new core and its watcher, nothing on its line.
    void fresh() {
        watcher = std::make_unique<tc::EventWatcher>(log);
        coreOwn = std::make_unique<tc::PanelCore>(&link);
        watcher->listenTo(core());
        core().setAccessCheck([this](UserAction a) { return session.refusal(a); });
        core().line().setCommunication(true);
        core().line().setStation(1);
        core().state().DecimalPointInDoubt = 0;
    }
    tc::PanelCore &core() { return *coreOwn; }
    void logIn(const Who &w) {
        session.logout();
        if (w.name) {
            ASSERT_EQ(session.login(w.name, w.password, 0), tc::UserSession::LoginResult::Ok);
        }
        fresh();
        lines.clear();
        link.sent.clear();
    }
    // Both presses of a SET button, the second with typed in the Editor; the second's outcome.
    tc::SetPressOutcome enter(tc::SetTarget target, const QString &typed,
                              const QString &menu = {}) {
        tc::SetPressInput in;
        in.caption = "SET";
        in.displayText = "25";
        in.menuText = menu;
        const tc::SetPressOutcome first = core().pressSet(target, in, QLocale::c());
        in.caption = first.caption;
        in.editorText = typed;
        return first.message ? first : core().pressSet(target, in, QLocale::c());
    }

    QTemporaryDir dir;
    FakeLink link;
    tc::EventLog log;
    std::unique_ptr<tc::EventWatcher> watcher;
    std::unique_ptr<tc::PanelCore> coreOwn;
    tc::UserSession session{dir.filePath("users.json"), tc::HashLimits::Minimum()};
    std::vector<tc::LoggedEvent> lines;
};

} // namespace

TEST_F(CoreAccess, EveryActionOfThePanelsButtonsForEveryRole) {
    struct Press {
        UserAction action;
        std::function<std::optional<QString>(CoreAccess &)> press; // the refusal shown, if any
        const char *logged;                                        // the start of the refused line
    };
    const Press presses[] = {
        {UserAction::WriteSetValue,
         [](CoreAccess &t) { return t.enter(tc::SetTarget::Sv, "30").message; },
         "写入 SV（站 1）：原值 25，未发出：需要操作员权限"                                                                              },
        {UserAction::WriteParameters,
         [](CoreAccess &t) { return t.enter(tc::SetTarget::FirstMenu, "30", "AL1").message; },
         "写入 AL1（站 1）：原值 25，未发出：需要工程师权限"                                                                             },
        {UserAction::WriteSegments,
         [](CoreAccess &t) { return t.enter(tc::SetTarget::T1, "1.50").message; },
         "写入 T1（站 1）：原值 25，未发出：需要工程师权限"                                                                              },
        {UserAction::ProgramButtons,
         [](CoreAccess &t) -> std::optional<QString> {
             const QString why = t.core().pressProgram(tc::ProgramCommandId::Run);
             return why.isEmpty() ? std::nullopt : std::optional<QString>(why);
         },                                                                                    "程序命令 RUN（站 1）未发出：需要操作员权限"},
    };
    for (const Who &w : kWho) {
        for (const Press &p : presses) {
            SCOPED_TRACE(std::string(w.name ? w.name : "nobody") + " " +
                         tc::ActionText(p.action).toStdString());
            logIn(w);
            const std::optional<QString> refusal = p.press(*this);
            if (Allowed(w, p.action)) {
                EXPECT_FALSE(refusal);
                EXPECT_EQ(link.sent.size(), 1u);
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(lines[0].who, QString::fromLatin1(w.name));
                continue;
            }
            ASSERT_TRUE(refusal);
            EXPECT_TRUE(link.sent.empty());
            ASSERT_EQ(lines.size(), 1u);
            const QString expected = w.role ? QString::fromUtf8(p.logged)
                                            : QString::fromUtf8(p.logged).section("需要", 0, 0) +
                                                  QStringLiteral("未登录");
            EXPECT_TRUE(lines[0].text.startsWith(expected)) << lines[0].text.toStdString();
            EXPECT_EQ(lines[0].who,
                      w.name ? QString::fromLatin1(w.name) : QStringLiteral("未登录"));
        }
    }
}

// The actions of the windows and of the process changes are asked at their gate, which the
// restore, the program window, the overview, the wizard and the settings windows call before
// they change anything: refused and logged, or let through.
TEST_F(CoreAccess, EveryActionAtItsGateForEveryRole) {
    const tc::ProcessGate gate = tc::RoleGate(session);
    for (const Who &w : kWho)
        for (const tc::ActionRule &r : tc::kActionRules) {
            SCOPED_TRACE(std::string(w.name ? w.name : "nobody") + " " + r.text);
            logIn(w);
            const tc::GateAnswer answer = gate(r.action, tc::ActionText(r.action));
            EXPECT_EQ(answer.go, Allowed(w, r.action));
            EXPECT_EQ(lines.size(), answer.go ? 0u : 1u);
            if (!answer.go) {
                EXPECT_EQ(lines[0].kind, tc::EventKind::Refused);
                EXPECT_TRUE(lines[0].text.startsWith(tc::ActionText(r.action) + " 未执行："))
                    << lines[0].text.toStdString();
            }
        }
}

TEST_F(CoreAccess, ThePlantsCommandsNeedARoleOfTheirClient) {
    logIn(kWho[3]);
    ASSERT_TRUE(session.setPlantRoles(
        {
            {"scada-1", Role::Operator}
    },
        nullptr));
    EXPECT_TRUE(session.plantRefusal(UserAction::WriteSetValue, "scada-1", {}).isEmpty());
    EXPECT_EQ(session.plantRefusal(UserAction::WriteParameters, "scada-1", {}),
              QStringLiteral("需要工程师权限（远程客户端 scada-1，操作员）"));
    EXPECT_EQ(session.plantRefusal(UserAction::WriteSetValue, "other", {}),
              QStringLiteral("远程客户端 other 没有角色（需要操作员权限）"));
    ASSERT_TRUE(session.turnOff(nullptr));
    EXPECT_TRUE(session.plantRefusal(UserAction::WriteSetValue, "other", {}).isEmpty());
}

// Users off: the panel works as without users, and its lines name the local account.
TEST_F(CoreAccess, UsersOffWritesAsEverAndNamesTheLocalAccount) {
    logIn(kWho[3]);
    ASSERT_TRUE(session.turnOff(nullptr));
    lines.clear();
    EXPECT_FALSE(enter(tc::SetTarget::FirstMenu, "30", "AL1").message);
    EXPECT_EQ(link.sent.size(), 1u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].who, tc::LocalAccountName());
}
