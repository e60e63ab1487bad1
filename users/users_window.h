#pragma once
#include "users/user_dialogs.h"
#include "users/user_session.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace tc {

// The users window "用户": switch users on (creating the first administrator) and off, the
// users with their roles and whether they are on, adding users, setting roles, resetting
// passwords, turning users on and off, the idle time before an automatic logout, and the
// roles of the plant's clients. Every change goes through the session, which refuses what the
// user logged in may not do; the window only asks and shows (a refusal under the table).
class UsersWindow : public QWidget {
    Q_OBJECT
  public:
    // How the window asks for a name, role and password (a dialog; a function in tests).
    using AskUser =
        std::function<std::optional<NewUserInput>(NewUserDialog::Ask ask, const QString &title)>;
    UsersWindow(UserSession &session, std::function<int64_t()> nowMs, QWidget *parent = nullptr);
    void setAskUser(AskUser ask) { m_ask = std::move(ask); }

    // The buttons, as pressed.
    void switchUsers();
    void addUser();
    void resetPassword();
    void toggleEnabled();
    void applyRole();
    void applyIdle();
    void addPlantRole();
    void removePlantRole();
    void savePlantRoles();

    // Shows the session's users afresh.
    void refresh();
    QString statusText() const;

  signals:
    // Users switched on or off, or the user logged in changed.
    void usersChanged();

  private:
    QString selectedUser() const;
    void say(bool ok, const QString &error, const QString &done);

    UserSession &m_session;
    std::function<int64_t()> m_now;
    AskUser m_ask;
    QLabel *m_state;
    QPushButton *m_switch;
    QTableWidget *m_users;
    QComboBox *m_role;
    QSpinBox *m_idle;
    QTableWidget *m_plant;
    QLabel *m_status;
};

} // namespace tc
