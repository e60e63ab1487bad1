// Users on the panel's window: hidden while off, the login area in the free area overlapping
// nothing, controls disabled by the role table with the role they need as tooltip, the
// users window, the idle logout, and the event log naming the user.
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_window.h"
#include "app/control_bindings.h"
#include "app/panel_services.h"
#include "app/panel_window.h"
#include "app/users_view.h"
#include "find/find_window.h"
#include "overview/overview_window.h"
#include "overview/station_poller.h"
#include "publish/publish_window.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "users/user_dialogs.h"
#include "users/users_window.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

using namespace window_test;

// Fixture for the panel with its users kept in a temporary file. Tests log in through the view,
// move time by changing nowMs and read the event log from lines. Users are off after SetUp; a test
// that needs them calls turnOn first, which leaves three accounts and nobody logged in.
class UsersOnThePanel : public PanelWindow {
  protected:
    void SetUp() override {
        view = FindUsersView(form);
        ASSERT_TRUE(view);
        // The view reads its time from nowMs, so a test can let minutes pass without waiting.
        view->setClock([this] { return nowMs; });
        view->useFile(dir.filePath("users.json"), tc::HashLimits::Minimum());
        // Events are kept in the order they are logged, so lines.back() is the newest. Tests that
        // count them clear the vector first, because turnOn and the logins come before the step
        // they look at.
        QObject::connect(form.Services->eventLog(), &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { lines.push_back(e); });
        login = form.findChild<QPushButton *>("LoginButton");
        who = form.findChild<QLabel *>("UserLabel");
        ASSERT_TRUE(login && who);
    }
    // Users switched on in the users window, admin the first administrator, op an operator
    // and eng an engineer; then nobody logged in.
    void turnOn() {
        view->openUsersWindow();
        auto *window = form.findChild<tc::UsersWindow *>("UsersWindow");
        ASSERT_TRUE(window);
        // The replaced prompt hands these out in order: switchUsers takes the first, and the two
        // addUser calls take the second and third. Another call below needs another entry here.
        std::vector<tc::NewUserInput> answers = {
            {"admin", tc::Role::Administrator, "adm-pass"},
            {"op",    tc::Role::Operator,      "op-pass" },
            {"eng",   tc::Role::Engineer,      "eng-pass"}
        };
        window->setAskUser([&answers](tc::NewUserDialog::Ask, const QString &) {
            // The answer is copied out before erase, which would destroy the element front()
            // refers to.
            const tc::NewUserInput in = answers.front();
            answers.erase(answers.begin());
            return std::optional<tc::NewUserInput>(in);
        });
        window->switchUsers();
        window->addUser();
        window->addUser();
        // The status names the last account added, so it also shows that the answers were used in
        // the expected order.
        EXPECT_EQ(window->statusText(), QStringLiteral("已添加用户 eng（工程师）"));
        window->close();
        view->logout();
    }
    QAction *action(const char *name) { return form.findChild<QAction *>(name); }

    QTemporaryDir dir;
    UsersView *view = nullptr;
    QPushButton *login = nullptr;
    QLabel *who = nullptr;
    // The starting value has no meaning of its own; the tests work with the time added to it.
    int64_t nowMs = 1'000'000;
    std::vector<tc::LoggedEvent> lines;
};

TEST_F(UsersOnThePanel, OffTheWindowIsAsItWasAndTheLinesNameTheLocalAccount) {
    // isVisibleTo asks whether the widget would show along with the form, so the answer does not
    // depend on the form itself being on screen.
    EXPECT_FALSE(login->isVisibleTo(&form));
    EXPECT_FALSE(who->isVisibleTo(&form));
    for (int i = 0; i < tc::kSetTargetCount; ++i) {
        QPushButton *set = SetButtonOf(form, static_cast<tc::SetTarget>(i));
        EXPECT_TRUE(set->isEnabled());
        EXPECT_TRUE(set->toolTip().isEmpty());
    }
    EXPECT_TRUE(action("ProgramAction")->isEnabled());
    // A program press is used here because it leaves a line in the event log; with users off that
    // line carries the local account's name.
    form.Core->pressProgram(tc::ProgramCommandId::Run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().who, tc::LocalAccountName());
}

