/*
 * Tests how the users file is written, refused and read back. Sessions and the save function write
 * into a fresh temporary directory, and the tests then inspect the raw bytes, the mode bits and
 * the parsed JSON rather than asking the writer. The parser is also fed handmade texts, one defect
 * at a time, and a session is loaded from a damaged file. A session is loaded before users are
 * turned on or a password is checked. The schema test hands the written file to a Python script,
 * so it needs python3 on the machine.
 */
#include "users/user_session.h"
#include "users/users_file.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using tc::Role;

namespace {

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty; parsed as JSON that gives an empty object, so
    // the caller's checks on users_on and the salt count fail.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(UsersFile, HoldsOnlySaltedHashesAndIsTheOwnersAlone) {
    QTemporaryDir dir;
    // Nothing here creates the sub directory, so the stat below succeeds only if saving makes it.
    const QString path = dir.filePath(QStringLiteral("sub/users.json"));
    tc::UserSession session(path, tc::HashLimits::Minimum());
    session.load();
    QString error;
    ASSERT_TRUE(
        session.turnOn(QStringLiteral("管理员甲"), QStringLiteral("Very-Secret-1"), 0, &error));
    ASSERT_TRUE(session.addUser(QStringLiteral("op"), QStringLiteral("Very-Secret-1"),
                                Role::Operator, &error));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the nine permission
    // bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QByteArray text = ReadAll(path);
    EXPECT_FALSE(text.contains("Very-Secret-1"));
    // A search for the plain text would miss a password stored in base64, so the encoded form is
    // looked for too.
    EXPECT_FALSE(text.contains(QByteArray("Very-Secret-1").toBase64()));
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EXPECT_TRUE(o.value(QStringLiteral("users_on")).toBool());
    QStringList salts;
    for (const QJsonValue &v : o.value(QStringLiteral("users")).toArray()) {
        const QString hash = v.toObject().value(QStringLiteral("password_hash")).toString();
        // $argon2id$v=19$m=…,t=…,p=1$SALT$HASH
        const QStringList parts = hash.split(QLatin1Char('$'));
        // The leading $ makes an empty first part, so five fields split into six parts: the
        // algorithm at 1, the salt at 4, the hash at 5. This is an assert because the indexes
        // below need it.
        ASSERT_EQ(parts.size(), 6) << hash.toStdString();
        EXPECT_EQ(parts[1], QStringLiteral("argon2id"));
        EXPECT_GE(QByteArray::fromBase64(parts[4].toLatin1()).size(), 16);
        EXPECT_EQ(QByteArray::fromBase64(parts[5].toLatin1()).size(), 32);
        salts << parts[4];
    }
    // The same password, two salts: two different hashes.
    ASSERT_EQ(salts.size(), 2);
    EXPECT_NE(salts[0], salts[1]);

    // A second session reads the file back and checks a password against it.
    tc::UserSession again(path, tc::HashLimits::Minimum());
    // This session knows nothing but the path, so a login it accepts rests on what the first
    // session wrote.
    again.load();
    EXPECT_TRUE(again.usersOn());
    EXPECT_EQ(again.login(QStringLiteral("管理员甲"), QStringLiteral("Very-Secret-1"), 0),
              tc::UserSession::LoginResult::Ok);
}

