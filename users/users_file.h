#pragma once
#include "users/user_roles.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tc {

struct UserRecord {
    QString name;
    Role role = Role::Operator;
    QByteArray passwordHash; // HashPassword's string: salt, limits and hash, never the password
    bool enabled = true;
};

// The role a client of the plant's commands has: an MQTT client id or a broker user name.
struct PlantRole {
    QString client;
    Role role = Role::Operator;
};

// Users, their roles and the plant's roles, as kept in the users file.
struct UsersConfig {
    static constexpr int kDefaultIdleMinutes = 15;
    bool on = false; // users switched on; off: the panel works as without users
    int idleMinutes = kDefaultIdleMinutes;
    std::vector<UserRecord> users;
    std::vector<PlantRole> plantRoles;

    const UserRecord *find(const QString &name) const;
    UserRecord *find(const QString &name);
    // Enabled administrators.
    int administrators() const;
};

// Whether name can be a user's name: 1 to 32 characters, none of them a space, a control
// character or one of 【】 (which frame the name in the event log's lines).
bool ValidUserName(const QString &name);
// A password has at least 6 characters.
inline constexpr int kMinPasswordLength = 6;

// The users file's text, JSON with snake_case keys (docs/schemas/users.schema.json):
// {"format":1,"users_on":true,"idle_logout_minutes":15,
//  "users":[{"name":"王工","role":"engineer","enabled":true,"password_hash":"$argon2id$…"}],
//  "plant_roles":[{"client":"scada-1","role":"operator"}]}
QByteArray UsersFileText(const UsersConfig &config);
// Strict: false with the reason (out unchanged) for a text that is not such an object, an
// unknown key, a role that is none of the three, a name that is not valid or twice, a hash that
// is not an Argon2id string, an idle time outside 1..480 minutes, or users on without an
// enabled administrator.
bool ParseUsersFile(const QByteArray &text, UsersConfig &out, QString *error = nullptr);

// ~/.config/tcpanel/users.json.
QString DefaultUsersFilePath();
// The file's config, or the defaults (users off) when there is none; a file that is refused
// gives users on with nobody able to log in, and the reason in error: a damaged file never
// turns users off.
UsersConfig LoadUsersFile(const QString &path, QString *error = nullptr);
// Writes the whole file anew (a temporary file renamed over it), readable and writable by its
// owner only (mode 0600) from its first byte. False with the reason when it could not.
bool SaveUsersFile(const QString &path, const UsersConfig &config, QString *error = nullptr);

} // namespace tc