TEST_F(UsersOnThePanel, TheLoginAreaStandsInTheFreeAreaOverlappingNothing) {
    turnOn();
    ASSERT_TRUE(login->isVisibleTo(&form));
    for (QWidget *mine : {static_cast<QWidget *>(login), static_cast<QWidget *>(who)}) {
        // The geometry is relative to Panel2, so it is moved by the panel's position before it is
        // compared with window coordinates.
        const QRect inWindow = mine->geometry().translated(form.Panel2->pos());
        EXPECT_GE(inWindow.left(), 870);
        // QRect::right() is the last column covered, left + width - 1: a widget at 870 that is 136
        // wide ends at 1005 and still fits. bottom() works the same way.
        EXPECT_LE(inWindow.right(), 1005);
        EXPECT_GE(inWindow.top(), 610);
        EXPECT_LE(inWindow.bottom(), 742);
        // Direct children share Panel2's coordinates, so their rectangles can be compared as they
        // are. Deeper ones are placed relative to their own parent and would give false overlaps.
        for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == login || other == who)
                continue;
            EXPECT_FALSE(other->geometry().intersects(mine->geometry()))
                << other->objectName().toStdString();
        }
    }
}

TEST_F(UsersOnThePanel, ControlsFollowTheRoleOfTheUserLoggedIn) {
    turnOn();
    QPushButton *sv = SetButtonOf(form, tc::SetTarget::Sv);
    QPushButton *menu = SetButtonOf(form, tc::SetTarget::FirstMenu);
    QPushButton *run = ProgramButtonOf(form, tc::ProgramCommandId::Run);
    EXPECT_EQ(who->text(), QStringLiteral("未登录"));
    EXPECT_EQ(login->text(), QStringLiteral("登录"));
    EXPECT_FALSE(sv->isEnabled());
    EXPECT_EQ(sv->toolTip(), QStringLiteral("需要操作员权限"));

    QString message;
    // A failed login has to leave nobody logged in and give a message that does not tell whether
    // the name or the password was wrong.
    EXPECT_FALSE(view->login("op", "wrong", &message));
    EXPECT_EQ(message, QStringLiteral("用户名或密码错误"));
    ASSERT_TRUE(view->login("op", "op-pass"));
    EXPECT_EQ(who->text(), QStringLiteral("op（操作员）"));
    EXPECT_EQ(login->text(), QStringLiteral("注销"));
    EXPECT_TRUE(sv->isEnabled());
    EXPECT_TRUE(run->isEnabled());
    // The set buttons do not share one required role: an operator gets Sv, while FirstMenu asks
    // for an engineer and its tooltip says so.
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->toolTip(), QStringLiteral("需要工程师权限"));
    EXPECT_FALSE(action("ProgramAction")->isEnabled());
    EXPECT_EQ(action("ProgramAction")->toolTip(), QStringLiteral("需要工程师权限"));
    EXPECT_FALSE(action("PublishAction")->isEnabled());
    EXPECT_EQ(action("PublishAction")->toolTip(), QStringLiteral("需要管理员权限"));
    // The users entry stays open to an operator; the limits are applied inside the window it
    // opens.
    EXPECT_TRUE(action("UsersAction")->isEnabled());
    // The parameter window opens for backups and comparisons; its 恢复 is an engineer's.
    ASSERT_TRUE(action("ParamsAction")->isEnabled());
    action("ParamsAction")->trigger();
    auto *restore = form.findChild<QPushButton *>("RestoreButton");
    ASSERT_TRUE(restore);
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_EQ(restore->toolTip(), QStringLiteral("需要工程师权限"));
    EXPECT_TRUE(form.findChild<QPushButton *>("BackupButton")->isEnabled());

    // A press that comes anyway (the core does not trust the button) writes nothing.
    panel.sent().clear();
    // Both records are emptied here, so the checks below see the effects of this one press and not
    // of the logins before it.
    lines.clear();
    tc::SetPressInput in;
    in.caption = "SET";
    in.menuText = "AL1";
    // The press goes straight to the core, past the greyed button, so the refusal has to come from
    // the core's own role check.
    const tc::SetPressOutcome out = form.Core->pressSet(tc::SetTarget::FirstMenu, in, QLocale());
    ASSERT_TRUE(out.message);
    EXPECT_TRUE(panel.sent().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].who, QStringLiteral("op"));
    EXPECT_TRUE(lines[0].text.contains(QStringLiteral("未发出：需要工程师权限")))
        << lines[0].text.toStdString();

    view->logout();
    ASSERT_TRUE(view->login("eng", "eng-pass"));
    EXPECT_TRUE(menu->isEnabled());
    // The tooltip has to be cleared when the role suffices, or an enabled button would still claim
    // that a right is missing.
    EXPECT_TRUE(menu->toolTip().isEmpty());
    EXPECT_TRUE(action("ProgramAction")->isEnabled());
    EXPECT_FALSE(action("PublishAction")->isEnabled());
    // This is the button found during the operator's login, so a parameter window opened earlier
    // follows the change of user.
    EXPECT_TRUE(restore->isEnabled());
}

