/*
 * Builds the user management window and turns its button presses into calls on the UserSession it
 * was given, which holds the users and decides what is allowed. Most presses gather their input
 * from a table, a box or m_ask, call the session and pass the result to say, which shows the
 * outcome, refills the widgets through refresh and emits usersChanged. Plant role rows are the
 * exception: they are edited in the table and reach the session only through savePlantRoles. The
 * constructor has to create the buttons under the same object names that refresh later looks up.
 */
#include "users/users_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tc {

namespace {

QPushButton *Button(const char *name, const QString &text, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Stores the role's number as item data, which applyRole and savePlantRoles read back. refresh
// instead uses that number as an item index, so the order of this list has to follow the numeric
// values of Role.
QComboBox *Roles(const char *name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (Role r : {Role::Operator, Role::Engineer, Role::Administrator})
        box->addItem(RoleName(r), static_cast<int>(r));
    return box;
}

// Runs the dialog modally and gives nullopt when it is not accepted, which the callers take as
// "change nothing".
std::optional<NewUserInput> DialogAsk(QWidget *parent, NewUserDialog::Ask ask,
                                      const QString &title) {
    NewUserDialog dialog(ask, title, {}, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.input();
}

} // namespace

UsersWindow::UsersWindow(UserSession &session, std::function<int64_t()> nowMs, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_now(std::move(nowMs)),
      m_state(new QLabel(this)), m_switch(Button("SwitchUsers", {}, this)),
      m_users(new QTableWidget(0, 3, this)), m_role(Roles("RoleBox", this)),
      m_idle(new QSpinBox(this)), m_plant(new QTableWidget(0, 2, this)),
      m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("UsersWindow"));
    setWindowTitle(QStringLiteral("用户"));
    // The default way of asking, with this window as the dialog's parent; setAskUser replaces it,
    // so the methods below call m_ask and never open a dialog themselves.
    m_ask = [this](NewUserDialog::Ask ask, const QString &title) {
        return DialogAsk(this, ask, title);
    };
    m_state->setObjectName(QStringLiteral("UsersState"));
    m_status->setObjectName(QStringLiteral("UsersStatus"));
    m_status->setWordWrap(true);
    m_users->setObjectName(QStringLiteral("UsersTable"));
    m_users->setHorizontalHeaderLabels(
        {QStringLiteral("用户名"), QStringLiteral("角色"), QStringLiteral("状态")});
    m_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the users table is read-only. The plant table keeps Qt's default edit triggers, because
    // client names are typed straight into its cells.
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_users->horizontalHeader()->setStretchLastSection(true);
    m_users->verticalHeader()->hide();
    m_idle->setObjectName(QStringLiteral("IdleMinutes"));
    // The same bounds that ParseUsersFile accepts, so the box cannot offer a value that would be
    // refused on the next load.
    m_idle->setRange(1, 480);
    m_idle->setSuffix(QStringLiteral(" 分钟"));
    m_plant->setObjectName(QStringLiteral("PlantRolesTable"));
    m_plant->setHorizontalHeaderLabels(
        {QStringLiteral("MQTT 客户端 ID 或用户名"), QStringLiteral("角色")});
    m_plant->horizontalHeader()->setStretchLastSection(true);
    m_plant->verticalHeader()->hide();
    m_plant->setColumnWidth(0, 300);
    m_plant->setMaximumHeight(120);
    m_users->setMinimumHeight(170);

    auto *top = new QHBoxLayout;
    top->addWidget(m_state, 1);
    top->addWidget(m_switch);
    connect(m_switch, &QPushButton::clicked, this, &UsersWindow::switchUsers);

    auto *userButtons = new QHBoxLayout;
    const struct {
        const char *name;
        const char *text;
        void (UsersWindow::*slot)();
    } buttons[] = {
        {"AddUser",       "添加用户…", &UsersWindow::addUser      },
        {"ResetPassword", "重设密码…", &UsersWindow::resetPassword},
        {"ToggleEnabled", "启用/停用",   &UsersWindow::toggleEnabled},
        {"ApplyRole",     "设置角色",    &UsersWindow::applyRole    },
    };
    for (const auto &b : buttons) {
        QPushButton *button = Button(b.name, QString::fromUtf8(b.text), this);
        connect(button, &QPushButton::clicked, this, b.slot);
        userButtons->addWidget(button);
        // The role box goes in right after this button, which places it directly before ApplyRole,
        // the button that reads it.
        if (b.slot == &UsersWindow::toggleEnabled)
            userButtons->addWidget(m_role);
    }
    auto *idleRow = new QFormLayout;
    idleRow->addRow(QStringLiteral("无操作自动注销"), m_idle);
    // editingFinished comes on Enter or loss of focus, not on each step, so going from 15 to 30
    // with the arrows is not stored as fifteen separate changes.
    connect(m_idle, &QSpinBox::editingFinished, this, &UsersWindow::applyIdle);

    auto *plantBox = new QGroupBox(QStringLiteral("远程命令的角色"), this);
    auto *plantButtons = new QHBoxLayout;
    const struct {
        const char *name;
        const char *text;
        void (UsersWindow::*slot)();
    } plant[] = {
        {"AddPlantRole",    "添加", &UsersWindow::addPlantRole   },
        {"RemovePlantRole", "删除", &UsersWindow::removePlantRole},
        {"SavePlantRoles",  "保存", &UsersWindow::savePlantRoles },
    };
    for (const auto &b : plant) {
        QPushButton *button = Button(b.name, QString::fromUtf8(b.text), plantBox);
        connect(button, &QPushButton::clicked, this, b.slot);
        plantButtons->addWidget(button);
    }
    plantButtons->addStretch(1);
    auto *plantLayout = new QVBoxLayout(plantBox);
    auto *plantIntro = new QLabel(
        QStringLiteral("用户管理开启时，远程命令按面板连接代理所用的客户端 ID 或用户名取得角色；"
                       "没有角色的客户端的命令被拒绝。"),
        plantBox);
    plantIntro->setWordWrap(true);
    plantLayout->addWidget(plantIntro);
    plantLayout->addWidget(m_plant);
    plantLayout->addLayout(plantButtons);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_users, 1);
    layout->addLayout(userButtons);
    layout->addLayout(idleRow);
    layout->addWidget(plantBox);
    layout->addWidget(m_status);
    resize(600, 540);
    // Has to come last: it fills widgets and looks up buttons that must exist by now.
    refresh();
}