TEST(UsersFile, AnExistingFileLeftWithWiderRightsIsRestrictedOnSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.json"));
    {
        // The inner scope closes the file, so its content is on disk before the mode is changed
        // and the save replaces it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    ::chmod(QFile::encodeName(path).constData(), 0644);
    // The file stands at 0644 here. A save that kept the existing mode would leave the group and
    // others able to read the hashes.
    ASSERT_TRUE(tc::SaveUsersFile(path, tc::UsersConfig{}, nullptr));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST(UsersFile, ARefusedFileSaysWhyAndChangesNothing) {
    // A real hash goes into the records, so a case fails for its own defect and not for a bad
    // hash; the plain password case puts "secret" there instead.
    const QByteArray hash = tc::HashPassword(QStringLiteral("abcdef"), tc::HashLimits::Minimum());
    const auto user = [&](const char *name, const char *role, const QByteArray &h) {
        return QByteArray(R"({"name":")") + name + R"(","role":")" + role +
               R"(","enabled":true,"password_hash":")" + h + "\"}";
    };
    const QByteArray admin = user("a", "administrator", hash);
    struct Case {
        const char *what;
        QByteArray text;
        const char *reason;
    };
    // The reason is a fragment looked for inside the error, so the wording around it may change
    // without breaking the case.
    const Case cases[] = {
        {"not JSON", "users", "不是 JSON 对象"},
        {"unknown key", R"({"format":1,"users_on":false,"password":"x"})", "未知的键 password"},
        {"other format", R"({"format":2,"users_on":false})", "格式不是 1"},
        {"role", "{\"format\":1,\"users_on\":false,\"users\":[" + user("a", "boss", hash) + "]}",
         "角色无效"},
        {"plain password",
         "{\"format\":1,\"users_on\":false,\"users\":[" + user("a", "operator", "secret") + "]}",
         "密码散列无效"},
        {"twice", "{\"format\":1,\"users_on\":true,\"users\":[" + admin + "," + admin + "]}",
         "无效或重复"},
        {"no admin",
         "{\"format\":1,\"users_on\":true,\"users\":[" + user("o", "operator", hash) + "]}",
         "没有启用的管理员"},
        {"idle", R"({"format":1,"users_on":false,"idle_logout_minutes":0})", "超出范围"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tc::UsersConfig out;
        // 7 marks the output as untouched. In the idle case the text holds 0, so a parser that
        // stored the value before checking its range would be caught.
        out.idleMinutes = 7;
        QString error;
        EXPECT_FALSE(tc::ParseUsersFile(c.text, out, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(out.idleMinutes, 7);
    }
    // The same administrator record is accepted once and refused twice over, which shows that the
    // refusal above came from the repetition.
    tc::UsersConfig out;
    EXPECT_TRUE(tc::ParseUsersFile(
        "{\"format\":1,\"users_on\":true,\"idle_logout_minutes\":5,\"users\":[" + admin +
            "],\"plant_roles\":[{\"client\":\"scada\",\"role\":\"engineer\"}]}",
        out));
    EXPECT_EQ(out.idleMinutes, 5);
    ASSERT_EQ(out.plantRoles.size(), 1u);
    EXPECT_EQ(out.plantRoles[0].role, Role::Engineer);
}

TEST(UsersFile, ADamagedFileKeepsUsersOnWithNobodyAbleToLogIn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text breaks off inside the word true, so there is no complete JSON to say whether users
    // are on.
    f.write("{\"format\":1,\"users_on\":tru");
    f.close();
    tc::UserSession session(path, tc::HashLimits::Minimum());
    QString line;
    // The logger is set before load so that the line load writes is caught; each new line replaces
    // the one before.
    session.setLogger([&](const QString &t, bool) { line = t; });
    session.load();
    // Damage must not open the panel: users count as on and, with nobody logged in, writing a set
    // value is denied.
    EXPECT_TRUE(session.usersOn());
    EXPECT_FALSE(session.mayDo(tc::UserAction::WriteSetValue));
    EXPECT_TRUE(line.contains(QStringLiteral("无人能登录")));
}

// The file the panel writes is what docs/schemas/users.schema.json describes.
TEST(UsersFile, MatchesItsSchema) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("users.json"));
    tc::UserSession session(path, tc::HashLimits::Minimum());
    session.load();
    ASSERT_TRUE(session.turnOn(QStringLiteral("管理员"), QStringLiteral("secret-1"), 0, nullptr));
    ASSERT_TRUE(session.addUser(QStringLiteral("王工"), QStringLiteral("secret-2"), Role::Engineer,
                                nullptr));
    // Plant roles are filled in as well, so the schema is checked against a file with entries in
    // both lists.
    ASSERT_TRUE(session.setPlantRoles(
        {
            {QStringLiteral("scada-1"), Role::Operator}
    },
        nullptr));
    const QString schemas = QStringLiteral(TC_SOURCE_DIR "/docs/schemas");
    QProcess p;
    // Both output streams are merged so that readAll shows the script's errors in the failure
    // message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("python3"),
            {schemas + "/validate.py", schemas + "/users.schema.json", path});
    // This fails too when python3 cannot be started, before an exit code is looked at.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}
