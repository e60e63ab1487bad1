/*
 * Ties the session of the logged-in user to the panel: it shows the login area, answers access
 * questions from the core and the services, and enables controls by role. The constructor makes
 * the session first, then installs callbacks that look it up at each call, so another users file
 * can be taken later without installing them again. Login, logout, an idle logout and changes in
 * the users window all end in apply, which brings the controls in line with the session. The
 * destructor takes the callbacks back, since they point at this object.
 */
#include "app/users_view.h"

#include "alarm/alarm_monitor.h"
#include "app/control_bindings.h"
#include "app/message_box.h"
#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "core/panel_core.h"
#include "overview/station_poller.h"
#include "params/params_window.h"
#include "publish/plant_commands.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "users/user_dialogs.h"
#include "users/users_window.h"
#include "write/set_press.h"
#include "write/write_targets.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// The login area on Panel2 (its top is y 24 of the window), below the silence mark (y 612..634):
// the window's y 664..709.
constexpr QRect kWhoGeometry{870, 640, 135, 18};
constexpr QRect kLoginGeometry{880, 660, 97, 25};

// The tools menu's windows the role table decides, and the window each opens.
struct GatedView {
    const char *action;
    tc::UserAction needs;
    const char *window;
};
// Both names are objectNames that apply looks up under the form. One that finds nothing is passed
// over without a message, so they have to match the names given where the actions and windows are
// made.
constexpr GatedView kGatedViews[] = {
    {"ProgramAction",  tc::UserAction::ProgramWindow,   "ProgramWindow" },
    {"FindAction",     tc::UserAction::Wizard,          "FindWindow"    },
    {"PublishAction",  tc::UserAction::PublishSettings, "PublishWindow" },
    {"OverviewAction", tc::UserAction::OverviewList,    "OverviewWindow"},
};

// A disabled button of the panel reads grey, as a service switched off does.
void GreyWhenDisabled(QWidget *w) {
    QPalette palette = w->palette();
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    w->setPalette(palette);
}

} // namespace

UsersView::UsersView(TForm1 &form, QAction *usersAction, const QString &path)
    : QObject(&form), m_form(form), m_usersAction(usersAction), m_who(new QLabel(form.Panel2)),
      m_login(new QPushButton(QStringLiteral("登录"), form.Panel2)) {
    setObjectName(QStringLiteral("UsersView"));
    m_elapsed.start();
    m_log = form.Services->eventLog();
    m_core = form.Core;
    m_publisher = form.Services->publisher();

    m_who->setObjectName(QStringLiteral("UserLabel"));
    m_who->setGeometry(kWhoGeometry);
    ApplyLook(m_who, Look::Control);
    m_login->setObjectName(QStringLiteral("LoginButton"));
    m_login->setGeometry(kLoginGeometry);
    ApplyLook(m_login, Look::Control);
    m_login->setFocusPolicy(Qt::ClickFocus);
    connect(m_login, &QPushButton::clicked, this, &UsersView::pressLogin);
    // Makes the session that the callbacks below dereference, so it has to come before them. It
    // needs m_log already set, or the session would get no logger.
    useFile(path, tc::HashLimits::Interactive());

    m_core->setAccessCheck([this](tc::UserAction a) { return m_session->refusal(a); });
    if (tc::Publisher *publisher = m_publisher)
        publisher->commands()->setRoleCheck(
            [this, publisher](tc::CommandItem item, const QString &clientId) {
                // A command that is neither a set value nor an acknowledgement is judged like a
                // program button, so a new kind of command falls under that right until it gets a
                // case here.
                const tc::UserAction action =
                    item == tc::CommandItem::SetValue      ? tc::UserAction::WriteSetValue
                    : item == tc::CommandItem::Acknowledge ? tc::UserAction::AcknowledgeAlarms
                                                           : tc::UserAction::ProgramButtons;
                return m_session->plantRefusal(action, clientId, publisher->settings().user);
            });
    // The alarms: acknowledging and shelving are an operator's, the service and the settings
    // an engineer's; the monitor refuses, the window's buttons follow.
    m_alarms = form.findChild<tc::AlarmMonitor *>(QStringLiteral("AlarmMonitor"));
    if (tc::AlarmMonitor *alarms = m_alarms) {
        const auto actionOf = [](tc::AlarmAccess a) {
            return a == tc::AlarmAccess::Acknowledge ? tc::UserAction::AcknowledgeAlarms
                                                     : tc::UserAction::AlarmSettings;
        };
        alarms->setAccessCheck(
            {[this, actionOf](tc::AlarmAccess a) { return m_session->refusal(actionOf(a)); },
             [actionOf](tc::AlarmAccess a) { return tc::NeedsRoleText(actionOf(a)); }});
    }
    if (tc::Publisher *publisher = m_publisher)
        publisher->setSettingsCheck([check = accessCheck(tc::UserAction::PublishSettings),
                                     commands = accessCheck(tc::UserAction::CommandSettings)](
                                        tc::Publisher::SettingsPart part, const QString &what) {
            return part == tc::Publisher::SettingsPart::Commands ? commands(what) : check(what);
        });
    m_poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller"));
    if (tc::StationPoller *poller = m_poller)
        poller->setListCheck(accessCheck(tc::UserAction::OverviewList));
    // The idle time is looked at every 5000 ms, so the logout can come late by about that much: a
    // limit passed 1 ms after one tick is noticed 4999 ms later, at the next.
    m_idle.setInterval(kIdleCheckMs);
    connect(&m_idle, &QTimer::timeout, this, &UsersView::checkIdle);
    m_idle.start();
    // A filter on the application sees the events of dialogs and other windows too, so work done
    // in those also counts as activity.
    qApp->installEventFilter(this);
    // useFile has already applied once, but before m_alarms was found; this pass also tells the
    // alarm monitor.
    apply();
}