QString UsersWindow::statusText() const { return m_status->text(); }

void UsersWindow::refresh() {
    const UsersConfig &c = m_session.config();
    m_state->setText(c.on
                         ? QStringLiteral("用户管理已开启，当前用户：%1").arg(m_session.actorName())
                         : QStringLiteral("用户管理未开启：任何人都可以操作面板"));
    m_switch->setText(c.on ? QStringLiteral("关闭用户管理") : QStringLiteral("开启用户管理…"));
    // Taken before the rows are rewritten, since it is read from the table itself. The selection
    // is then restored by name, so it follows the user even when the row number changes.
    const QString keep = selectedUser();
    m_users->setRowCount(static_cast<int>(c.users.size()));
    for (int r = 0; r < static_cast<int>(c.users.size()); ++r) {
        const UserRecord &u = c.users[static_cast<size_t>(r)];
        const QString cells[] = {u.name, RoleName(u.role),
                                 u.enabled ? QStringLiteral("启用") : QStringLiteral("停用")};
        for (int col = 0; col < 3; ++col)
            m_users->setItem(r, col, new QTableWidgetItem(cells[col]));
        if (u.name == keep)
            m_users->selectRow(r);
    }
    // setValue does not emit editingFinished, so refilling the box does not lead back into
    // applyIdle.
    m_idle->setValue(c.idleMinutes);
    m_plant->setRowCount(static_cast<int>(c.plantRoles.size()));
    for (int r = 0; r < static_cast<int>(c.plantRoles.size()); ++r) {
        const PlantRole &p = c.plantRoles[static_cast<size_t>(r)];
        m_plant->setItem(r, 0, new QTableWidgetItem(p.client));
        // The table takes ownership of the box, so each refresh can put in a new one without
        // keeping track of the old.
        QComboBox *role = Roles("PlantRole", m_plant);
        role->setCurrentIndex(static_cast<int>(p.role));
        m_plant->setCellWidget(r, 1, role);
    }
    // Permission alone is not enough here: while users are off there is no user management to work
    // on, so these controls stay disabled.
    const bool manage = m_session.mayDo(UserAction::ManageUsers) && c.on;
    for (const char *name : {"AddUser", "ResetPassword", "ToggleEnabled", "ApplyRole"})
        if (auto *b = findChild<QPushButton *>(QString::fromLatin1(name)))
            b->setEnabled(manage);
    m_role->setEnabled(manage);
    m_idle->setEnabled(manage);
    const bool plant = m_session.mayDo(UserAction::CommandSettings);
    for (const char *name : {"AddPlantRole", "RemovePlantRole", "SavePlantRoles"})
        if (auto *b = findChild<QPushButton *>(QString::fromLatin1(name)))
            b->setEnabled(plant);
    // Switching on is open to anyone while users are off, because the first administrator does not
    // exist yet; switching off needs the permission.
    m_switch->setEnabled(!c.on || m_session.mayDo(UserAction::TurnUsersOff));
}

