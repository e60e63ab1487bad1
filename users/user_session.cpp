/*
 * Keeps one login session over the users file and answers, for each attempted action, whether it
 * may go ahead. load() fills m_config and login() sets m_current; currentRole() looks the role up
 * anew on each question, so a changed role counts at once, and refusal() compares it with the role
 * table. Changes to the users are made on a copy of m_config and take effect only through save().
 * login() and sign() share m_failures, so wrong passwords from both add up to one lock. The caller
 * supplies the time and has to call checkIdle() for an idle logout to happen.
 */
#include "users/user_session.h"

#include <QDateTime>
#include <pwd.h>
#include <unistd.h>

namespace tc {

QString SignatureMeaningText(SignatureMeaning meaning) {
    return meaning == SignatureMeaning::Execute ? QStringLiteral("执行") : QStringLiteral("审核");
}

// One arg() call fills all three places in a single pass, so a user name containing text like %2
// is left as it is. wallMs is milliseconds since the epoch; a monotonic nowMs would give a
// meaningless date here.
QString SignatureText(const Signature &s) {
    return QStringLiteral("签名：%1，%2，%3")
        .arg(s.name, QDateTime::fromMSecsSinceEpoch(s.wallMs).toString(Qt::ISODateWithMs),
             SignatureMeaningText(s.meaning));
}

QString LocalAccountName() {
    // Asked for every event line while users are off: looked up once.
    static const QString name = [] {
        // The effective uid decides. The entry lies in storage the C library reuses, so the name
        // is copied into a QString at once; with no entry, USER is tried and then a fixed text.
        if (const passwd *pw = ::getpwuid(::geteuid()))
            return QString::fromLocal8Bit(pw->pw_name);
        const QString user = qEnvironmentVariable("USER");
        return user.isEmpty() ? QStringLiteral("本机账户") : user;
    }();
    return name;
}

UserSession::UserSession(QString path, HashLimits limits)
    : m_path(std::move(path)), m_limits(limits) {}

void UserSession::log(const QString &text, bool refused) const {
    if (m_logger)
        m_logger(text, refused);
}

// Loading again ends the session without a logout line, because m_current named a user of the old
// configuration. After an error the configuration is on but has no users: only View is left, and
// turnOn() refuses as well.
void UserSession::load() {
    QString error;
    m_config = LoadUsersFile(m_path, &error);
    m_current.clear();
    if (!error.isEmpty())
        log(QStringLiteral("用户文件 %1 无法读取：%2；在修复之前无人能登录").arg(m_path, error),
            true);
}

// No value means nobody is logged in, which is not the same as the lowest role. With users off the
// highest role comes back, so refusal() needs no separate case for it.
std::optional<Role> UserSession::currentRole() const {
    if (!m_config.on)
        return Role::Administrator;
    if (const UserRecord *u = m_config.find(m_current))
        return u->role;
    return std::nullopt;
}

QString UserSession::actorName() const {
    if (!m_config.on)
        return LocalAccountName();
    return m_current.isEmpty() ? QStringLiteral("未登录") : m_current;
}

// View is let through without a login, so the panel stays readable. The last text can only be
// reached with users on, since the administrator's role passes every row of the table, and so
// m_current is not empty there.
QString UserSession::refusal(UserAction action) const {
    const std::optional<Role> role = currentRole();
    if (!role)
        return action == UserAction::View ? QString() : QStringLiteral("未登录");
    if (MayDo(*role, action))
        return {};
    return QStringLiteral("%1（当前用户 %2，%3）")
        .arg(NeedsRoleText(action), m_current, RoleName(*role));
}

QString UserSession::check(UserAction action, const QString &what) {
    const QString why = refusal(action);
    if (!why.isEmpty())
        log(QStringLiteral("%1 未执行：%2").arg(what, why), true);
    return why;
}

// The lock is over at lockedUntilMs itself: with a lock until 40000, a call at 39999 gives 1 and a
// call at 40000 gives 0. An expired entry stays in the table and does no harm.
int64_t UserSession::lockedFor(const QString &name, int64_t nowMs) const {
    const auto it = m_failures.find(name);
    if (it == m_failures.end() || it->lockedUntilMs <= nowMs)
        return 0;
    return it->lockedUntilMs - nowMs;
}

// Counts one wrong password; true means this one set the lock. The count goes back to 0 with the
// lock, so a user has five new tries afterwards: a fifth failure at 10000 locks until 40000.
// Earlier failures do not expire with time.
bool UserSession::failed(const QString &name, int64_t nowMs, QString *message) {
    Failures &f = m_failures[name];
    ++f.count;
    if (f.count >= kMaxFailures) {
        f.count = 0;
        f.lockedUntilMs = nowMs + kLockMs;
        log(QStringLiteral("用户 %1 连续 %2 次密码错误，锁定 %3 秒")
                .arg(name)
                .arg(kMaxFailures)
                .arg(kLockMs / 1000),
            true);
        if (message)
            *message = QStringLiteral("密码连续 %1 次错误，该用户已锁定 %2 秒")
                           .arg(kMaxFailures)
                           .arg(kLockMs / 1000);
        return true;
    }
    return false;
}

UserSession::LoginResult UserSession::login(const QString &name, const QString &password,
                                            int64_t nowMs, QString *message) {
    if (!m_config.on)
        return LoginResult::UsersOff;
    // Tested before the password, so even the right one is refused during a lock, and tries made
    // meanwhile neither count nor prolong it. The seconds are rounded up: 1 ms left shows 1, 29001
    // ms shows 30, and 0 is not shown for a running lock.
    if (const int64_t left = lockedFor(name, nowMs)) {
        const QString why =
            QStringLiteral("用户 %1 已锁定，还需 %2 秒").arg(name).arg((left + 999) / 1000);
        log(QStringLiteral("登录被拒绝：%1").arg(why), true);
        if (message)
            *message = why;
        return LoginResult::Locked;
    }
    const UserRecord *user = m_config.find(name);
    if (!user || !user->enabled || !VerifyPassword(user->passwordHash, password)) {
        if (message)
            *message = QStringLiteral("用户名或密码错误");
        log(QStringLiteral("登录失败：用户 %1（%2）")
                .arg(name, !user            ? QStringLiteral("无此用户")
                           : !user->enabled ? QStringLiteral("已停用")
                                            : QStringLiteral("密码错误")),
            true);
        // Only names in the users file are counted, so invented names add nothing to m_failures. A
        // disabled user's tries count whatever the password. On the fifth, failed() replaces the
        // message with the one about the lock.
        if (user && failed(name, nowMs, message))
            return LoginResult::Locked;
        return LoginResult::Wrong;
    }
    // Another user's session is ended first so that the log shows its end. The same user logging
    // in again just restarts the idle time. logout() leaves m_config alone, so the user pointer
    // stays valid for the line below.
    if (!m_current.isEmpty() && m_current != name)
        logout();
    m_failures.remove(name);
    m_current = name;
    m_lastActivityMs = nowMs;
    log(QStringLiteral("用户 %1 登录（%2）").arg(name, RoleName(user->role)));
    return LoginResult::Ok;
}

void UserSession::logout() {
    if (m_current.isEmpty())
        return;
    log(QStringLiteral("用户 %1 注销").arg(m_current));
    m_current.clear();
}

// The limit is read on each call, so a new setting applies to the running session. With 10
// minutes, 599999 ms of idleness returns false and 600000 ms logs the user out.
bool UserSession::checkIdle(int64_t nowMs) {
    if (m_current.isEmpty() || nowMs - m_lastActivityMs < int64_t{m_config.idleMinutes} * 60'000)
        return false;
    log(QStringLiteral("用户 %1 空闲 %2 分钟，已自动注销")
            .arg(m_current)
            .arg(m_config.idleMinutes));
    m_current.clear();
    return true;
}

// Unlike login(), this does not test enabled: setEnabled() logs out a user who disables their own
// account, so the current user is an enabled one. The lock is tested before the password, as in
// login().
std::optional<Signature> UserSession::sign(const QString &password, SignatureMeaning meaning,
                                           const QString &what, int64_t nowMs, int64_t wallMs,
                                           QString *refusal) {
    if (refusal)
        refusal->clear();
    if (!m_config.on)
        return std::nullopt;
    QString why;
    const UserRecord *user = m_config.find(m_current);
    if (!user) {
        why = QStringLiteral("未登录");
    } else if (const int64_t left = lockedFor(m_current, nowMs)) {
        why = QStringLiteral("用户 %1 已锁定，还需 %2 秒").arg(m_current).arg((left + 999) / 1000);
    } else if (!VerifyPassword(user->passwordHash, password)) {
        why = QStringLiteral("密码错误");
        const QString name = m_current;
        QString locked;
        // When this wrong password sets the lock, the session ends too, and the user has to log in
        // again after the lock. The refusal is still logged and returned below.
        if (failed(name, nowMs, &locked)) {
            why = locked;
            log(QStringLiteral("用户 %1 已锁定，已注销").arg(name));
            m_current.clear();
        }
    }
    if (!why.isEmpty()) {
        log(QStringLiteral("%1 未执行：签名被拒绝：%2").arg(what, why), true);
        if (refusal)
            *refusal = why;
        return std::nullopt;
    }
    // A good signature clears the earlier failures and counts as activity, so the idle time starts
    // again from here.
    m_failures.remove(m_current);
    m_lastActivityMs = nowMs;
    return Signature{m_current, wallMs, meaning};
}

// Returns false in every case, so that a caller can report and leave in one return statement.
bool UserSession::refuse(QString *error, const QString &why) const {
    if (error)
        *error = why;
    log(QStringLiteral("用户管理 未执行：%1").arg(why), true);
    return false;
}

bool UserSession::mayManage(QString *error) const {
    const QString why = refusal(UserAction::ManageUsers);
    return why.isEmpty() || refuse(error, why);
}

// The file is written first and m_config replaced only afterwards, so a failed write leaves memory
// and disk with the same old users. Pointers from m_config.find() must not be used after a
// success.
bool UserSession::save(const UsersConfig &next, QString *error) {
    QString why;
    if (!SaveUsersFile(m_path, next, &why)) {
        if (error)
            *error = QStringLiteral("用户文件未能保存：%1").arg(why);
        log(QStringLiteral("用户文件 %1 未能保存：%2，更改未生效").arg(m_path, why), true);
        return false;
    }
    m_config = next;
    return true;
}

namespace {

// For refusals that check() has logged already; refuse() would write a second line.
bool Said(QString *error, const QString &why) {
    if (error)
        *error = why;
    return false;
}

QString PasswordProblem(const QString &password) {
    if (password.size() < kMinPasswordLength)
        return QStringLiteral("密码至少 %1 个字符").arg(kMinPasswordLength);
    return {};
}

} // namespace

// Needs no role, as nobody can be logged in while users are off; the test of m_config.on is what
// keeps it from being used to gain an administrator later.
bool UserSession::turnOn(const QString &name, const QString &password, int64_t nowMs,
                         QString *error) {
    if (m_config.on)
        return refuse(error, QStringLiteral("用户管理已开启"));
    if (!ValidUserName(name))
        return refuse(error, QStringLiteral("用户名无效（1 至 32 个字符，不含空格）"));
    if (const QString p = PasswordProblem(password); !p.isEmpty())
        return refuse(error, p);
    UsersConfig next = m_config;
    next.on = true;
    UserRecord *user = next.find(name);
    // A name kept from before a turnOff() is reused: it is made an enabled administrator with the
    // new password, and the other users stay as they were. The pointer to a new record is taken
    // after push_back, which may move the records.
    if (!user) {
        next.users.push_back(UserRecord{name, Role::Administrator, {}, true});
        user = &next.users.back();
    }
    user->role = Role::Administrator;
    user->enabled = true;
    user->passwordHash = HashPassword(password, m_limits);
    if (user->passwordHash.isEmpty())
        return refuse(error, QStringLiteral("无法生成密码散列"));
    if (!save(next, error))
        return false;
    log(QStringLiteral("用户管理已开启，管理员 %1").arg(name));
    // Set only after the save, so a failure leaves nobody logged in. Failures counted earlier are
    // dropped, as is any lock.
    m_current = name;
    m_lastActivityMs = nowMs;
    m_failures.clear();
    log(QStringLiteral("用户 %1 登录（%2）").arg(name, RoleName(Role::Administrator)));
    return true;
}

bool UserSession::turnOff(QString *error) {
    // Has to come before check(), which passes everything while users are off.
    if (!m_config.on)
        return refuse(error, QStringLiteral("用户管理未开启"));
    if (const QString why = check(UserAction::TurnUsersOff, QStringLiteral("关闭用户管理"));
        !why.isEmpty())
        return Said(error, why); // check() logged it
    UsersConfig next = m_config;
    next.on = false;
    const QString by = m_current;
    if (!save(next, error))
        return false;
    log(QStringLiteral("用户管理已由 %1 关闭").arg(by));
    m_current.clear();
    return true;
}

bool UserSession::addUser(const QString &name, const QString &password, Role role, QString *error) {
    if (!mayManage(error))
        return false;
    if (!ValidUserName(name))
        return refuse(error, QStringLiteral("用户名无效（1 至 32 个字符，不含空格）"));
    if (m_config.find(name))
        return refuse(error, QStringLiteral("用户 %1 已存在").arg(name));
    if (const QString p = PasswordProblem(password); !p.isEmpty())
        return refuse(error, p);
    UsersConfig next = m_config;
    next.users.push_back(UserRecord{name, role, HashPassword(password, m_limits), true});
    // An empty hash means hashing failed. Stopping here keeps a user without a usable password out
    // of the file.
    if (next.users.back().passwordHash.isEmpty())
        return refuse(error, QStringLiteral("无法生成密码散列"));
    if (!save(next, error))
        return false;
    log(QStringLiteral("%1 添加用户 %2（%3）").arg(m_current, name, RoleName(role)));
    return true;
}

bool UserSession::setRole(const QString &name, Role role, QString *error) {
    if (!mayManage(error))
        return false;
    UsersConfig next = m_config;
    UserRecord *user = next.find(name);
    if (!user)
        return refuse(error, QStringLiteral("无此用户 %1").arg(name));
    user->role = role;
    // Counted on the changed copy: giving the sole enabled administrator a lower role makes the
    // count 0, and the copy is dropped. ParseUsersFile() rejects such a file, so saving it would
    // shut everybody out at the next load.
    if (next.on && next.administrators() == 0)
        return refuse(error, QStringLiteral("至少要保留一个启用的管理员"));
    if (!save(next, error))
        return false;
    log(QStringLiteral("%1 将用户 %2 的角色设为%3").arg(m_current, name, RoleName(role)));
    return true;
}

bool UserSession::resetPassword(const QString &name, const QString &password, QString *error) {
    if (!mayManage(error))
        return false;
    if (const QString p = PasswordProblem(password); !p.isEmpty())
        return refuse(error, p);
    UsersConfig next = m_config;
    UserRecord *user = next.find(name);
    if (!user)
        return refuse(error, QStringLiteral("无此用户 %1").arg(name));
    user->passwordHash = HashPassword(password, m_limits);
    if (user->passwordHash.isEmpty())
        return refuse(error, QStringLiteral("无法生成密码散列"));
    if (!save(next, error))
        return false;
    // Also lifts a running lock, so the user can log in with the new password at once.
    m_failures.remove(name);
    log(QStringLiteral("%1 重设了用户 %2 的密码").arg(m_current, name));
    return true;
}

bool UserSession::setEnabled(const QString &name, bool enabled, QString *error) {
    if (!mayManage(error))
        return false;
    UsersConfig next = m_config;
    UserRecord *user = next.find(name);
    if (!user)
        return refuse(error, QStringLiteral("无此用户 %1").arg(name));
    user->enabled = enabled;
    if (next.on && next.administrators() == 0)
        return refuse(error, QStringLiteral("至少要保留一个启用的管理员"));
    if (!save(next, error))
        return false;
    log(QStringLiteral("%1 %2用户 %3")
            .arg(m_current, enabled ? QStringLiteral("启用") : QStringLiteral("停用"), name));
    // Comes after the log line above, which needs m_current to name who made the change.
    if (!enabled && name == m_current)
        logout();
    return true;
}

bool UserSession::setIdleMinutes(int minutes, QString *error) {
    if (!mayManage(error))
        return false;
    // The same range as ParseUsersFile() accepts; a value outside it would make the saved file
    // unreadable at the next load.
    if (minutes < 1 || minutes > 480)
        return refuse(error, QStringLiteral("空闲时间超出范围 1 至 480 分钟"));
    UsersConfig next = m_config;
    next.idleMinutes = minutes;
    if (!save(next, error))
        return false;
    log(QStringLiteral("%1 将自动注销的空闲时间设为 %2 分钟").arg(m_current).arg(minutes));
    return true;
}

// Replaces the whole list, so a client left out of roles loses its role. This asks for
// CommandSettings, not ManageUsers as the changes above do.
bool UserSession::setPlantRoles(const std::vector<PlantRole> &roles, QString *error) {
    if (const QString why = check(UserAction::CommandSettings, QStringLiteral("远程客户端角色"));
        !why.isEmpty())
        return Said(error, why); // check() logged it
    UsersConfig next = m_config;
    next.plantRoles = roles;
    if (!save(next, error))
        return false;
    QStringList list;
    for (const PlantRole &r : roles)
        list << QStringLiteral("%1=%2").arg(r.client, RoleName(r.role));
    log(QStringLiteral("%1 设置远程客户端角色：%2")
            .arg(actorName(),
                 list.isEmpty() ? QStringLiteral("无") : list.join(QStringLiteral("，"))));
    return true;
}

// The first matching entry wins, so the order of the list matters when client id and broker user
// name match different entries. An empty broker user name is not compared.
std::optional<Role> UserSession::plantRole(const QString &clientId,
                                           const QString &brokerUser) const {
    for (const PlantRole &r : m_config.plantRoles)
        if (r.client == clientId || (!brokerUser.isEmpty() && r.client == brokerUser))
            return r.role;
    return std::nullopt;
}

// A client without a role is refused even View, unlike a person who is not logged in. The text
// names the client id even when the role was found by the broker user name.
QString UserSession::plantRefusal(UserAction action, const QString &clientId,
                                  const QString &brokerUser) const {
    if (!m_config.on)
        return {};
    const std::optional<Role> role = plantRole(clientId, brokerUser);
    if (!role)
        return QStringLiteral("远程客户端 %1 没有角色（%2）").arg(clientId, NeedsRoleText(action));
    if (MayDo(*role, action))
        return {};
    return QStringLiteral("%1（远程客户端 %2，%3）")
        .arg(NeedsRoleText(action), clientId, RoleName(*role));
}

} // namespace tc
