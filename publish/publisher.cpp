#include "publish/publisher.h"

#include "core/panel_core.h"
#include "publish/mqtt_link.h"
#include "publish/publish_messages.h"
#include "record/event_log.h"

#include <QDateTime>

namespace tc {

Publisher::Publisher(QObject *parent) : QObject(parent), m_link(new MqttLink(this)) {
    m_clock.start();
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        publishAvailability();
        if (controllerAnswers(nowMs())) // woke early: look again when the time is up
            m_silence.start(static_cast<int>(kSilenceMs - (nowMs() - m_lastStoredMs)));
    });
    connect(m_link, &MqttLink::statusChanged, this, &Publisher::onLinkStatus);
}

Publisher::~Publisher() = default;

void Publisher::listenTo(const PanelCore &core) {
    connect(&core, &PanelCore::frameSent, this, &Publisher::onFrameSent);
    connect(&core, &PanelCore::blockStored, this, &Publisher::onBlockStored);
    connect(&core, &PanelCore::readUnanswered, this, &Publisher::onReadUnanswered);
    connect(&core, &PanelCore::portChanged, this, &Publisher::onPortChanged);
}

void Publisher::listenTo(EventLog &log) {
    m_log = &log;
    connect(&log, &EventLog::eventLogged, this, &Publisher::onEventLogged);
}

void Publisher::setStationSource(std::function<std::optional<uint8_t>()> source) {
    m_stationSource = std::move(source);
}

LinkCounts Publisher::counts() const { return m_link->counts(); }

void Publisher::apply(const PublishSettings &settings) {
    const bool wasOn = m_settings.enabled;
    const bool discoveryWasOn = wasOn && m_settings.discovery;
    const QString oldPrefix = m_prefix;
    m_settings = settings;
    m_prefix = settings.topicPrefix();
    m_link->configure(settings);
    m_status = m_link->status();
    m_availabilitySent.reset();
    m_discoverySent = false;
    if (!settings.enabled) {
        if (wasOn)
            logEvent(QStringLiteral("发布：已停止"));
        m_reported = Reported::Off;
        emit statusChanged(m_status);
        return;
    }
    // Unchanged settings leave a working connection as it is.
    m_reported = m_status.state == LinkState::Connected ? Reported::Connected : Reported::Starting;
    m_lastError.clear();
    // Discovery turned off: Home Assistant removes the entities it made from the configs.
    if (discoveryWasOn && !settings.discovery && m_station)
        for (OutMessage &m : DiscoveryRemovals(oldPrefix, *m_station))
            send(std::move(m));
    publishStation();
    emit statusChanged(m_status);
}

void Publisher::send(OutMessage message) { m_link->send(std::move(message)); }

void Publisher::logEvent(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Publish, QDateTime::currentMSecsSinceEpoch(), text);
}

void Publisher::onLinkStatus(const LinkStatus &status) {
    m_status = status;
    if (!status.error.isEmpty())
        m_lastError = status.error;
    const QString where = QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
    switch (status.state) {
    case LinkState::Connected:
        if (m_reported != Reported::Connected)
            logEvent(QStringLiteral("发布：已连接 %1").arg(where));
        m_reported = Reported::Connected;
        break;
    case LinkState::Waiting:
        if (m_reported == Reported::Connected)
            logEvent(QStringLiteral("发布：连接断开 %1：%2").arg(where, status.error));
        else if (m_reported == Reported::Starting)
            logEvent(QStringLiteral("发布：连接失败 %1：%2").arg(where, status.error));
        m_reported = Reported::NotConnected;
        break;
    case LinkState::Connecting:
    case LinkState::Off:
        break;
    }
    emit statusChanged(status);
}

void Publisher::forgetStation() {
    m_block2Stored = false;
    m_lastStoredMs = -1;
    m_silence.stop();
    m_lastState.clear();
}

void Publisher::publishAvailability() {
    if (!m_settings.enabled || !m_station)
        return;
    const bool online = decimalPointKnown() && controllerAnswers(nowMs());
    if (m_availabilitySent == online)
        return;
    m_availabilitySent = online;
    send({MessageKind::Availability, StationTopic(m_prefix, *m_station, "availability"),
          QByteArray(online ? kOnline : kOffline), true});
}

void Publisher::publishDiscovery() {
    if (!m_settings.enabled || !m_settings.discovery || !m_station || m_discoverySent ||
        !decimalPointKnown())
        return;
    m_discoverySent = true;
    for (OutMessage &m : DiscoveryMessages(m_prefix, *m_station))
        send(std::move(m));
}

// After new settings: the station's facts under the prefix now in force.
void Publisher::publishStation() {
    publishAvailability();
    publishDiscovery();
    if (m_station && decimalPointKnown() && !m_lastState.isEmpty())
        send({MessageKind::State, StationTopic(m_prefix, *m_station, "state"), m_lastState, true});
}

void Publisher::onFrameSent(const FrameSentEvent &event) {
    if (event.purpose != RequestPurpose::Poll || m_station == event.station)
        return;
    // Another controller: the last one is no longer polled, and the new one's decimal point
    // is not known yet.
    if (m_station && m_availabilitySent == true)
        send({MessageKind::Availability, StationTopic(m_prefix, *m_station, "availability"),
              QByteArray(kOffline), true});
    forgetStation();
    m_station = event.station;
    m_availabilitySent.reset();
    m_discoverySent = false;
}

void Publisher::onBlockStored(const BlockStoredEvent &event) {
    m_lastStoredMs = nowMs();
    m_silence.start(kSilenceMs);
    // A block 2 since the station or the port last changed, and the core's own notion too:
    // the decimal point is forgotten after a long silence.
    m_block2Stored = event.decimalPointKnown && (m_block2Stored || event.block == 2);
    if (!m_settings.enabled)
        return;
    publishAvailability();
    publishDiscovery();
    if (event.block != 0 || !decimalPointKnown() || !m_station)
        return;
    m_lastState = StateJson(event.image, event.wallMs);
    send({MessageKind::State, StationTopic(m_prefix, *m_station, "state"), m_lastState, true});
}

void Publisher::onReadUnanswered(const ReadUnansweredEvent &) { publishAvailability(); }

void Publisher::onPortChanged(const PortEvent &) {
    forgetStation();
    publishAvailability();
}

void Publisher::onEventLogged(const LoggedEvent &event) {
    if (!m_settings.enabled)
        return;
    std::optional<uint8_t> station = m_station;
    if (!station && m_stationSource)
        station = m_stationSource();
    if (!station)
        return;
    send({MessageKind::Event, StationTopic(m_prefix, *station, "events"), EventJson(event), false});
}

} // namespace tc

#include "moc_publisher.cpp"