// Goes by the current row and gives an empty string when there is none, which the callers treat as
// no user chosen.
QString UsersWindow::selectedUser() const {
    const int row = m_users->currentRow();
    const QTableWidgetItem *item = row >= 0 ? m_users->item(row, 0) : nullptr;
    return item ? item->text() : QString();
}

// Refreshes after a refusal too, which puts a rejected input, such as an idle time, back to the
// stored value. usersChanged is also emitted then, so a receiver has to read the session rather
// than assume a change.
void UsersWindow::say(bool ok, const QString &error, const QString &done) {
    m_status->setText(ok ? done : error);
    refresh();
    emit usersChanged();
}

void UsersWindow::switchUsers() {
    QString error;
    if (m_session.usersOn()) {
        const bool ok = m_session.turnOff(&error);
        return say(ok, error, QStringLiteral("用户管理已关闭"));
    }
    // The role in the answer is not used, as the first user becomes the administrator. A cancelled
    // dialog leaves the status text and the session untouched.
    const std::optional<NewUserInput> in =
        m_ask(NewUserDialog::Ask::NameAndPassword, QStringLiteral("开启用户管理：第一个管理员"));
    if (!in)
        return;
    const bool ok = m_session.turnOn(in->name, in->password, m_now(), &error);
    say(ok, error, QStringLiteral("用户管理已开启，管理员 %1 已登录").arg(in->name));
}

void UsersWindow::addUser() {
    QString refused;
    // Asked before the dialog opens, so that nobody fills it in only to be refused; the result of
    // the session's addUser still decides.
    if (!m_session.mayManage(&refused))
        return say(false, refused, {});
    const std::optional<NewUserInput> in =
        m_ask(NewUserDialog::Ask::NameRoleAndPassword, QStringLiteral("添加用户"));
    if (!in)
        return;
    QString error;
    const bool ok = m_session.addUser(in->name, in->password, in->role, &error);
    say(ok, error, QStringLiteral("已添加用户 %1（%2）").arg(in->name, RoleName(in->role)));
}

