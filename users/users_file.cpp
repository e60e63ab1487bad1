/*
 * Turns the users configuration into JSON and back, and reads and replaces the file that holds it.
 * Reading is strict: ParseUsersFile() checks keys, names, roles and hashes, and hands over a
 * configuration only when all of it passes. LoadUsersFile() treats a missing file as a fresh start
 * but an unreadable one as users on with nobody in the list, so damage to the file does not open
 * the panel. SaveUsersFile() writes a private temporary file and then puts it in place of the old
 * one.
 */
#include "users/users_file.h"

#include "users/password_hash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <sys/stat.h>

namespace tc {

// Compares the exact name, case included. The pointer goes into users and is valid only until that
// list is changed or replaced.
const UserRecord *UsersConfig::find(const QString &name) const {
    for (const UserRecord &u : users)
        if (u.name == name)
            return &u;
    return nullptr;
}

UserRecord *UsersConfig::find(const QString &name) {
    for (UserRecord &u : users)
        if (u.name == name)
            return &u;
    return nullptr;
}

// Each comparison adds 0 or 1. A disabled administrator does not count, since login() refuses one.
int UsersConfig::administrators() const {
    int n = 0;
    for (const UserRecord &u : users)
        n += u.enabled && u.role == Role::Administrator;
    return n;
}

// The length is in UTF-16 units, so a character outside the basic plane takes two of the 32. An
// empty name is refused because an empty m_current in UserSession stands for nobody logged in.
bool ValidUserName(const QString &name) {
    if (name.isEmpty() || name.size() > 32)
        return false;
    for (QChar c : name)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QChar(0x3010) ||
            c == QChar(0x3011))
            return false;
    return true;
}

// Each key written here must also be in the OnlyKeys() lists of ParseUsersFile(); a key added only
// here would make the next load reject the file.
QByteArray UsersFileText(const UsersConfig &config) {
    QJsonArray users;
    for (const UserRecord &u : config.users)
        users.append(QJsonObject{
            {QStringLiteral("name"),          u.name                              },
            {QStringLiteral("role"),          QString::fromLatin1(RoleKey(u.role))},
            {QStringLiteral("enabled"),       u.enabled                           },
            {QStringLiteral("password_hash"), QString::fromLatin1(u.passwordHash) },
        });
    QJsonArray plant;
    for (const PlantRole &p : config.plantRoles)
        plant.append(QJsonObject{
            {QStringLiteral("client"), p.client                            },
            {QStringLiteral("role"),   QString::fromLatin1(RoleKey(p.role))},
        });
    const QJsonObject o{
        {QStringLiteral("format"),              1                 },
        {QStringLiteral("users_on"),            config.on         },
        {QStringLiteral("idle_logout_minutes"), config.idleMinutes},
        {QStringLiteral("users"),               users             },
        {QStringLiteral("plant_roles"),         plant             },
    };
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

namespace {

bool Fail(QString *error, const QString &why) {
    if (error)
        *error = why;
    return false;
}

// Finds keys that are not allowed, such as a misspelt one, and puts the first into bad, which must
// not be null. Missing keys pass and are left to the checks of the single values.
bool OnlyKeys(const QJsonObject &o, std::initializer_list<const char *> keys, QString *bad) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        bool known = false;
        for (const char *k : keys)
            known = known || it.key() == QLatin1String(k);
        if (!known) {
            *bad = it.key();
            return false;
        }
    }
    return true;
}

std::optional<Role> RoleOfValue(const QJsonValue &v) {
    if (!v.isString())
        return std::nullopt;
    return RoleFromKey(v.toString().toStdString());
}

} // namespace

