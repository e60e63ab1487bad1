#pragma once
#include "users/password_hash.h"
#include "users/user_roles.h"
#include "users/users_file.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace tc {

// The meaning a signature gives a process change.
enum class SignatureMeaning { Execute, Review };
// "执行", "审核".
QString SignatureMeaningText(SignatureMeaning meaning);

// A user's signature of one process change: who, when (wall clock), and what it means.
struct Signature {
    QString name;
    int64_t wallMs = 0;
    SignatureMeaning meaning = SignatureMeaning::Execute;
};
// The signature as an event line carries it: "签名：王工，2026-12-18T08:02:03.123+01:00，执行".
QString SignatureText(const Signature &signature);

// The operating system's account the panel runs under ("operator"): who every line names
// while users are off.
QString LocalAccountName();

// Who is logged in, and what that user may do. Times are passed in (nowMs monotonic, for the
// lockout and the idle logout), so a test needs no wait.
//  - Users off: everybody may do everything, and the actor is the local account.
//  - Users on: nothing but View until somebody logs in. Five failed logins of one user in a
//    row lock that user for 30 s (a wrong password for a signature counts as one); a login
//    ends after idleMinutes without activity (noteActivity), said in the event log.
//  - Every login, logout, lockout, refusal and change of the users is handed to the logger as
//    one line for the event log; no line, message or error ever holds a password.
// Changes of the users go to the users file at once; a change the file does not take is
// taken back and said.
class UserSession {
  public:
    static constexpr int kMaxFailures = 5;
    static constexpr int64_t kLockMs = 30'000;

    // refused: the line is a refusal (the event log's kind 拒绝), else a user event.
    using Logger = std::function<void(const QString &text, bool refused)>;

    UserSession(QString path, HashLimits limits = HashLimits::Interactive());

    void setLogger(Logger logger) { m_logger = std::move(logger); }
    const Logger &logger() const { return m_logger; }
    // Reads the users file (users off when there is none).
    void load();
    const UsersConfig &config() const { return m_config; }
    const QString &path() const { return m_path; }

    bool usersOn() const { return m_config.on; }
    // The user logged in; empty when nobody is (always empty with users off).
    const QString &current() const { return m_current; }
    std::optional<Role> currentRole() const;
    // The name every event line of an operator's action carries: the user, "未登录", or the
    // local account with users off.
    QString actorName() const;

    // Empty when the user logged in (anybody, users off) may do action; else why not, as said
    // on screen and in the log: "需要工程师权限（当前用户 李四，操作员）", "未登录".
    QString refusal(UserAction action) const;
    bool mayDo(UserAction action) const { return refusal(action).isEmpty(); }
    // refusal(action), and when it is not empty the refusal of what (the action as the
    // operator tried it, "写入 P1") goes into the log.
    QString check(UserAction action, const QString &what);

    enum class LoginResult { Ok, Wrong, Locked, UsersOff };
    // Logs name in. Wrong covers an unknown or disabled user and a wrong password alike, so
    // the answer names no account. message: what to show.
    LoginResult login(const QString &name, const QString &password, int64_t nowMs,
                      QString *message = nullptr);
    void logout();
    // Any key or mouse press of the user.
    void noteActivity(int64_t nowMs) { m_lastActivityMs = nowMs; }
    // Logs the user out when idleMinutes passed since the last activity; whether it did.
    bool checkIdle(int64_t nowMs);
    // Remaining lock of name in ms (0: not locked).
    int64_t lockedFor(const QString &name, int64_t nowMs) const;

    // Asks the logged-in user's password again for a signature of what: the signature, or
    // none with why in refusal (wrong password, locked, nobody logged in). With users off
    // there is nobody to sign and it gives none with an empty refusal.
    std::optional<Signature> sign(const QString &password, SignatureMeaning meaning,
                                  const QString &what, int64_t nowMs, int64_t wallMs,
                                  QString *refusal);

    // Users on: creates the first administrator and switches users on (the one logged in).
    bool turnOn(const QString &name, const QString &password, int64_t nowMs, QString *error);
    // Whether the user logged in may change the users; if not, why in error and the log (a
    // window asks this before it asks for a name or a password).
    bool mayManage(QString *error) const;
    // The administrator switches users off (the file keeps the users for a later turnOn).
    bool turnOff(QString *error);
    // The administrator's changes of the users; a change refused (not an administrator, an
    // invalid name or password, the last administrator) says why in error and the log.
    bool addUser(const QString &name, const QString &password, Role role, QString *error);
    bool setRole(const QString &name, Role role, QString *error);
    bool resetPassword(const QString &name, const QString &password, QString *error);
    bool setEnabled(const QString &name, bool enabled, QString *error);
    bool setIdleMinutes(int minutes, QString *error);
    bool setPlantRoles(const std::vector<PlantRole> &roles, QString *error);

    // The role a client of the plant's commands has (by its MQTT client id or broker user
    // name); none when it has none.
    std::optional<Role> plantRole(const QString &clientId, const QString &brokerUser) const;
    // Empty when the plant's client may do action (always with users off), else why not:
    // "远程客户端 scada-1 没有角色（需要操作员权限）", "需要工程师权限（远程客户端
    // scada-1，操作员）".
    QString plantRefusal(UserAction action, const QString &clientId,
                         const QString &brokerUser) const;

  private:
    struct Failures {
        int count = 0;
        int64_t lockedUntilMs = 0;
    };
    void log(const QString &text, bool refused = false) const;
    bool failed(const QString &name, int64_t nowMs, QString *message);
    // A change of the users refused: why into error and the log; false.
    bool refuse(QString *error, const QString &why) const;
    bool save(const UsersConfig &next, QString *error);

    QString m_path;
    HashLimits m_limits;
    Logger m_logger;
    UsersConfig m_config;
    QString m_current;
    int64_t m_lastActivityMs = 0;
    QHash<QString, Failures> m_failures;
};

} // namespace tc
