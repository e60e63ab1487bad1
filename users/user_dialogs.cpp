/*
 * Qt dialogs that collect a login, a signature or a new user's data. Login and new-user dialogs
 * run their own submit on OK and stay open with a red message until the input passes; the
 * signature dialog closes at once and leaves the password to be checked by whoever receives its
 * input. DialogSignature wraps that last dialog as the AskSignature callable that a signing gate
 * takes.
 */
#include "users/user_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tc {

namespace {

// The name becomes the object name, by which the field can be found from outside; parent owns the
// field.
QLineEdit *PasswordField(const char *name, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// OK and Cancel with the panel's own words, whatever Qt's translation says.
QDialogButtonBox *Buttons(QDialog *dialog, const QString &ok) {
    // Only Cancel is wired here. Each dialog connects accepted itself, because some must check the
    // input before they close.
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    box->button(QDialogButtonBox::Ok)->setText(ok);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkButton"));
    box->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

// Each item carries its Role as item data, so reading the choice back depends neither on the shown
// text nor on the order of the items.
QComboBox *RoleBox(QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("RoleBox"));
    for (Role r : {Role::Operator, Role::Engineer, Role::Administrator})
        box->addItem(RoleName(r), static_cast<int>(r));
    return box;
}

} // namespace

LoginDialog::LoginDialog(TryLogin tryLogin, QWidget *parent)
    : QDialog(parent), m_tryLogin(std::move(tryLogin)), m_name(new QLineEdit(this)),
      m_password(PasswordField("Password", this)), m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("登录"));
    m_name->setObjectName(QStringLiteral("UserName"));
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名"), m_name);
    form->addRow(QStringLiteral("密码"), m_password);
    auto *buttons = Buttons(this, QStringLiteral("登录"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::submit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

// Closes the dialog only when the callback accepts the login. Without a callback the attempt fails
// with an empty message.
void LoginDialog::submit() {
    QString message;
    if (m_tryLogin && m_tryLogin(m_name->text(), m_password->text(), &message)) {
        m_password->clear();
        accept();
        return;
    }
    // The name stays after a failed attempt, so only the password has to be typed again.
    m_password->clear();
    m_message->setText(message);
}

SignatureDialog::SignatureDialog(const QString &user, const QString &what, QWidget *parent)
    : QDialog(parent), m_password(PasswordField("Password", this)), m_meaning(new QComboBox(this)) {
    setObjectName(QStringLiteral("SignatureDialog"));
    setWindowTitle(QStringLiteral("签名"));
    m_meaning->setObjectName(QStringLiteral("Meaning"));
    // The first item added to an empty combo box becomes the current one, so Execute is the
    // meaning unless the user picks another.
    m_meaning->addItem(SignatureMeaningText(SignatureMeaning::Execute),
                       static_cast<int>(SignatureMeaning::Execute));
    m_meaning->addItem(SignatureMeaningText(SignatureMeaning::Review),
                       static_cast<int>(SignatureMeaning::Review));
    // The two-argument arg fills both places in one pass. With chained calls, a what holding "%2",
    // such as a file named a%2.json, would have the user name put into it.
    auto *intro = new QLabel(
        QStringLiteral("%1 须签名。\n请再次输入用户 %2 的密码，并选择签名的含义。").arg(what, user),
        this);
    intro->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QStringLiteral("含义"), m_meaning);
    auto *buttons = Buttons(this, QStringLiteral("签名"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

SignatureInput SignatureDialog::input() const {
    return {m_password->text(), static_cast<SignatureMeaning>(m_meaning->currentData().toInt())};
}

NewUserDialog::NewUserDialog(Ask ask, const QString &title, const QString &intro, QWidget *parent)
    : QDialog(parent), m_password(PasswordField("Password", this)),
      m_repeat(PasswordField("Repeat", this)), m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("NewUserDialog"));
    setWindowTitle(title);
    auto *form = new QFormLayout;
    // PasswordOnly gets neither name nor role, NameRoleAndPassword gets both, and any other value
    // gets the name alone. Later code tests the m_name and m_role pointers, not ask, to learn
    // which fields exist.
    if (ask != Ask::PasswordOnly) {
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("UserName"));
        form->addRow(QStringLiteral("用户名"), m_name);
    }
    if (ask == Ask::NameRoleAndPassword) {
        m_role = RoleBox(this);
        form->addRow(QStringLiteral("角色"), m_role);
    }
    form->addRow(QStringLiteral("密码"), m_password);
    form->addRow(QStringLiteral("再次输入密码"), m_repeat);
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *buttons = Buttons(this, QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &NewUserDialog::submit);
    auto *layout = new QVBoxLayout(this);
    if (!intro.isEmpty()) {
        auto *label = new QLabel(intro, this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

// A field the dialog was built without leaves its default in the result. The name is trimmed just
// as submit checks it, while the password is taken as typed, spaces included.
NewUserInput NewUserDialog::input() const {
    NewUserInput in;
    if (m_name)
        in.name = m_name->text().trimmed();
    if (m_role)
        in.role = static_cast<Role>(m_role->currentData().toInt());
    in.password = m_password->text();
    return in;
}

// Stops at the first check that fails and shows its message, keeping what was typed; the dialog is
// accepted only when all of them pass.
void NewUserDialog::submit() {
    if (m_password->text() != m_repeat->text()) {
        m_message->setText(QStringLiteral("两次输入的密码不一致"));
        return;
    }
    // QString::size counts UTF-16 units, so a character outside the basic plane, such as an emoji,
    // counts as two toward the minimum.
    if (m_password->text().size() < kMinPasswordLength) {
        m_message->setText(QStringLiteral("密码至少 %1 个字符").arg(kMinPasswordLength));
        return;
    }
    if (m_name && !ValidUserName(m_name->text().trimmed())) {
        m_message->setText(QStringLiteral("用户名无效（1 至 32 个字符，不含空格）"));
        return;
    }
    accept();
}

// user is called at each request, not once when the callable is made, so the dialog names whoever
// it returns at that moment. parent is kept as a plain pointer and must still be valid whenever
// the callable runs.
AskSignature DialogSignature(QWidget *parent, std::function<QString()> user) {
    return [parent, user = std::move(user)](const QString &what) -> std::optional<SignatureInput> {
        SignatureDialog dialog(user ? user() : QString(), what, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // Read while the dialog still exists, since it and its password field are destroyed on
        // return.
        return dialog.input();
    };
}

} // namespace tc

#include "moc_user_dialogs.cpp"
