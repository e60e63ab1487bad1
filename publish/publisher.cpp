#include "publish/publisher.h"

#include "core/panel_core.h"
#include "publish/mqtt_link.h"
#include "publish/plant_commands.h"
#include "publish/publish_messages.h"
#include "record/event_log.h"
#include "record/record_row.h"

#include <QDateTime>
#include <cmath>

namespace tc {

Publisher::Publisher(QObject *parent)
    : QObject(parent), m_link(new MqttLink(this)), m_commands(new PlantCommands(this)) {
    m_commands->setSender([this](OutMessage m) { send(std::move(m)); });
    m_commands->setLogger([this](const QString &text) { logEvent(text); });
    connect(m_link, &MqttLink::messageReceived, this, &Publisher::onCommand);
    connect(m_commands, &PlantCommands::answered, this, &Publisher::commandAnswered);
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

void Publisher::listenTo(PanelCore &core) {
    m_core = &core;
    m_commands->setCore(&core);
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

QString Publisher::lastCommand() const { return m_commands->lastAnswer(); }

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
    clearEarlierRuns();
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
    m_unit.reset();
    m_unitAsked = false;
    m_sentStateMs = -1;
}

// Compared as the state shows them: PV, SV and the output against the deadband, the lamps and
// the program position exactly.
bool Publisher::stateChanged(const TRegisterImage &image) const {
    const RecordRow now = RowFromImage(image, 0);
    const RecordRow sent = RowFromImage(m_sentImage, 0);
    const double band = m_settings.deadband;
    auto moved = [band](double a, double b) { return std::abs(a - b) >= band - 1e-9; };
    return moved(now.pv, sent.pv) || moved(now.sv, sent.sv) || moved(now.out, sent.out) ||
           now.lamps != sent.lamps || now.runGroup != sent.runGroup ||
           now.runSegment != sent.runSegment || now.decimalPoint != sent.decimalPoint;
}

void Publisher::publishAvailability() {
    if (!m_settings.enabled || !m_station)
        return;
    // "online" once this run has a state to show for the station, never before it.
    const bool online = decimalPointKnown() && controllerAnswers(nowMs()) && !m_lastState.isEmpty();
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
    if (!m_unit) {
        askUnit();
        return;
    }
    m_discoverySent = true;
    DiscoveryFacts facts;
    facts.unit = *m_unit;
    facts.decimalPoint = m_decimalPoint;
    facts.commands = m_settings.commands;
    for (OutMessage &m : DiscoveryMessages(m_prefix, *m_station, facts))
        send(std::move(m));
}

// The unit is no register the poll reads: one read of register 29, in the line's turn.
void Publisher::askUnit() {
    if (m_unitAsked)
        return;
    m_unitAsked = true;
    if (!m_core || !m_core->line().communication()) {
        m_unit = QString();
        publishDiscovery();
        return;
    }
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::PlantRead;
    request.source = RequestSource::Plant;
    request.station = *m_station;
    request.first = 29;
    request.count = 1;
    const uint8_t station = *m_station;
    m_core->line().submit(
        request, [self = QPointer<Publisher>(this), station](const LineOutcome &o) {
            if (!self || self->m_station != station || !self->m_unitAsked)
                return;
            const int unit = o.result == RequestResult::Answered && !o.registers.empty()
                                 ? (o.registers.front() & 0xFF)
                                 : -1;
            self->m_unit = unit == 0   ? QStringLiteral("°C")
                           : unit == 1 ? QStringLiteral("°F")
                                       : QString();
            self->publishDiscovery();
        });
}

// After new settings: the station's facts under the prefix now in force.
void Publisher::publishStation() {
    publishAvailability();
    publishDiscovery();
    if (!m_station)
        return;
    // A state is retained only while it is current: one from before a silence is emptied.
    const bool current = decimalPointKnown() && controllerAnswers(nowMs());
    send({MessageKind::State, StationTopic(m_prefix, *m_station, "state"),
          current ? m_lastState : QByteArray(), true});
}

// The retained availability and state of the stations an earlier run left under this prefix,
// and of the station the window names (a run killed before it could remember it), overwritten
// before this run has anything to say; the configs of remembered stations not polled now go.
void Publisher::clearEarlierRuns() {
    QList<int> stations = RetainedStations(m_prefix);
    const std::optional<uint8_t> named = m_stationSource ? m_stationSource() : std::nullopt;
    if (named && !stations.contains(*named))
        stations << *named;
    for (int n : stations) {
        const auto station = static_cast<uint8_t>(n);
        if (station == m_station)
            continue; // publishStation() says what holds for it now
        send({MessageKind::Availability, StationTopic(m_prefix, station, "availability"),
              QByteArray(kOffline), true});
        send({MessageKind::State, StationTopic(m_prefix, station, "state"), QByteArray(), true});
        if (m_station)
            for (OutMessage &m : DiscoveryRemovals(m_prefix, station))
                send(std::move(m));
    }
    if (m_station)
        SetRetainedStations(m_prefix, {*m_station});
}

void Publisher::rememberStation(uint8_t station) {
    if (!m_settings.enabled)
        return;
    // The station polled before is no longer polled: its entities go.
    for (int n : RetainedStations(m_prefix))
        if (n != station)
            for (OutMessage &m : DiscoveryRemovals(m_prefix, static_cast<uint8_t>(n)))
                send(std::move(m));
    SetRetainedStations(m_prefix, {station});
}

void Publisher::onCommand(const InMessage &message) {
    PlantCommands::Facts facts;
    facts.enabled = m_settings.commands;
    facts.clientId = m_settings.effectiveClientId();
    facts.prefix = m_prefix;
    facts.station = m_station;
    facts.nowMs = nowMs();
    facts.controllerAnswers = controllerAnswers(facts.nowMs);
    facts.decimalPointKnown = decimalPointKnown();
    facts.budget = m_settings.commandBudget;
    m_commands->handle(message, facts);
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
    rememberStation(event.station);
    m_availabilitySent.reset();
    m_discoverySent = false;
}

void Publisher::onBlockStored(const BlockStoredEvent &event) {
    m_lastStoredMs = nowMs();
    m_silence.start(kSilenceMs);
    // A block 2 since the station or the port last changed, and the core's own notion too:
    // the decimal point is forgotten after a long silence.
    m_block2Stored = event.decimalPointKnown && (m_block2Stored || event.block == 2);
    m_decimalPoint = event.image.DecimalPoint;
    if (!m_settings.enabled)
        return;
    publishAvailability();
    publishDiscovery();
    if (event.block != 0 || !decimalPointKnown() || !m_station)
        return;
    if (m_settings.onChange && m_sentStateMs >= 0 &&
        nowMs() - m_sentStateMs < m_settings.maxIntervalMs && !stateChanged(event.image))
        return;
    m_sentImage = event.image;
    m_sentStateMs = nowMs();
    m_lastState = StateJson(event.image, event.wallMs);
    send({MessageKind::State, StationTopic(m_prefix, *m_station, "state"), m_lastState, true});
    publishAvailability();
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