UsersView::~UsersView() {
    // The filter and the callbacks use m_session, which is destroyed right after this body, so
    // they are withdrawn here. The QPointers read null for an object that is already gone.
    qApp->removeEventFilter(this);
    // The services and the core may go before or after this view as the form is taken down.
    if (m_log)
        m_log->setActor({});
    if (m_core)
        m_core->setAccessCheck({});
    if (m_publisher) {
        m_publisher->commands()->setRoleCheck({});
        m_publisher->setSettingsCheck({});
    }
    if (m_alarms)
        m_alarms->setAccessCheck({});
    if (m_poller)
        m_poller->setListCheck({});
}

void UsersView::useFile(const QString &path, tc::HashLimits limits) {
    m_session = std::make_unique<tc::UserSession>(path, limits);
    if (tc::EventLog *log = m_log) {
        // The logger is in place before load, so that anything the session reports while reading
        // the file can reach the event log.
        m_session->setLogger([log](const QString &text, bool refused) {
            log->append(refused ? tc::EventKind::Refused : tc::EventKind::User,
                        QDateTime::currentMSecsSinceEpoch(), text);
        });
        log->setActor([this] { return m_session->actorName(); });
    }
    m_session->load();
    if (m_window)
        m_window->deleteLater();
    apply();
}

int64_t UsersView::nowMs() const { return m_clock ? m_clock() : m_elapsed.elapsed(); }

tc::ProcessGate UsersView::signingGate() {
    tc::AskSignature dialog = tc::DialogSignature(&m_form, [this] { return m_session->current(); });
    // Two clocks go in: nowMs is monotonic and does not jump when the system time is changed, the
    // other gives wall-clock milliseconds since the epoch.
    return tc::SigningGate(
        *m_session,
        [this, dialog](const QString &what) { return m_ask ? m_ask(what) : dialog(what); },
        [this] { return nowMs(); }, [] { return QDateTime::currentMSecsSinceEpoch(); });
}

tc::ProcessGate UsersView::roleGate() { return tc::RoleGate(*m_session); }

std::function<QString(const QString &what)> UsersView::accessCheck(tc::UserAction action) {
    return [view = QPointer<UsersView>(this), action](const QString &what) {
        return view ? view->m_session->check(action, what) : QString();
    };
}

bool UsersView::login(const QString &name, const QString &password, QString *message) {
    const bool ok =
        m_session->login(name, password, nowMs(), message) == tc::UserSession::LoginResult::Ok;
    apply();
    return ok;
}

void UsersView::logout() {
    m_session->logout();
    apply();
}

void UsersView::checkIdle() {
    if (m_session->checkIdle(nowMs()))
        apply();
}

void UsersView::pressLogin() {
    if (!m_session->current().isEmpty())
        return logout();
    // The dialog logs in through the callback, whose apply updates the panel before control
    // returns to the dialog; nothing is left to do after exec.
    tc::LoginDialog dialog([this](const QString &name, const QString &password,
                                  QString *message) { return login(name, password, message); },
                           &m_form);
    dialog.exec();
}

bool UsersView::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
        m_session->noteActivity(nowMs());
    // The press is only noted: the base filter returns false, so the event still reaches its
    // target.
    return QObject::eventFilter(watched, event);
}

void UsersView::setAllowed(QWidget *control, tc::UserAction action) {
    const bool may = m_session->mayDo(action);
    control->setEnabled(may);
    control->setToolTip(may ? QString() : tc::NeedsRoleText(action));
}

void UsersView::setAllowed(QAction *control, tc::UserAction action) {
    const bool may = m_session->mayDo(action);
    control->setEnabled(may);
    control->setToolTip(may ? control->text() : tc::NeedsRoleText(action));
}