// The panel connects the overview's list, the wizard and the publishing settings to the users:
// a change that comes anyway (its window closed or its entry greyed out) is refused in the
// object that makes it, said, and logged once under the user's name.
TEST_F(UsersOnThePanel, TheOverviewTheWizardAndPublishingRefuseBelowTheirRole) {
    turnOn();
    ASSERT_TRUE(view->login("admin", "adm-pass"));
    // The windows are opened as administrator because the publishing entry is disabled for an
    // operator. Their pointers are kept, so the objects can still be asked after the login below
    // has closed them.
    action("FindAction")->trigger();
    action("OverviewAction")->trigger();
    action("PublishAction")->trigger();
    auto *wizard = form.findChild<tc::FindWindow *>("FindWindow");
    auto *overview = form.findChild<tc::OverviewWindow *>("OverviewWindow");
    auto *publishing = form.findChild<tc::PublishWindow *>("PublishWindow");
    ASSERT_TRUE(wizard && overview && publishing);
    view->logout();
    ASSERT_TRUE(view->login("op", "op-pass"));
    EXPECT_FALSE(wizard->isVisible()) << "closed at the operator's login";
    auto *poller = form.findChild<tc::StationPoller *>("StationPoller");
    tc::Publisher *publisher = form.Services->publisher();
    ASSERT_TRUE(poller && publisher);
    // The station count and the settings are taken before the attempts, to be compared afterwards;
    // a refusal that still changed something would show there.
    const size_t listed = poller->readings().size();
    const tc::PublishSettings inForce = publisher->settings();
    // The refusal names the role needed first, then the current user and that user's role.
    const QString engineer = QStringLiteral("需要工程师权限（当前用户 op，操作员）");

    // Each attempt returns what the user would be told, so three different interfaces can be
    // checked by one loop.
    struct Try {
        const char *what;
        std::function<QString()> press;
        QString refusal;
    };
    const Try tries[] = {
        {"the overview's list",
         [poller] {
             return poller->changeStations(
                 {
                     {9, {}}},
                 QStringLiteral("总览站点列表：添加站 9"));
         }, engineer},
        {"the wizard's 加入总览",
         [wizard] {
             // addFoundToOverview only reports success or failure, so the reason is read from the
             // summary label. A success returns an empty text, which does not match the expected
             // refusal.
             return wizard->addFoundToOverview()
                        ? QString()
                        : wizard->findChild<QLabel *>("FindSummary")->text();
         }, QStringLiteral("未执行：") + engineer},
        {"publishing",
         [publisher, inForce] {
             // The host must differ from the one in force, or a change that got through could not
             // be told from a refused one.
             tc::PublishSettings next = inForce;
             next.host = QStringLiteral("elsewhere");
             return publisher->change(next);
         }, QStringLiteral("需要管理员权限（当前用户 op，操作员）")},
    };
    for (const Try &t : tries) {
        SCOPED_TRACE(t.what);
        lines.clear();
        EXPECT_EQ(t.press(), t.refusal);
        // Exactly one line is expected, so a refusal logged both by the window and by the object
        // behind it would fail here.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].kind, tc::EventKind::Refused);
        EXPECT_EQ(lines[0].who, QStringLiteral("op"));
        // The text is cut to start at 需要, because the prefix shown to the user need not be in the
        // log. For the wizard, 未执行： is dropped; the other two already start with 需要 and stay
        // whole.
        EXPECT_TRUE(
            lines[0].text.endsWith(t.refusal.mid(t.refusal.indexOf(QStringLiteral("需要")))))
            << lines[0].text.toStdString();
    }
    EXPECT_EQ(poller->readings().size(), listed);
    EXPECT_TRUE(publisher->settings() == inForce);

    // The windows, closed at the operator's login, say it too when asked anyway.
    overview->addStation(9, {});
    // The window puts its own 未更改： before the reason, which is the one the poller gave in the loop
    // above.
    EXPECT_EQ(overview->findChild<QLabel *>("OverviewRefusal")->text(),
              QStringLiteral("未更改：") + engineer);
    EXPECT_EQ(poller->readings().size(), listed);
    publishing->hostEdit()->setText(QStringLiteral("elsewhere"));
    // click() does nothing on a disabled button, so this step needs the apply button to be enabled
    // even though the role is too low.
    publishing->applyButton()->click();
    EXPECT_EQ(publishing->refusalLabel()->text(),
              QStringLiteral("未应用：需要管理员权限（当前用户 op，操作员）"));
    EXPECT_TRUE(publisher->settings() == inForce);
}