// Fills a local configuration and copies it to out at the very end, so out is unchanged after any
// failure.
bool ParseUsersFile(const QByteArray &text, UsersConfig &out, QString *error) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parse);
    if (!doc.isObject())
        return Fail(error, QStringLiteral("不是 JSON 对象"));
    const QJsonObject o = doc.object();
    QString bad;
    if (!OnlyKeys(o, {"format", "users_on", "idle_logout_minutes", "users", "plant_roles"}, &bad))
        return Fail(error, QStringLiteral("未知的键 %1").arg(bad));
    // A missing format, or one that is not a number, reads as -1 and is refused too.
    if (o.value(QStringLiteral("format")).toInt(-1) != 1)
        return Fail(error, QStringLiteral("格式不是 1"));
    UsersConfig c;
    const QJsonValue on = o.value(QStringLiteral("users_on"));
    if (!on.isBool())
        return Fail(error, QStringLiteral("users_on 不是 true/false"));
    c.on = on.toBool();
    const QJsonValue idle = o.value(QStringLiteral("idle_logout_minutes"));
    // The key may be left out, and then the default of UsersConfig stays. A value must be a whole
    // number: 10.5 becomes 10 in the cast, differs from itself and is refused, as is the string
    // "10".
    if (!idle.isUndefined()) {
        const double minutes = idle.toDouble(-1);
        if (!idle.isDouble() || minutes != static_cast<int>(minutes) || minutes < 1 ||
            minutes > 480)
            return Fail(error, QStringLiteral("idle_logout_minutes 超出范围 1 .. 480"));
        c.idleMinutes = static_cast<int>(minutes);
    }
    QSet<QString> names;
    for (const QJsonValue &v : o.value(QStringLiteral("users")).toArray()) {
        // An entry that is not an object becomes an empty one here. It passes OnlyKeys() but then
        // fails on its empty name.
        const QJsonObject u = v.toObject();
        if (!OnlyKeys(u, {"name", "role", "enabled", "password_hash"}, &bad))
            return Fail(error, QStringLiteral("用户的未知键 %1").arg(bad));
        UserRecord r;
        r.name = u.value(QStringLiteral("name")).toString();
        // find() returns the first match, so a second record of the same name could never be
        // reached; the whole file is refused instead.
        if (!ValidUserName(r.name) || names.contains(r.name))
            return Fail(error, QStringLiteral("用户名“%1”无效或重复").arg(r.name));
        names.insert(r.name);
        const auto role = RoleOfValue(u.value(QStringLiteral("role")));
        if (!role)
            return Fail(error, QStringLiteral("用户 %1 的角色无效").arg(r.name));
        r.role = *role;
        const QJsonValue enabled = u.value(QStringLiteral("enabled"));
        if (!enabled.isBool())
            return Fail(error, QStringLiteral("用户 %1 的 enabled 不是 true/false").arg(r.name));
        r.enabled = enabled.toBool();
        r.passwordHash = u.value(QStringLiteral("password_hash")).toString().toLatin1();
        if (!LooksLikePasswordHash(r.passwordHash))
            return Fail(error, QStringLiteral("用户 %1 的密码散列无效").arg(r.name));
        c.users.push_back(r);
    }
    for (const QJsonValue &v : o.value(QStringLiteral("plant_roles")).toArray()) {
        const QJsonObject p = v.toObject();
        if (!OnlyKeys(p, {"client", "role"}, &bad))
            return Fail(error, QStringLiteral("远程客户端的未知键 %1").arg(bad));
        PlantRole r;
        r.client = p.value(QStringLiteral("client")).toString();
        const auto role = RoleOfValue(p.value(QStringLiteral("role")));
        if (r.client.isEmpty() || !role)
            return Fail(error, QStringLiteral("远程客户端“%1”无效").arg(r.client));
        r.role = *role;
        c.plantRoles.push_back(r);
    }
    // With users on and no enabled administrator nobody could manage the users or switch them off,
    // so the file is refused. With users off an empty list is fine.
    if (c.on && c.administrators() == 0)
        return Fail(error, QStringLiteral("用户管理已开启，但没有启用的管理员"));
    out = c;
    return true;
}

// GenericConfigLocation holds no application name, so the panel's own folder is added here.
QString DefaultUsersFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tcpanel/users.json");
}

// The caller gets a usable configuration in every case and has to look at error to tell a damaged
// file from a good one.
UsersConfig LoadUsersFile(const QString &path, QString *error) {
    UsersConfig config;
    QFile file(path);
    if (!file.exists())
        return config;
    if (!file.open(QIODevice::ReadOnly)) {
        // The file exists but cannot be read, so users count as on; with them off, everybody would
        // be allowed everything.
        config.on = true;
        if (error)
            *error = file.errorString();
        return config;
    }
    if (!ParseUsersFile(file.readAll(), config, error)) {
        config = UsersConfig{};
        config.on = true; // nobody can log in until the file is mended
    }
    return config;
}

bool SaveUsersFile(const QString &path, const UsersConfig &config, QString *error) {
    // The result is not tested, because a folder that could not be made shows up as a failure of
    // open() below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(error, file.errorString());
    // The temporary file is restricted before the first byte of it is written.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        // Drops the temporary file and leaves the old users file as it was.
        file.cancelWriting();
        return Fail(error, QStringLiteral("无法设置文件权限"));
    }
    // A failed or short write is remembered by QSaveFile and makes commit() return false. Only
    // commit() renames the new file over the old one, so a reader finds either the old text or the
    // new one, not a part.
    file.write(UsersFileText(config));
    if (!file.commit())
        return Fail(error, file.errorString());
    return true;
}

} // namespace tc
