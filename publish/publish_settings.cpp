#include "publish/publish_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSysInfo>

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

QString DefaultTopicPrefix() {
    return QStringLiteral("tcpanel/") + TopicLevel(QSysInfo::machineHostName());
}

QString DefaultClientId() {
    return QStringLiteral("tcpanel-") + TopicLevel(QSysInfo::machineHostName());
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
    p.prefix = s.value(QStringLiteral("publish/prefix")).toString();
    p.discovery = s.value(QStringLiteral("publish/discovery"), p.discovery).toBool();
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
    s.setValue(QStringLiteral("publish/prefix"), prefix);
    s.setValue(QStringLiteral("publish/discovery"), discovery);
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
           prefix == o.prefix && discovery == o.discovery;
}

} // namespace tc