void UsersWindow::resetPassword() {
    // Kept as a copy, so the reset goes to this user even if the table is refilled while the
    // dialog is open.
    const QString name = selectedUser();
    if (name.isEmpty())
        return say(false, QStringLiteral("请先选择一个用户"), {});
    QString refused;
    if (!m_session.mayManage(&refused))
        return say(false, refused, {});
    const std::optional<NewUserInput> in =
        m_ask(NewUserDialog::Ask::PasswordOnly, QStringLiteral("重设 %1 的密码").arg(name));
    if (!in)
        return;
    QString error;
    const bool ok = m_session.resetPassword(name, in->password, &error);
    say(ok, error, QStringLiteral("已重设 %1 的密码").arg(name));
}

void UsersWindow::toggleEnabled() {
    const QString name = selectedUser();
    const UserRecord *user = m_session.config().find(name);
    if (!user)
        return say(false, QStringLiteral("请先选择一个用户"), {});
    // Worked out before the call, because setEnabled may alter the record that user points to and
    // the message needs the new state: an enabled user gives false here and is reported as 停用.
    const bool enable = !user->enabled;
    QString error;
    const bool ok = m_session.setEnabled(name, enable, &error);
    say(ok, error,
        QStringLiteral("已%1用户 %2")
            .arg(enable ? QStringLiteral("启用") : QStringLiteral("停用"), name));
}

void UsersWindow::applyRole() {
    const QString name = selectedUser();
    if (name.isEmpty())
        return say(false, QStringLiteral("请先选择一个用户"), {});
    // No check of the permission beforehand, since no dialog is involved; a refusal arrives
    // through setRole's error.
    const Role role = static_cast<Role>(m_role->currentData().toInt());
    QString error;
    const bool ok = m_session.setRole(name, role, &error);
    say(ok, error, QStringLiteral("%1 的角色已设为%2").arg(name, RoleName(role)));
}

void UsersWindow::applyIdle() {
    // Merely leaving the field also ends up here. With 15 stored and 15 shown nothing is written
    // and the status text stays.
    if (m_idle->value() == m_session.config().idleMinutes)
        return;
    QString error;
    const bool ok = m_session.setIdleMinutes(m_idle->value(), &error);
    say(ok, error, QStringLiteral("自动注销的空闲时间已设为 %1 分钟").arg(m_idle->value()));
}

void UsersWindow::addPlantRole() {
    const int row = m_plant->rowCount();
    m_plant->insertRow(row);
    // insertRow leaves the cells without items, and editItem below needs one to open the editor
    // on. With two rows present, the new one gets index 2.
    m_plant->setItem(row, 0, new QTableWidgetItem);
    m_plant->setCellWidget(row, 1, Roles("PlantRole", m_plant));
    m_plant->setCurrentCell(row, 0);
    m_plant->editItem(m_plant->item(row, 0));
}

// Changes the table only; the stored roles stay until savePlantRoles. The current row is -1 when
// there is none.
void UsersWindow::removePlantRole() {
    if (m_plant->currentRow() >= 0)
        m_plant->removeRow(m_plant->currentRow());
}

// Passes the table's rows as the complete new list, so a removed row disappears from the config by
// being absent. Names are trimmed, " scada-1 " becoming "scada-1", and rows left blank are
// dropped.
void UsersWindow::savePlantRoles() {
    std::vector<PlantRole> roles;
    for (int r = 0; r < m_plant->rowCount(); ++r) {
        const QTableWidgetItem *item = m_plant->item(r, 0);
        const QString client = item ? item->text().trimmed() : QString();
        if (client.isEmpty())
            continue;
        const auto *box = qobject_cast<QComboBox *>(m_plant->cellWidget(r, 1));
        // A row without a role box falls back to role number 0.
        roles.push_back({client, static_cast<Role>(box ? box->currentData().toInt() : 0)});
    }
    QString error;
    const bool ok = m_session.setPlantRoles(roles, &error);
    say(ok, error, QStringLiteral("远程命令的角色已保存"));
}

} // namespace tc

#include "moc_users_window.cpp"
