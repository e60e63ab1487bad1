#pragma once
#include "users/process_gate.h"
#include "users/user_roles.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tc {

// 登录: user name and password; tryLogin decides and says why not (the dialog stays open with
// the reason under the fields until it succeeds or 取消 is pressed).
class LoginDialog : public QDialog {
    Q_OBJECT
  public:
    using TryLogin =
        std::function<bool(const QString &name, const QString &password, QString *message)>;
    LoginDialog(TryLogin tryLogin, QWidget *parent = nullptr);
    // The 登录 button, as pressed.
    void submit();

  private:
    TryLogin m_tryLogin;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLabel *m_message;
};

// 签名: the password of the user logged in again and the meaning (执行 / 审核) of what.
class SignatureDialog : public QDialog {
    Q_OBJECT
  public:
    SignatureDialog(const QString &user, const QString &what, QWidget *parent = nullptr);
    SignatureInput input() const;

  private:
    QLineEdit *m_password;
    QComboBox *m_meaning;
};

// A new user, the first administrator or a new password: a name (when asked for), a role
// (when asked for) and the password twice.
struct NewUserInput {
    QString name;
    Role role = Role::Operator;
    QString password;
};
class NewUserDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Ask { NameRoleAndPassword, NameAndPassword, PasswordOnly };
    NewUserDialog(Ask ask, const QString &title, const QString &intro, QWidget *parent = nullptr);
    NewUserInput input() const;
    // 确定, as pressed: accepts only when both passwords are the same.
    void submit();

  private:
    QLineEdit *m_name = nullptr;
    QComboBox *m_role = nullptr;
    QLineEdit *m_password;
    QLineEdit *m_repeat;
    QLabel *m_message;
};

// The signature dialog as an AskSignature for SigningGate: shown modally over parent.
AskSignature DialogSignature(QWidget *parent, std::function<QString()> user);

} // namespace tc
