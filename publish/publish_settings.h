#pragma once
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

    static PublishSettings Load();
    // Writes the settings and restricts the file to its owner.
    void save() const;

    // The prefix and client id in force: the defaults for empty fields, the prefix without
    // surrounding "/" and with the MQTT wildcards "+" and "#" made "_".
    QString topicPrefix() const;
    QString effectiveClientId() const;

    bool operator==(const PublishSettings &o) const;
    bool operator!=(const PublishSettings &o) const { return !(*this == o); }
};

// "tcpanel/<host name>", e.g. "tcpanel/line3-pc".
QString DefaultTopicPrefix();
// "tcpanel-<host name>": two panels on one host sharing a broker need ids of their own.
QString DefaultClientId();

} // namespace tc
