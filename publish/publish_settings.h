#pragma once
#include <QByteArray>
#include <QList>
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
    // With TLS, for a broker that asks for client certificates (require_certificate): the
    // panel's certificate and its private key (PEM, the key not encrypted); empty: none.
    QString certFile;
    QString keyFile;
    QString prefix;         // DefaultTopicPrefix() when empty; no trailing "/"
    bool discovery = false; // Home Assistant discovery messages
    // Commands from the plant (set value, RUN/STOP) on the command topics; off unless the
    // operator turns them on.
    bool commands = false;
    // At most this many writes of each command item (the set value; RUN/STOP) within any
    // hour: the controller keeps its parameters in EEPROM, which wears with every write.
    int commandBudget = 10;
    // States on change only: a block 0 goes out when PV, SV or the output moved by at least
    // deadband (in the shown unit) since the last state sent, a lamp, the program position or
    // (with parameters or program) one of their values changed, or maxIntervalMs passed; off:
    // every block 0 (every 1.5 s).
    bool onChange = false;
    double deadband = 0.5;
    int maxIntervalMs = 60000;
    // What goes into the state beyond PV, SV, the output, the lamps and the program position,
    // each off unless turned on: the readable items of the four menus ("parameters": AL1,
    // P1, ..., as the panel shows them) and the program's cells ("program": S1, T1, O1 ...).
    bool parameters = false;
    bool program = false;
    // Beside the state, one retained topic per value (P/S/pv, P/S/AL1, P/S/parameter/P1 ...).
    bool valueTopics = false;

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
// enabled, host, port, client_id, user, password, tls, ca_file, cert_file, key_file, prefix,
// discovery, commands, command_budget, on_change, deadband, max_interval_ms, parameters,
// program, value_topics (and the panel's own installation_id, retained_stations and
// value_topics_left, which are not settings). Parsing
// is strict, so that a file copied from another machine or edited by hand is taken whole or
// not at all: false with the reason (and out unchanged) for a text QSettings cannot read, an
// unknown key, a switch that is not true/false, a whole number outside its range (port
// 1..65535, command_budget 1..1000, max_interval_ms 1000..3600000), a deadband below 0, a
// list where one text belongs, or publishing on with no host. Missing keys keep defaults.
QByteArray PublishSettingsText(const PublishSettings &settings);
bool ParsePublishSettings(const QByteArray &text, PublishSettings &out, QString *error = nullptr);

// The panel's identity when the fields are empty: the host name, this installation's id and,
// for a second panel running at the same time on this computer, its run slot:
// "tcpanel/line3-pc-4f2a9c" and "tcpanel-line3-pc-4f2a9c" for the first panel,
// "tcpanel/line3-pc-4f2a9c-2" and "tcpanel-line3-pc-4f2a9c-2" for a second one. So two
// panels never share a client id (a broker takes the session of one for the other) nor a
// topic prefix, and a panel keeps its topics from one run to the next.
QString DefaultTopicPrefix();
QString DefaultClientId();

// Six hex digits made at the first start and kept in the settings ("publish/installation_id").
QString InstallationId();
// 1 for the first panel of this user running on this computer, 2 for a second one at the same
// time ...: the lowest slot whose lock file (beside the settings) no running panel holds, taken
// at the first call and held until the process ends (a panel killed leaves a stale lock that
// the next one takes over).
int RunSlot();

// The stations whose retained topics (state, availability, discovery) a run under prefix left
// on the broker, kept in the settings so that a later run can clear them.
QList<int> RetainedStations(const QString &prefix);
void SetRetainedStations(const QString &prefix, const QList<int> &stations);
// Whether a run under prefix published one topic per value (so that a later run clears them
// too), kept beside the stations.
bool ValueTopicsLeft(const QString &prefix);
void SetValueTopicsLeft(const QString &prefix, bool left);

} // namespace tc
