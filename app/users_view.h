#pragma once
#include "users/process_gate.h"
#include "users/user_session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPushButton;
class TForm1;

namespace tc {
class AlarmMonitor;
class EventLog;
class PanelCore;
class Publisher;
class StationPoller;
class UsersWindow;
} // namespace tc

// The login area (x 870..1005 of Panel2, y 640..685: below Memo13 and the silence mark, clear
// of the view buttons and the window's own controls), and the users behind the panel: with users
// off it is hidden and the panel works as it always did. With users on it shows who is logged in
// and 登录/注销; every control the user may not use is disabled with a tooltip naming the role it
// needs, the panel core and the plant's commands ask the same role table, restores and
// program-window writes are signed, and a user is logged out after the idle time (any key or
// mouse press counts as activity).
class UsersView : public QObject {
    Q_OBJECT
  public:
    static constexpr int kIdleCheckMs = 5000;
    // The users file path: the user's own (~/.config/tcpanel/users.json) unless told.
    UsersView(TForm1 &form, QAction *usersAction, const QString &path);
    ~UsersView() override;

    tc::UserSession &session() { return *m_session; }
    // Reads another users file (a test's), with the hashing limits for new passwords.
    void useFile(const QString &path, tc::HashLimits limits);
    // Restores, program-window writes, a load's start and end: the role, then the signature
    // dialog (or what setAskSignature set, asked when the gate is).
    tc::ProcessGate signingGate();
    // What asks for a signature instead of the dialog (a test's); none: the dialog again.
    void setAskSignature(tc::AskSignature ask) { m_ask = std::move(ask); }
    // A gate of the role alone (a window's change that needs no signature).
    tc::ProcessGate roleGate();
    // The role check of action for a change that needs no signature, asked with what the
    // change is: empty when the user may, else why not, the refusal logged (the overview's
    // list, the wizard, the publishing settings). Asks whichever users file is in use.
    std::function<QString(const QString &what)> accessCheck(tc::UserAction action);
    // What 登录 does after its dialog: true when logged in; message says why not.
    bool login(const QString &name, const QString &password, QString *message = nullptr);
    void logout();
    // The idle timer's tick.
    void checkIdle();
    // Shows who is logged in and enables each control by the role table.
    void apply();
    void openUsersWindow();
    // The monotonic clock of the lockout and the idle time (a QElapsedTimer, or a test's).
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    int64_t nowMs() const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void pressLogin();
    void setAllowed(QWidget *control, tc::UserAction action);
    void setAllowed(QAction *control, tc::UserAction action);

    TForm1 &m_form;
    QPointer<tc::EventLog> m_log;
    QPointer<tc::PanelCore> m_core;
    QPointer<tc::Publisher> m_publisher;
    QPointer<tc::AlarmMonitor> m_alarms;
    QPointer<tc::StationPoller> m_poller;
    QAction *m_usersAction;
    std::unique_ptr<tc::UserSession> m_session;
    QLabel *m_who;
    QPushButton *m_login;
    QTimer m_idle;
    QElapsedTimer m_elapsed;
    std::function<int64_t()> m_clock;
    tc::AskSignature m_ask;
    QPointer<tc::UsersWindow> m_window;
    bool m_touched = false; // the controls were set by the role table once
    QString m_lastUser;     // the user the controls were last set for
};

// The form's users view, or null when the panel has none.
UsersView *FindUsersView(const TForm1 &form);

// The tools menu's 用户: the users view behind it, the users window opened by it.
void AttachUsers(TForm1 &form, QAction *action);
