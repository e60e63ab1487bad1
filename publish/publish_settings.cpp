#include "publish/publish_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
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
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString InstallationId() {
    QSettings s = Store();
    QString id = s.value(QStringLiteral("publish/installation_id")).toString();
    if (id.isEmpty()) {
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
            if (lock->tryLock(0)) {
                HeldSlot() = std::move(lock);
                if (QCoreApplication::instance())
                    qAddPostRoutine([] { HeldSlot().reset(); });
                return n;
            }
        }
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

QString RetainedKey(const QString &prefix) {
    return QStringLiteral("publish/retained_stations/") +
           QString::fromLatin1(prefix.toUtf8().toHex());
}

} // namespace

QString DefaultTopicPrefix() { return QStringLiteral("tcpanel/") + Identity(); }

QString DefaultClientId() { return QStringLiteral("tcpanel-") + Identity(); }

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

PublishSettings PublishSettings::Load() {
    const QSettings s = Store();
    PublishSettings p;
    p.enabled = s.value(QStringLiteral("publish/enabled"), p.enabled).toBool();
    p.host = s.value(QStringLiteral("publish/host"), p.host).toString();
    p.port = s.value(QStringLiteral("publish/port"), p.port).toInt();
    p.clientId = s.value(QStringLiteral("publish/client_id")).toString();
    p.user = s.value(QStringLiteral("publish/user")).toString();
    p.password = s.value(QStringLiteral("publish/password")).toString();
    p.tls = s.value(QStringLiteral("publish/tls"), p.tls).toBool();
    p.caFile = s.value(QStringLiteral("publish/ca_file")).toString();
    p.certFile = s.value(QStringLiteral("publish/cert_file")).toString();
    p.keyFile = s.value(QStringLiteral("publish/key_file")).toString();
    p.prefix = s.value(QStringLiteral("publish/prefix")).toString();
    p.discovery = s.value(QStringLiteral("publish/discovery"), p.discovery).toBool();
    p.commands = s.value(QStringLiteral("publish/commands"), p.commands).toBool();
    p.onChange = s.value(QStringLiteral("publish/on_change"), p.onChange).toBool();
    p.deadband = std::max(0.0, s.value(QStringLiteral("publish/deadband"), p.deadband).toDouble());
    p.maxIntervalMs = std::clamp(
        s.value(QStringLiteral("publish/max_interval_ms"), p.maxIntervalMs).toInt(), 1000, 3600000);
    p.commandBudget = std::clamp(
        s.value(QStringLiteral("publish/command_budget"), p.commandBudget).toInt(), 1, 1000);
    return p;
}

void PublishSettings::save() const {
    QSettings s = Store();
    RestrictToOwner(s.fileName());
    s.setValue(QStringLiteral("publish/enabled"), enabled);
    s.setValue(QStringLiteral("publish/host"), host);
    s.setValue(QStringLiteral("publish/port"), port);
    s.setValue(QStringLiteral("publish/client_id"), clientId);
    s.setValue(QStringLiteral("publish/user"), user);
    s.setValue(QStringLiteral("publish/password"), password);
    s.setValue(QStringLiteral("publish/tls"), tls);
    s.setValue(QStringLiteral("publish/ca_file"), caFile);
    s.setValue(QStringLiteral("publish/cert_file"), certFile);
    s.setValue(QStringLiteral("publish/key_file"), keyFile);
    s.setValue(QStringLiteral("publish/prefix"), prefix);
    s.setValue(QStringLiteral("publish/discovery"), discovery);
    s.setValue(QStringLiteral("publish/commands"), commands);
    s.setValue(QStringLiteral("publish/command_budget"), commandBudget);
    s.setValue(QStringLiteral("publish/on_change"), onChange);
    s.setValue(QStringLiteral("publish/deadband"), deadband);
    s.setValue(QStringLiteral("publish/max_interval_ms"), maxIntervalMs);
    s.sync();
    RestrictToOwner(s.fileName());
}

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

bool PublishSettings::operator==(const PublishSettings &o) const {
    return enabled == o.enabled && host == o.host && port == o.port && clientId == o.clientId &&
           user == o.user && password == o.password && tls == o.tls && caFile == o.caFile &&
           certFile == o.certFile && keyFile == o.keyFile && prefix == o.prefix &&
           discovery == o.discovery && commands == o.commands && commandBudget == o.commandBudget &&
           onChange == o.onChange && deadband == o.deadband && maxIntervalMs == o.maxIntervalMs;
}

} // namespace tc