// An edit left open at a logout is closed unsent: the next user cannot write what the one
// before typed.
// The alarms with users on: acknowledging and shelving an operator's, the service and the
// settings an engineer's; the monitor refuses by itself (nothing changes, one refusal logged)
// and the window's buttons are greyed with the role they need.
TEST_F(UsersOnThePanel, AlarmActionsFollowTheRoleAtTheMonitorAndOnTheWindow) {
    turnOn();
    auto *monitor = form.findChild<tc::AlarmMonitor *>("AlarmMonitor");
    ASSERT_TRUE(monitor);
    tc::AlarmConditions lit;
    lit.station = 1;
    lit.active[static_cast<int>(tc::AlarmSource::UUUL)] = true;
    // The alarm is put straight into the monitor's book, with no station behind it. The time is
    // the real clock and not nowMs, which is handed to the users view.
    monitor->book().take(lit, QDateTime::currentMSecsSinceEpoch());
    const tc::AlarmKey key{1, tc::AlarmSource::UUUL};
    // The alarm has to start unacknowledged, or the refusals below could not be told from an
    // acknowledgement that took effect.
    ASSERT_EQ(monitor->book().find(key)->status.state, tc::AlarmState::ActiveUnacked);

    action("AlarmAction")->trigger();
    auto *window = form.findChild<tc::AlarmWindow *>("AlarmWindow");
    ASSERT_TRUE(window);
    auto *ack = window->findChild<QPushButton *>("AckSelected");
    auto *service = window->findChild<QPushButton *>("OutOfServiceSelected");
    auto *reload = window->findChild<QPushButton *>("ReloadAlarmSettings");
    ASSERT_TRUE(ack && service && reload);
    EXPECT_FALSE(ack->isEnabled()) << "nobody logged in";
    EXPECT_EQ(ack->toolTip(), QStringLiteral("需要操作员权限"));

    lines.clear();
    // The monitor is called directly, since the greyed button would not let the request through.
    const tc::AlarmActionOutcome refused = monitor->acknowledge({key});
    EXPECT_EQ(refused.done, 0);
    EXPECT_EQ(monitor->book().find(key)->status.state, tc::AlarmState::ActiveUnacked);
    ASSERT_EQ(lines.size(), 1u) << "one refusal and no transition";
    EXPECT_EQ(lines[0].kind, tc::EventKind::Refused);
    // With nobody logged in the reason is 未登录 and not a missing role, because there is no user
    // whose role could be compared.
    EXPECT_EQ(lines[0].text, QStringLiteral("报警：确认报警 未执行：未登录"));

    ASSERT_TRUE(view->login("op", "op-pass"));
    EXPECT_TRUE(ack->isEnabled());
    EXPECT_FALSE(service->isEnabled());
    EXPECT_EQ(service->toolTip(), QStringLiteral("需要工程师权限"));
    EXPECT_FALSE(reload->isEnabled());
    EXPECT_EQ(reload->toolTip(), QStringLiteral("需要工程师权限"));
    lines.clear();
    // false asks for the alarm to be taken out of service. The denied text starts with the
    // action's name, without the 报警： that opens the log line above.
    EXPECT_EQ(monitor->setInService({key}, false).denied,
              QStringLiteral("停用报警 未执行：需要工程师权限（当前用户 op，操作员）"));
    EXPECT_EQ(monitor->book().find(key)->status.state, tc::AlarmState::ActiveUnacked);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].kind, tc::EventKind::Refused);
    EXPECT_EQ(lines[0].who, QStringLiteral("op"));
    // The same call that was refused before the login now reports one alarm done, so the earlier
    // refusal hung on the user and not on the key.
    EXPECT_EQ(monitor->acknowledge({key}).done, 1);
    EXPECT_EQ(monitor->book().find(key)->status.state, tc::AlarmState::ActiveAcked);

    view->logout();
    ASSERT_TRUE(view->login("eng", "eng-pass"));
    // The buttons of the window that is already open are enabled again by the login; it is not
    // reopened.
    EXPECT_TRUE(service->isEnabled());
    EXPECT_TRUE(service->toolTip().isEmpty());
}

