#pragma once
#include <QByteArray>
#include <QString>

namespace tc {

// What the operator set for publishing, kept in the settings of the application "tcpanel"
// under "publish/" in their own file (~/.config/tcpanel/publish.conf), which holds the
// broker's password and is therefore readable by its owner only (mode 0600), as a
// client's credentials file is. The password goes nowhere else: not into the event log, the
// settings window's state lines or any message.
struct PublishSettings {
    bool enabled = false; // off until the operator turns it on
    QString host = QStringLiteral("localhost");
    int port = 1883;
    QString clientId; // DefaultClientId() when empty
    QString user;     // none: connect without a login
    QString password;
    bool tls = false;
    QString caFile; // with TLS: the CA that signed the broker's certificate; empty: the system's
    QString prefix; // DefaultTopicPrefix() when empty; no trailing "/"
    bool discovery = false; // Home Assistant discovery messages

    // The settings kept, or the defaults (publishing off) with the reason in error when the
    // file is refused (see ParsePublishSettings).
    static PublishSettings Load(QString *error = nullptr);
    // Writes the settings and restricts the file to its owner.
    void save() const;

    // The prefix and client id in force: the defaults for empty fields, the prefix without
    // surrounding "/" and with the MQTT wildcards "+" and "#" made "_".
    QString topicPrefix() const;
    QString effectiveClientId() const;

    bool operator==(const PublishSettings &o) const;
    bool operator!=(const PublishSettings &o) const { return !(*this == o); }
};

// The settings file's text: INI as QSettings writes it, one section [publish] with the keys
// enabled, host, port, client_id, user, password, tls, ca_file, prefix, discovery. Parsing
// is strict, so that a file copied from another machine or edited by hand is taken whole or
// not at all: false with the reason (and out unchanged) for a text QSettings cannot read, an
// unknown key, a switch that is not true/false, a port outside 1..65535 or not a number, a
// list where one text belongs, or publishing on with no host. Missing keys keep defaults.
QByteArray PublishSettingsText(const PublishSettings &settings);
bool ParsePublishSettings(const QByteArray &text, PublishSettings &out, QString *error = nullptr);

// "tcpanel/<host name>", e.g. "tcpanel/line3-pc".
QString DefaultTopicPrefix();
// "tcpanel-<host name>": two panels on one host sharing a broker need ids of their own.
QString DefaultClientId();

} // namespace tc
