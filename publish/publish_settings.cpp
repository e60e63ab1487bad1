/*
 * Loads, checks and saves the publishing settings, and derives the identity this panel uses with
 * the broker. ReadSettings and WriteSettings serve both the stored settings and their INI text
 * form, which passes through a temporary file because QSettings works on files. The default topic
 * prefix and client id are built from the host name, a stored installation id and a run slot
 * backed by a lock file. The same store holds notes on what earlier runs left under a prefix; the
 * reader tolerates those keys without treating them as settings.
 */
#include "publish/publish_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QUuid>
#include <algorithm>
#include <iterator>
#include <memory>

namespace tc {

namespace {

QSettings Store() { return QSettings(QStringLiteral("tcpanel"), QStringLiteral("publish")); }

// A host name is one topic level: no "/", and no wildcard that would make the prefix a filter.
QString TopicLevel(QString text) {
    for (QChar c : {QLatin1Char('/'), QLatin1Char('+'), QLatin1Char('#')})
        text.replace(c, QLatin1Char('_'));
    return text.isEmpty() ? QStringLiteral("host") : text;
}

// The file holds the password: made before the first value goes in, owner only, so that the
// password is never in a file others can read, not even for a moment.
void RestrictToOwner(const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening with WriteOnly truncates, so this is done only for a file that does not exist yet;
    // an existing one keeps its values and just gets its permissions set.
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString InstallationId() {
    QSettings s = Store();
    QString id = s.value(QStringLiteral("publish/installation_id")).toString();
    if (id.isEmpty()) {
        // Id128 gives 32 hex digits without braces or hyphens, so the first six fit into a topic
        // level as they are.
        id = QUuid::createUuid().toString(QUuid::Id128).left(6);
        RestrictToOwner(s.fileName());
        s.setValue(QStringLiteral("publish/installation_id"), id);
        s.sync();
    }
    return id;
}

namespace {

// The run slot's lock, held for the process; let go when the application object goes, while
// the folder it lies in is surely still there.
std::unique_ptr<QLockFile> &HeldSlot() {
    static std::unique_ptr<QLockFile> held;
    return held;
}

} // namespace

int RunSlot() {
    static const int slot = [] {
        const QString folder = QFileInfo(Store().fileName()).absolutePath();
        QDir().mkpath(folder);
        for (int n = 1; n < 100; ++n) {
            auto lock = std::make_unique<QLockFile>(
                QStringLiteral("%1/publish-run-%2.lock").arg(folder).arg(n));
            lock->setStaleLockTime(0); // only a dead holder makes it stale
            // tryLock(0) does not wait: a lock held by a running panel fails at once and the loop
            // tries the next number. With 1 and 2 taken, the third panel gets 3.
            if (lock->tryLock(0)) {
                HeldSlot() = std::move(lock);
                if (QCoreApplication::instance())
                    qAddPostRoutine([] { HeldSlot().reset(); });
                return n;
            }
        }
        // No lock could be taken, for instance because the folder cannot be written. The process
        // id then gives a number from 100 to 999, apart from the lock slots 1 to 99: process 12345
        // gets 100 + 645 = 745.
        return 100 + static_cast<int>(QCoreApplication::applicationPid() % 900);
    }();
    return slot;
}

namespace {

QString Identity() {
    QString id = TopicLevel(QSysInfo::machineHostName()) + QLatin1Char('-') + InstallationId();
    if (RunSlot() > 1)
        id += QLatin1Char('-') + QString::number(RunSlot());
    return id;
}

// Hex keeps the prefix in one key segment, since a "/" in it would otherwise open a further
// settings group: "a/b" becomes "publish/retained_stations/612f62".
QString RetainedKey(const QString &prefix) {
    return QStringLiteral("publish/retained_stations/") +
           QString::fromLatin1(prefix.toUtf8().toHex());
}

QString ValueTopicsKey(const QString &prefix) {
    return QStringLiteral("publish/value_topics_left/") +
           QString::fromLatin1(prefix.toUtf8().toHex());
}

} // namespace

QString DefaultTopicPrefix() { return QStringLiteral("tcpanel/") + Identity(); }

QString DefaultClientId() { return QStringLiteral("tcpanel-") + Identity(); }

// Drops bad entries instead of failing: text that is no number becomes 0 through toInt() and so
// falls outside 1..247, and repeats are skipped. The entries "1", "x", "300", "1" give just
// station 1.
QList<int> RetainedStations(const QString &prefix) {
    QList<int> stations;
    const QStringList kept = Store().value(RetainedKey(prefix)).toStringList();
    for (const QString &s : kept)
        if (const int n = s.toInt(); n >= 1 && n <= 247 && !stations.contains(n))
            stations << n;
    return stations;
}

void SetRetainedStations(const QString &prefix, const QList<int> &stations) {
    QSettings s = Store();
    RestrictToOwner(s.fileName());
    QStringList kept;
    for (int n : stations)
        kept << QString::number(n);
    if (kept.isEmpty())
        s.remove(RetainedKey(prefix));
    else
        s.setValue(RetainedKey(prefix), kept);
    s.sync();
}

bool ValueTopicsLeft(const QString &prefix) {
    return Store().value(ValueTopicsKey(prefix)).toString() == QLatin1String("true");
}

// Returns early when nothing changes, which spares a file write on repeated calls. False is stored
// by removing the key, as ValueTopicsLeft() reads a missing key as false.
void SetValueTopicsLeft(const QString &prefix, bool left) {
    if (ValueTopicsLeft(prefix) == left)
        return;
    QSettings s = Store();
    RestrictToOwner(s.fileName());
    if (left)
        s.setValue(ValueTopicsKey(prefix), QStringLiteral("true"));
    else
        s.remove(ValueTopicsKey(prefix));
    s.sync();
}

namespace {

// Keys pair with fields by index: entry i here belongs to entry i in SwitchField(), and likewise
// for the text and integer tables. The static_asserts there compare lengths only, so a key added
// at a different place than its field would compile and mix up settings.
constexpr const char *kSwitchKeys[] = {
    "publish/enabled",   "publish/tls",        "publish/discovery", "publish/commands",
    "publish/on_change", "publish/parameters", "publish/program",   "publish/value_topics"};
constexpr const char *kTextKeys[] = {"publish/host",     "publish/client_id", "publish/user",
                                     "publish/password", "publish/ca_file",   "publish/cert_file",
                                     "publish/key_file", "publish/prefix"};
// Whole numbers and their ranges.
struct IntKey {
    const char *key;
    int least, most;
};
constexpr IntKey kIntKeys[] = {
    {"publish/port",            1,    65535  },
    {"publish/command_budget",  1,    1000   },
    {"publish/max_interval_ms", 1000, 3600000},
};
constexpr const char *kDeadbandKey = "publish/deadband";
// What the panel keeps about itself beside the settings (its installation id, the stations
// whose retained topics a run left): not settings, never refused, never written as settings.
constexpr const char *kOwnKeys[] = {"publish/installation_id", "publish/retained_stations/",
                                    "publish/value_topics_left/"};

bool *SwitchField(PublishSettings &p, int i) {
    bool *fields[] = {&p.enabled,  &p.tls,        &p.discovery, &p.commands,
                      &p.onChange, &p.parameters, &p.program,   &p.valueTopics};
    static_assert(std::size(fields) == std::size(kSwitchKeys));
    return fields[i];
}
QString *TextField(PublishSettings &p, int i) {
    QString *fields[] = {&p.host,   &p.clientId, &p.user,    &p.password,
                         &p.caFile, &p.certFile, &p.keyFile, &p.prefix};
    static_assert(std::size(fields) == std::size(kTextKeys));
    return fields[i];
}
int *IntField(PublishSettings &p, int i) {
    int *fields[] = {&p.port, &p.commandBudget, &p.maxIntervalMs};
    static_assert(std::size(fields) == std::size(kIntKeys));
    return fields[i];
}

// An entry ending in "/" matches whatever lies below it, the others match exactly:
// "publish/retained_stations/612f62" is accepted, "publish/installation_id2" is not.
bool IsOwnKey(const QString &key) {
    for (const char *own : kOwnKeys)
        if (key == QLatin1String(own) ||
            (QLatin1String(own).endsWith(QLatin1Char('/')) && key.startsWith(QLatin1String(own))))
            return true;
    return false;
}

// Takes a copy because the field helpers hand out non-const pointers. Defaults are written too,
// the panel's own keys stay untouched, and the caller has to sync().
void WriteSettings(QSettings &s, PublishSettings p) {
    for (int i = 0; i < int(std::size(kSwitchKeys)); ++i)
        s.setValue(QLatin1String(kSwitchKeys[i]), *SwitchField(p, i));
    for (int i = 0; i < int(std::size(kTextKeys)); ++i)
        s.setValue(QLatin1String(kTextKeys[i]), *TextField(p, i));
    for (int i = 0; i < int(std::size(kIntKeys)); ++i)
        s.setValue(QLatin1String(kIntKeys[i].key), *IntField(p, i));
    s.setValue(QLatin1String(kDeadbandKey), p.deadband);
}

// Fills a local object that starts with the defaults and assigns it to out after the last check,
// so a failure at any step leaves out as it was. error is written on failure only; success does
// not clear an earlier text.
bool ReadSettings(const QSettings &s, PublishSettings &out, QString *error) {
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (s.status() != QSettings::NoError)
        return fail(QStringLiteral("发布设置文件不是有效的 INI 文件"));
    QStringList known{QLatin1String(kDeadbandKey)};
    for (const char *k : kSwitchKeys)
        known << QLatin1String(k);
    for (const char *k : kTextKeys)
        known << QLatin1String(k);
    for (const IntKey &k : kIntKeys)
        known << QLatin1String(k.key);
    for (const QString &key : s.allKeys())
        if (!known.contains(key) && !IsOwnKey(key))
            return fail(QStringLiteral("发布设置中的未知项：%1").arg(key));
    PublishSettings p;
    // QSettings reads every INI value of a file as text, or as a list where it holds an
    // unquoted comma, or as another type for "@Variant(...)" and the like.
    auto text = [&](const char *key, QString &value) {
        const QVariant v = s.value(QLatin1String(key));
        if (!v.isValid())
            return true;
        // Values this process set are still held as what they were (a bool, a number).
        if (v.typeId() == QMetaType::QStringList || !v.canConvert<QString>())
            return false;
        value = v.toString();
        return true;
    };
    for (int i = 0; i < int(std::size(kSwitchKeys)); ++i) {
        QString v;
        // A missing switch leaves v empty, just as an empty value would, so contains() tells the
        // two apart. The match is exact: "True" and "1" are refused.
        if (!text(kSwitchKeys[i], v) || (s.contains(QLatin1String(kSwitchKeys[i])) &&
                                         v != QLatin1String("true") && v != QLatin1String("false")))
            return fail(QStringLiteral("发布设置 %1 应为 true 或 false")
                            .arg(QLatin1String(kSwitchKeys[i])));
        if (s.contains(QLatin1String(kSwitchKeys[i])))
            *SwitchField(p, i) = v == QLatin1String("true");
    }
    for (int i = 0; i < int(std::size(kTextKeys)); ++i)
        if (!text(kTextKeys[i], *TextField(p, i)))
            return fail(QStringLiteral("发布设置 %1 应为一个文字（含逗号时须加引号）")
                            .arg(QLatin1String(kTextKeys[i])));
    for (int i = 0; i < int(std::size(kIntKeys)); ++i) {
        const IntKey &k = kIntKeys[i];
        const QString why = QStringLiteral("发布设置 %1 应为 %2..%3 的整数")
                                .arg(QLatin1String(k.key))
                                .arg(k.least)
                                .arg(k.most);
        QString v;
        if (!text(k.key, v))
            return fail(why);
        if (!s.contains(QLatin1String(k.key)))
            continue;
        bool ok = false;
        const int n = v.toInt(&ok);
        // Comparing with the number printed back refuses spellings that toInt() accepts: "01883"
        // and "+1883" both parse to 1883 but differ from "1883".
        if (!ok || n < k.least || n > k.most || v != QString::number(n))
            return fail(why);
        *IntField(p, i) = n;
    }
    QString deadband;
    if (!text(kDeadbandKey, deadband))
        return fail(QStringLiteral("发布设置 publish/deadband 应为不小于 0 的数"));
    if (s.contains(QLatin1String(kDeadbandKey))) {
        bool ok = false;
        const double d = deadband.toDouble(&ok);
        if (!ok || !(d >= 0) || d > 1e6)
            return fail(QStringLiteral("发布设置 publish/deadband 应为不小于 0 的数"));
        p.deadband = d;
    }
    if (p.enabled && p.host.trimmed().isEmpty())
        return fail(QStringLiteral("发布设置已启用，但没有代理服务器地址（publish/host）"));
    out = p;
    return true;
}

// QSettings reads and writes files only: the text goes through a file of its own.
template <typename Use> bool ThroughFile(const QByteArray &text, Use use) {
    // Returns false when the temporary file cannot be made or written in full, otherwise what use
    // returns. The QSettings object is declared after the file and so is destroyed first, while
    // the file it may still write to exists.
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return false;
    file.close();
    QSettings s(file.fileName(), QSettings::IniFormat);
    return use(s, file.fileName());
}

} // namespace

PublishSettings PublishSettings::Load(QString *error) {
    const QSettings s = Store();
    PublishSettings p;
    ReadSettings(s, p, error);
    return p;
}

void PublishSettings::save() const {
    QSettings s = Store();
    RestrictToOwner(s.fileName());
    WriteSettings(s, *this);
    s.sync();
    // Repeated because sync() may put a new file in place of the one restricted above.
    RestrictToOwner(s.fileName());
}

QByteArray PublishSettingsText(const PublishSettings &settings) {
    QByteArray out;
    ThroughFile({}, [&](QSettings &s, const QString &path) {
        WriteSettings(s, settings);
        // QSettings delays its writes, so the values must be synced before the file is read back.
        // It is opened anew by name, since the sync may have replaced it.
        s.sync();
        QFile written(path);
        if (written.open(QIODevice::ReadOnly))
            out = written.readAll();
        return true;
    });
    return out;
}

bool ParsePublishSettings(const QByteArray &text, PublishSettings &out, QString *error) {
    bool ok = false;
    // The callback returns true in any case, so read tells whether the temporary file worked and
    // ok whether the settings were accepted; on a refusal ReadSettings() has already set error.
    const bool read = ThroughFile(text, [&](QSettings &s, const QString &) {
        ok = ReadSettings(s, out, error);
        return true;
    });
    if (!read && error)
        *error = QStringLiteral("无法读取发布设置（临时文件）");
    return read && ok;
}

// Slashes go from both ends but stay inside: " /plant/+/a/ " becomes "plant/_/a", while "//" ends
// up empty and yields the default.
QString PublishSettings::topicPrefix() const {
    QString p = prefix.trimmed();
    p.replace(QLatin1Char('+'), QLatin1Char('_'));
    p.replace(QLatin1Char('#'), QLatin1Char('_'));
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.isEmpty() ? DefaultTopicPrefix() : p;
}

QString PublishSettings::effectiveClientId() const {
    const QString id = clientId.trimmed();
    return id.isEmpty() ? DefaultClientId() : id;
}

// A new field has to be added here too, or two settings that differ only in it compare equal.
bool PublishSettings::operator==(const PublishSettings &o) const {
    return enabled == o.enabled && host == o.host && port == o.port && clientId == o.clientId &&
           user == o.user && password == o.password && tls == o.tls && caFile == o.caFile &&
           certFile == o.certFile && keyFile == o.keyFile && prefix == o.prefix &&
           discovery == o.discovery && commands == o.commands && commandBudget == o.commandBudget &&
           onChange == o.onChange && deadband == o.deadband && maxIntervalMs == o.maxIntervalMs &&
           parameters == o.parameters && program == o.program && valueTopics == o.valueTopics;
}

} // namespace tc