TEST_F(UsersOnThePanel, AnEditLeftOpenIsClosedWhenTheUserChanges) {
    turnOn();
    ASSERT_TRUE(view->login("op", "op-pass"));
    QPushButton *sv = SetButtonOf(form, tc::SetTarget::Sv);
    QLineEdit *editor = EditorOf(form, tc::EditorId::Sv);
    // The first click opens the editor and turns the caption to ENTER; in that state a second
    // click would send the value.
    sv->click();
    ASSERT_EQ(sv->text(), QStringLiteral("ENTER"));
    ASSERT_TRUE(editor->isVisibleTo(&form));
    editor->setText("99");
    // The logout has to undo all of it: the caption goes back to SET, and the editor is hidden and
    // emptied. If ENTER survived, the next user's first click would write the 99 typed here.
    view->logout();
    EXPECT_EQ(sv->text(), QStringLiteral("SET"));
    EXPECT_FALSE(editor->isVisibleTo(&form));
    EXPECT_TRUE(editor->text().isEmpty());
    ASSERT_TRUE(view->login("eng", "eng-pass"));
    panel.sent().clear();
    sv->click(); // a first press again: the Editor opens, nothing is written
    EXPECT_EQ(sv->text(), QStringLiteral("ENTER"));
    EXPECT_TRUE(panel.sent().empty());
}

