// The role table at the objects that change the panel's settings, without their windows: the
// overview's list of stations (the poller), the wizard's 使用 and 加入总览 (the wizard, never
// shown) and the publishing and command settings (the publisher). A refused change changes
// neither what is in force nor the settings file and is logged once; the role the table names
// goes through; with users off everything goes as it always did.
#include "core/panel_core.h"
#include "find/find_window.h"
#include "overview/station_list.h"
#include "overview/station_poller.h"
#include "publish/publish_settings.h"
#include "publish/publisher.h"
#include "support/fake_link.h"
#include "users/user_session.h"

#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using tc::Role;
using tc::UserAction;

namespace {

struct Line {
    QString text;
    bool refused;
};

// A session with users on and one user of each role, its lines collected; the overview's and
// publishing's settings files cleared.
class SettingsAccess : public ::testing::Test {
  public:
    void SetUp() override {
        QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel")).clear();
        QSettings(QStringLiteral("tcpanel"), QStringLiteral("publish")).clear();
        session.setLogger([this](const QString &text, bool refused) {
            lines.push_back({text, refused});
        });
        session.load();
    }
    void usersOn() {
        ASSERT_TRUE(session.turnOn("admin", "adm-pass", 0, nullptr));
        ASSERT_TRUE(session.addUser("op", "op-pass", Role::Operator, nullptr));
        ASSERT_TRUE(session.addUser("eng", "eng-pass", Role::Engineer, nullptr));
        session.logout();
    }
    void logIn(Role role) {
        session.logout();
        const char *const names[] = {"op", "eng", "admin"};
        const char *const passwords[] = {"op-pass", "eng-pass", "adm-pass"};
        const int r = static_cast<int>(role);
        ASSERT_EQ(session.login(names[r], passwords[r], 0), tc::UserSession::LoginResult::Ok);
        lines.clear();
    }
    // The hook as the panel sets it: the role table of action, refusals logged.
    std::function<QString(const QString &)> check(UserAction action) {
        return [this, action](const QString &what) { return session.check(action, what); };
    }
    std::vector<Line> refusals() const {
        std::vector<Line> out;
        for (const Line &l : lines)
            if (l.refused)
                out.push_back(l);
        return out;
    }

    QTemporaryDir dir;
    tc::UserSession session{dir.filePath("users.json"), tc::HashLimits::Minimum()};
    std::vector<Line> lines;
};

// The role below the action's and the action's own.
Role Below(UserAction action) {
    return static_cast<Role>(static_cast<int>(tc::RuleOf(action).least) - 1);
}

std::vector<uint8_t> Stations(const std::vector<tc::OverviewStation> &list) {
    std::vector<uint8_t> out;
    for (const tc::OverviewStation &s : list)
        out.push_back(s.station);
    return out;
}

// The overview's list: station 3 added to a list of station 2.
struct OverviewList {
    explicit OverviewList(std::function<QString(const QString &)> check) {
        tc::SaveOverviewSettings({{{2, QStringLiteral("炉 2")}}, false});
        poller.setStations({
            {2, QStringLiteral("炉 2")}
        });
        poller.setListCheck(std::move(check));
    }
    QString change() {
        return poller.changeStations(
            {
                {2, QStringLiteral("炉 2")},
                {3, {}                     }
        },
            QStringLiteral("总览站点列表：添加站 3"));
    }
    std::vector<uint8_t> inForce() const {
        std::vector<uint8_t> out;
        for (const tc::StationReading &r : poller.readings())
            out.push_back(r.id.station);
        return out;
    }
    FakeLink link;
    tc::PanelCore core{&link};
    tc::StationPoller poller{core.line()};
};

TEST_F(SettingsAccess, TheOverviewsListIsChangedOnlyByItsRole) {
    usersOn();
    const Role roles[] = {Below(UserAction::OverviewList),
                          tc::RuleOf(UserAction::OverviewList).least};
    for (Role role : roles) {
        SCOPED_TRACE(tc::RoleName(role).toStdString());
        logIn(role);
        OverviewList overview(check(UserAction::OverviewList));
        const QString why = overview.change();
        const bool may = tc::MayDo(role, UserAction::OverviewList);
        const std::vector<uint8_t> expected =
            may ? std::vector<uint8_t>{2, 3} : std::vector<uint8_t>{2};
        EXPECT_EQ(overview.inForce(), expected);
        EXPECT_EQ(Stations(tc::LoadOverviewSettings().stations), expected);
        if (may) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            EXPECT_TRUE(refusals().empty());
        } else {
            EXPECT_EQ(why, QStringLiteral("需要工程师权限（当前用户 op，操作员）"));
            ASSERT_EQ(refusals().size(), 1u);
            EXPECT_EQ(refusals()[0].text,
                      QStringLiteral(
                          "总览站点列表：添加站 3 未执行：需要工程师权限（当前用户 op，操作员）"));
        }
    }
}

// A wizard never shown and with nothing found, on a panel that counts the moves it is asked
// for: 使用 and 加入总览 refused say so under the results and in the log and move nothing; let
// through, they go on to their own work (nothing was found, so nothing to use or add).
struct Wizard {
    explicit Wizard(std::function<QString(const QString &)> check) {
        tc::SaveOverviewSettings({{{2, {}}}, false});
        tc::PanelSide side;
        side.communicating = [] { return false; };
        side.portOpen = [] { return false; };
        side.setPortOpen = [](bool) {};
        side.portText = [] { return QStringLiteral("/dev/ttyUSB0"); };
        side.recentAddresses = [] { return QStringList(); };
        side.baud = [] { return 9600u; };
        side.format = [] { return 0; };
        side.station = [] { return 1; };
        side.use = [this](const tc::ScanResult &) { ++used; };
        window = std::make_unique<tc::FindWindow>(side);
        window->setAccessCheck(std::move(check));
    }
    QString summary() const {
        return window->findChild<QLabel *>(QStringLiteral("FindSummary"))->text();
    }
    int used = 0;
    std::unique_ptr<tc::FindWindow> window;
};

