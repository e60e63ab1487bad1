#include "publish/publish_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryFile>
#include <iterator>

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

namespace {

constexpr const char *kSwitchKeys[] = {"publish/enabled", "publish/tls", "publish/discovery"};
constexpr const char *kTextKeys[] = {"publish/host",     "publish/client_id", "publish/user",
                                     "publish/password", "publish/ca_file",   "publish/prefix"};
constexpr const char *kPortKey = "publish/port";

bool *SwitchField(PublishSettings &p, int i) {
    bool *fields[] = {&p.enabled, &p.tls, &p.discovery};
    return fields[i];
}
QString *TextField(PublishSettings &p, int i) {
    QString *fields[] = {&p.host, &p.clientId, &p.user, &p.password, &p.caFile, &p.prefix};
    return fields[i];
}

void WriteSettings(QSettings &s, PublishSettings p) {
    for (int i = 0; i < int(std::size(kSwitchKeys)); ++i)
        s.setValue(QLatin1String(kSwitchKeys[i]), *SwitchField(p, i));
    for (int i = 0; i < int(std::size(kTextKeys)); ++i)
        s.setValue(QLatin1String(kTextKeys[i]), *TextField(p, i));
    s.setValue(QLatin1String(kPortKey), p.port);
}

bool ReadSettings(const QSettings &s, PublishSettings &out, QString *error) {
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (s.status() != QSettings::NoError)
        return fail(QStringLiteral("发布设置文件不是有效的 INI 文件"));
    QStringList known{QLatin1String(kPortKey)};
    for (const char *k : kSwitchKeys)
        known << QLatin1String(k);
    for (const char *k : kTextKeys)
        known << QLatin1String(k);
    for (const QString &key : s.allKeys())
        if (!known.contains(key))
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
    QString port;
    if (!text(kPortKey, port))
        return fail(QStringLiteral("发布设置 publish/port 应为 1..65535 的整数"));
    if (s.contains(QLatin1String(kPortKey))) {
        bool ok = false;
        const int n = port.toInt(&ok);
        if (!ok || n < 1 || n > 65535 || port != QString::number(n))
            return fail(QStringLiteral("发布设置 publish/port 应为 1..65535 的整数"));
        p.port = n;
    }
    if (p.enabled && p.host.trimmed().isEmpty())
        return fail(QStringLiteral("发布设置已启用，但没有代理服务器地址（publish/host）"));
    out = p;
    return true;
}

// QSettings reads and writes files only: the text goes through a file of its own.
template <typename Use> bool ThroughFile(const QByteArray &text, Use use) {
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
    RestrictToOwner(s.fileName());
}

QByteArray PublishSettingsText(const PublishSettings &settings) {
    QByteArray out;
    ThroughFile({}, [&](QSettings &s, const QString &path) {
        WriteSettings(s, settings);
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
    const bool read = ThroughFile(text, [&](QSettings &s, const QString &) {
        ok = ReadSettings(s, out, error);
        return true;
    });
    if (!read && error)
        *error = QStringLiteral("无法读取发布设置（临时文件）");
    return read && ok;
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