TEST_F(UsersOnThePanel, IdleLogoutAfterFifteenMinutes) {
    turnOn();
    ASSERT_TRUE(view->login("op", "op-pass"));
    // The login happened at 1,000,000. Fourteen minutes add 840,000 ms, which is still short of
    // the limit; the next minute makes it 900,000 ms, exactly fifteen minutes, and that already
    // logs the user out.
    nowMs += 14 * 60'000;
    // checkIdle is called by hand, so the test does not depend on a timer firing.
    view->checkIdle();
    EXPECT_EQ(who->text(), QStringLiteral("op（操作员）"));
    nowMs += 60'000;
    view->checkIdle();
    EXPECT_EQ(who->text(), QStringLiteral("未登录"));
    EXPECT_FALSE(SetButtonOf(form, tc::SetTarget::Sv)->isEnabled());
    ASSERT_FALSE(lines.empty());
    // The logout leaves a line that names the user and the minutes, logged as a user event and not
    // as a refusal.
    EXPECT_EQ(lines.back().text, QStringLiteral("用户 op 空闲 15 分钟，已自动注销"));
    EXPECT_EQ(lines.back().kind, tc::EventKind::User);
}

// The administrator's changes through the users window, and the window of a user who is not
// one: its buttons greyed out, and a change asked anyway refused with why.
TEST_F(UsersOnThePanel, TheUsersWindowChangesRolesPasswordsAndWhoIsOn) {
    turnOn();
    ASSERT_TRUE(view->login("admin", "adm-pass"));
    view->openUsersWindow();
    auto *window = form.findChild<tc::UsersWindow *>("UsersWindow");
    auto *table = window->findChild<QTableWidget *>("UsersTable");
    ASSERT_TRUE(table);
    // Finds the row by the name in the first column, so the tests do not rely on the order of the
    // rows. An unknown name leaves the selection as it was.
    const auto select = [table](const QString &name) {
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == name)
                table->selectRow(r);
    };
    select("op");
    // Index 1 is the engineer in this list, as the status text below confirms.
    window->findChild<QComboBox *>("RoleBox")->setCurrentIndex(1);
    window->applyRole();
    EXPECT_EQ(window->statusText(), QStringLiteral("op 的角色已设为工程师"));
    // The row is selected again before it is read, so the check does not depend on the selection
    // outliving the role change.
    select("op");
    EXPECT_EQ(table->item(table->currentRow(), 1)->text(), QStringLiteral("工程师"));
    window->setAskUser([](tc::NewUserDialog::Ask ask, const QString &) {
        EXPECT_EQ(ask, tc::NewUserDialog::Ask::PasswordOnly);
        // Name and role are left empty because a reset asks for the password alone. The later
        // login as op with an engineer's rights shows that the empty role was not taken over.
        return std::optional<tc::NewUserInput>(tc::NewUserInput{{}, {}, "fresh-pass"});
    });
    window->resetPassword();
    select("eng");
    // This is a toggle: eng is enabled at this point, so the call disables the account. A second
    // call would be needed to let eng in again.
    window->toggleEnabled();
    EXPECT_EQ(window->statusText(), QStringLiteral("已停用用户 eng"));
    view->logout();
    // The old password must stop working, not merely be joined by the new one.
    EXPECT_FALSE(view->login("op", "op-pass"));
    ASSERT_TRUE(view->login("op", "fresh-pass"));
    EXPECT_TRUE(SetButtonOf(form, tc::SetTarget::FirstMenu)->isEnabled()); // an engineer now
    view->logout();
    EXPECT_FALSE(view->login("eng", "eng-pass")); // turned off

    // op is an engineer by now, but managing users takes an administrator, so the window's buttons
    // stay greyed.
    ASSERT_TRUE(view->login("op", "fresh-pass"));
    EXPECT_FALSE(window->findChild<QPushButton *>("AddUser")->isEnabled());
    EXPECT_FALSE(window->findChild<QPushButton *>("SwitchUsers")->isEnabled());
    window->addUser();
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("需要管理员权限")))
        << window->statusText().toStdString();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().kind, tc::EventKind::Refused);
    EXPECT_EQ(lines.back().who, QStringLiteral("op"));
}