TEST_F(SettingsAccess, TheWizardsUseAndAddToOverviewAreRefusedBelowItsRole) {
    usersOn();
    const Role roles[] = {Below(UserAction::Wizard), tc::RuleOf(UserAction::Wizard).least};
    for (Role role : roles) {
        SCOPED_TRACE(tc::RoleName(role).toStdString());
        logIn(role);
        Wizard wizard(check(UserAction::Wizard));
        EXPECT_FALSE(wizard.window->useSelected());
        EXPECT_EQ(wizard.used, 0);
        EXPECT_FALSE(wizard.window->addFoundToOverview());
        EXPECT_EQ(Stations(tc::LoadOverviewSettings().stations), std::vector<uint8_t>{2});
        if (tc::MayDo(role, UserAction::Wizard)) {
            EXPECT_TRUE(refusals().empty());
            EXPECT_EQ(wizard.summary(), QStringLiteral("没有找到温控仪，无站号可加入总览"));
        } else {
            EXPECT_EQ(wizard.summary(),
                      QStringLiteral("未执行：需要工程师权限（当前用户 op，操作员）"));
            ASSERT_EQ(refusals().size(), 2u); // one for each press
            EXPECT_TRUE(refusals()[0].text.startsWith(QStringLiteral("查找向导：使用 未执行：")));
            EXPECT_TRUE(
                refusals()[1].text.startsWith(QStringLiteral("查找向导：加入总览 未执行：")));
        }
    }
}

// The publisher with publishing off (it connects nowhere) and the settings it started with in
// force and in the file; the change is host or commands.
struct Publishing {
    explicit Publishing(tc::Publisher::SettingsCheck check) {
        start.host = QStringLiteral("broker-a");
        start.save();
        publisher.apply(start);
        publisher.setSettingsCheck(std::move(check));
    }
    tc::PublishSettings start;
    tc::Publisher publisher;
};

struct SettingsCase {
    const char *what;
    UserAction action;
    void (*change)(tc::PublishSettings &);
};
const SettingsCase kSettingsCases[] = {
    {"the broker's host",    UserAction::PublishSettings,
     [](tc::PublishSettings &s) { s.host = QStringLiteral("broker-b"); }},
    {"the commands switch",  UserAction::CommandSettings,
     [](tc::PublishSettings &s) { s.commands = true; }                  },
    {"the commands' budget", UserAction::CommandSettings,
     [](tc::PublishSettings &s) { s.commandBudget = 3; }                },
};

TEST_F(SettingsAccess, PublishingAndCommandSettingsAreAppliedOnlyByTheirRole) {
    usersOn();
    for (const SettingsCase &c : kSettingsCases) {
        const Role roles[] = {Below(c.action), tc::RuleOf(c.action).least};
        for (Role role : roles) {
            SCOPED_TRACE(std::string(c.what) + ", " + tc::RoleName(role).toStdString());
            logIn(role);
            Publishing publishing([this](tc::Publisher::SettingsPart part, const QString &what) {
                return session.check(part == tc::Publisher::SettingsPart::Commands
                                         ? UserAction::CommandSettings
                                         : UserAction::PublishSettings,
                                     what);
            });
            tc::PublishSettings next = publishing.start;
            c.change(next);
            const QString why = publishing.publisher.change(next);
            const bool may = tc::MayDo(role, c.action);
            const tc::PublishSettings expected = may ? next : publishing.start;
            EXPECT_TRUE(publishing.publisher.settings() == expected);
            QString error;
            EXPECT_TRUE(tc::PublishSettings::Load(&error) == expected) << error.toStdString();
            if (may) {
                EXPECT_TRUE(why.isEmpty()) << why.toStdString();
                EXPECT_TRUE(refusals().empty());
            } else {
                EXPECT_EQ(why, QStringLiteral("需要管理员权限（当前用户 eng，工程师）"));
                ASSERT_EQ(refusals().size(), 1u);
                EXPECT_TRUE(refusals()[0].text.endsWith(
                    QStringLiteral("未执行：需要管理员权限（当前用户 eng，工程师）")))
                    << refusals()[0].text.toStdString();
            }
        }
    }
}

TEST_F(SettingsAccess, WithUsersOffEveryChangeGoes) {
    OverviewList overview(check(UserAction::OverviewList));
    EXPECT_TRUE(overview.change().isEmpty());
    EXPECT_EQ(overview.inForce(), (std::vector<uint8_t>{2, 3}));

    Wizard wizard(check(UserAction::Wizard));
    EXPECT_FALSE(wizard.window->addFoundToOverview());
    EXPECT_EQ(wizard.summary(), QStringLiteral("没有找到温控仪，无站号可加入总览"));

    Publishing publishing([this](tc::Publisher::SettingsPart, const QString &what) {
        return session.check(UserAction::CommandSettings, what);
    });
    tc::PublishSettings next = publishing.start;
    next.host = QStringLiteral("broker-b");
    next.commands = true;
    EXPECT_TRUE(publishing.publisher.change(next).isEmpty());
    EXPECT_TRUE(publishing.publisher.settings() == next);
    EXPECT_TRUE(tc::PublishSettings::Load() == next);
    EXPECT_TRUE(lines.empty());
}

} // namespace