void UsersView::apply() {
    const bool on = m_session->usersOn();
    m_who->setVisible(on);
    m_login->setVisible(on);
    // The role is dereferenced only when there is a current user, so the session has to give a
    // role whenever current is not empty. The two-argument arg fills both places in one pass, so a
    // user name containing "%2" is shown unchanged.
    const std::optional<tc::Role> role = m_session->currentRole();
    m_who->setText(!on ? QString()
                   : m_session->current().isEmpty()
                       ? QStringLiteral("未登录")
                       : QStringLiteral("%1（%2）").arg(m_session->current(), tc::RoleName(*role)));
    m_who->setToolTip(m_who->text());
    m_login->setText(m_session->current().isEmpty() ? QStringLiteral("登录")
                                                    : QStringLiteral("注销"));
    if (m_window)
        m_window->refresh();
    if (m_alarms)
        m_alarms->noteAccessChanged();
    // Users never on since the start: the controls stay exactly as the panel made them.
    if (!on && !m_touched)
        return;
    // Another user (or nobody) at the panel: an edit left open by the one before is closed
    // unsent, so that no value typed by one user is written under another's name.
    if (m_session->current() != m_lastUser) {
        // Another pass for the same user leaves an open edit alone. m_lastUser starts empty, so a
        // panel that begins with nobody logged in closes nothing here until the first login.
        m_lastUser = m_session->current();
        for (int i = 0; i < tc::kSetTargetCount; ++i) {
            const auto id = static_cast<tc::SetTarget>(i);
            QPushButton *set = SetButtonOf(m_form, id);
            // The caption is what tells an open edit: a button that reads kCaptionSet has none and
            // is skipped.
            if (set->text() == tc::kCaptionSet)
                continue;
            set->setText(tc::kCaptionSet.toString());
            QLineEdit *editor = EditorOf(m_form, tc::FindWriteTarget(id).editor);
            editor->clear();
            editor->hide();
        }
    }
    if (!m_touched) {
        for (int i = 0; i < tc::kSetTargetCount; ++i)
            GreyWhenDisabled(SetButtonOf(m_form, static_cast<tc::SetTarget>(i)));
        for (int i = 0; i < tc::kProgramCommandCount; ++i)
            GreyWhenDisabled(ProgramButtonOf(m_form, static_cast<tc::ProgramCommandId>(i)));
    }
    // Never goes back to false. When users are switched off later, the controls last set by role
    // have to be gone through once more, so the early return above must not be taken then.
    m_touched = true;
    for (int i = 0; i < tc::kSetTargetCount; ++i) {
        const auto id = static_cast<tc::SetTarget>(i);
        setAllowed(SetButtonOf(m_form, id), tc::ActionOfSetTarget(id));
    }
    for (int i = 0; i < tc::kProgramCommandCount; ++i)
        setAllowed(ProgramButtonOf(m_form, static_cast<tc::ProgramCommandId>(i)),
                   tc::UserAction::ProgramButtons);
    for (const GatedView &v : kGatedViews) {
        auto *action = m_form.findChild<QAction *>(QString::fromLatin1(v.action));
        // The tooltip text itself is the mark of a switched-off service, so it has to stay equal
        // to the text set where the service is found to be off. Without this test setAllowed could
        // enable the action for a user who has the right.
        if (!action || action->toolTip() == QStringLiteral("启动时已关闭"))
            continue; // its service is switched off: it stays so
        setAllowed(action, v.needs);
        // A window open from before (another user's) closes when this one may not use it.
        if (!action->isEnabled())
            if (auto *window = m_form.findChild<QWidget *>(QString::fromLatin1(v.window)))
                window->close();
    }
    if (auto *menu = m_form.findChild<QMenu *>(QStringLiteral("ToolsMenu")))
        menu->setToolTipsVisible(on);
    // The parameter window is everybody's (backups and comparisons are viewing); its 恢复 is
    // an engineer's, and stays off while a job of the window runs.
    if (auto *params = m_form.findChild<tc::ParamsWindow *>(QStringLiteral("ParamsWindow")))
        if (auto *restore = params->findChild<QPushButton *>(QStringLiteral("RestoreButton"))) {
            // setAllowed looks at the role alone, so a running job is brought in afterwards: for a
            // user with the right it enables the button, and during a job the next line then gives
            // true && !true, which disables it.
            setAllowed(restore, tc::UserAction::RestoreParameters);
            restore->setEnabled(restore->isEnabled() && !params->running());
        }
}

void UsersView::openUsersWindow() {
    if (!m_window) {
        m_window = new tc::UsersWindow(
            *m_session, [this] { return nowMs(); }, &m_form);
        connect(m_window, &tc::UsersWindow::usersChanged, this, &UsersView::apply);
    }
    m_window->refresh();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

UsersView *FindUsersView(const TForm1 &form) {
    return form.findChild<UsersView *>(QStringLiteral("UsersView"));
}

void AttachUsers(TForm1 &form, QAction *action) {
    auto *view = new UsersView(form, action, tc::DefaultUsersFilePath());
    QObject::connect(action, &QAction::triggered, view, &UsersView::openUsersWindow);
}

#include "moc_users_view.cpp"