TEST_F(UsersOnThePanel, TurningUsersOffGivesTheControlsBack) {
    turnOn();
    ASSERT_TRUE(view->login("admin", "adm-pass"));
    view->openUsersWindow();
    // The same call that turned users on in turnOn turns them off here, so the administrator has
    // to be logged in first.
    form.findChild<tc::UsersWindow *>("UsersWindow")->switchUsers();
    EXPECT_FALSE(login->isVisibleTo(&form));
    for (int i = 0; i < tc::kSetTargetCount; ++i)
        EXPECT_TRUE(SetButtonOf(form, static_cast<tc::SetTarget>(i))->isEnabled());
    EXPECT_TRUE(action("PublishAction")->isEnabled());
    ASSERT_FALSE(lines.empty());
    // The line still names admin, although with users off there is no longer anybody logged in.
    EXPECT_EQ(lines.back().text, QStringLiteral("用户管理已由 admin 关闭"));
}

} // namespace

namespace {

// The dialogs speak Chinese, keep no password they were given, and stay open until the
// login succeeds or both passwords agree.
TEST(UserDialogs, LoginStaysOpenWithTheReasonUntilItSucceeds) {
    QStringList tried;
    tc::LoginDialog dialog([&](const QString &name, const QString &password, QString *message) {
        // Every attempt is recorded, so the end of the test can show exactly which name and
        // password reached the check.
        tried << name + "/" + password;
        *message = QStringLiteral("用户名或密码错误");
        return password == "right-one";
    });
    dialog.show();
    auto *name = dialog.findChild<QLineEdit *>("UserName");
    auto *password = dialog.findChild<QLineEdit *>("Password");
    ASSERT_TRUE(name && password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QStringList buttons;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        buttons << b->text();
    // Sorting makes the comparison independent of the order in which the children are found; 取消
    // comes first by its code point.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("取消"), QStringLiteral("登录")}));
    name->setText("op");
    password->setText("wrong");
    dialog.submit();
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the value of a rejected dialog, so the visibility check above is what shows that
    // it is still open.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(dialog.findChild<QLabel *>("Message")->text(), QStringLiteral("用户名或密码错误"));
    // Just the password is typed again. The second attempt is still recorded as op/right-one, so a
    // failed login clears the password and keeps the name.
    password->setText("right-one");
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(tried, (QStringList{"op/wrong", "op/right-one"}));
}

TEST(UserDialogs, ANewPasswordIsAskedTwiceAndASignatureNamesItsMeaning) {
    tc::NewUserDialog dialog(tc::NewUserDialog::Ask::NameRoleAndPassword,
                             QStringLiteral("添加用户"), {});
    dialog.show();
    dialog.findChild<QLineEdit *>("UserName")->setText(QStringLiteral("王工"));
    dialog.findChild<QComboBox *>("RoleBox")->setCurrentIndex(1);
    dialog.findChild<QLineEdit *>("Password")->setText("secret-1");
    dialog.findChild<QLineEdit *>("Repeat")->setText("secret-2");
    dialog.submit();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.findChild<QLabel *>("Message")->text(),
              QStringLiteral("两次输入的密码不一致"));
    // Correcting the second field is enough, which means a mismatch leaves the first password in
    // place.
    dialog.findChild<QLineEdit *>("Repeat")->setText("secret-1");
    dialog.submit();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.input().name, QStringLiteral("王工"));
    EXPECT_EQ(dialog.input().role, tc::Role::Engineer);

    tc::SignatureDialog sign(QStringLiteral("王工"), QStringLiteral("参数恢复（文件 a.json）"));
    auto *meaning = sign.findChild<QComboBox *>("Meaning");
    ASSERT_TRUE(meaning);
    // The order of the entries is part of the contract: the index chosen below decides which
    // meaning the signature carries.
    EXPECT_EQ(meaning->itemText(0), QStringLiteral("执行"));
    EXPECT_EQ(meaning->itemText(1), QStringLiteral("审核"));
    meaning->setCurrentIndex(1);
    sign.findChild<QLineEdit *>("Password")->setText("pw");
    // input() reads the fields as they stand, so no submit is needed here; index 1, 审核, comes back
    // as Review.
    EXPECT_EQ(sign.input().meaning, tc::SignatureMeaning::Review);
    EXPECT_EQ(sign.input().password, QStringLiteral("pw"));
}

} // namespace
