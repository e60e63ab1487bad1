#include "publish/publisher.h"

#include "core/panel_core.h"
#include "publish/mqtt_link.h"
#include "publish/plant_commands.h"
#include "publish/publish_messages.h"
#include "publish/station_publisher.h"
#include "record/event_log.h"
#include "record/record_row.h"

#include "overview/station_poller.h"

#include <QDateTime>
#include <algorithm>

namespace tc {

Publisher::Publisher(QObject *parent)
    : QObject(parent), m_link(new MqttLink(this)), m_commands(new PlantCommands(this)),
      m_stations(new StationPublisher(this)) {
    m_commands->setSender([this](OutMessage m) { send(std::move(m)); });
    m_stations->setSender([this](OutMessage m) { send(std::move(m)); });
    m_commands->setLogger([this](const QString &text) { logPlantEvent(text); });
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

void Publisher::listenTo(StationPoller &poller) {
    if (!m_core)
        return;
    m_stations->listenTo(poller, m_core->line());
    m_stations->apply(m_settings, m_prefix);
    // A station that joins or leaves the list joins or leaves the stations a later run clears.
    connect(&poller, &StationPoller::readingChanged, this, [this](int) {
        if (m_settings.enabled && m_stations->stations() != m_overviewKept) {
            m_overviewKept = m_stations->stations();
            rememberStations();
        }
    });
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
    m_values.clear();
    m_sentStateMs = -1; // the next block 0 goes out, with every value
    if (!settings.enabled) {
        if (wasOn)
            logEvent(QStringLiteral("发布：已停止"));
        m_stations->apply(settings, m_prefix);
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
    m_stations->apply(settings, m_prefix);
    emit statusChanged(m_status);
    emit applied();
}

QString Publisher::change(const PublishSettings &settings) {
    if (m_settingsCheck) {
        PublishSettings publishing = settings; // the change without its commands' part
        publishing.commands = m_settings.commands;
        publishing.commandBudget = m_settings.commandBudget;
        if (publishing != m_settings)
            if (QString why =
                    m_settingsCheck(SettingsPart::Publishing, QStringLiteral("发布设置：应用"));
                !why.isEmpty())
                return why;
        if (settings.commands != m_settings.commands ||
            settings.commandBudget != m_settings.commandBudget)
            if (QString why =
                    m_settingsCheck(SettingsPart::Commands, QStringLiteral("远程命令设置：应用"));
                !why.isEmpty())
                return why;
    }
    settings.save();
    apply(settings);
    return {};
}

void Publisher::send(OutMessage message) { m_link->send(std::move(message)); }

void Publisher::sendMessage(OutMessage message) {
    if (m_settings.enabled)
        send(std::move(message));
}

void Publisher::logEvent(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Publish, QDateTime::currentMSecsSinceEpoch(), 0, text,
                      PanelActor());
}

void Publisher::logPlantEvent(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Publish, QDateTime::currentMSecsSinceEpoch(), 0, text,
                      plantActor());
}

QString Publisher::plantActor() const {
    return QStringLiteral("MQTT（%1）").arg(m_settings.effectiveClientId());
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
    m_blocksRead = 0;
    m_values.clear();
    m_lastStoredMs = -1;
    m_silence.stop();
    m_lastState.clear();
    m_unit.reset();
    m_unitAsked = false;
    m_sentStateMs = -1;
}

StateContent Publisher::stateContent() const {
    StateContent content;
    content.parameters = m_settings.parameters;
    content.program = m_settings.program;
    content.blocksRead = m_blocksRead;
    return content;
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
    const std::vector<uint8_t> overview = m_stations->stations();
    for (uint8_t station : overview)
        if (!stations.contains(station))
            stations << station;
    const bool values = m_settings.valueTopics || ValueTopicsLeft(m_prefix);
    for (int n : stations) {
        const auto station = static_cast<uint8_t>(n);
        if (station == m_station)
            continue; // publishStation() says what holds for it now
        send({MessageKind::Availability, StationTopic(m_prefix, station, "availability"),
              QByteArray(kOffline), true});
        send({MessageKind::State, StationTopic(m_prefix, station, "state"), QByteArray(), true});
        if (values)
            for (OutMessage &m : ValueRemovals(m_prefix, station))
                send(std::move(m));
        const bool listed = std::find(overview.begin(), overview.end(), station) != overview.end();
        if (m_station && !listed)
            for (OutMessage &m : DiscoveryRemovals(m_prefix, station))
                send(std::move(m));
    }
    if (m_station && values)
        for (OutMessage &m : ValueRemovals(m_prefix, *m_station))
            send(std::move(m));
    SetValueTopicsLeft(m_prefix, m_settings.valueTopics);
    if (m_station || !overview.empty())
        rememberStations();
}

// The stations published now: the panel's and the overview's others. A station published
// before and no longer (the panel polled another, the overview's list lost it) has its
// entities removed.
void Publisher::rememberStations() {
    if (!m_settings.enabled)
        return;
    QList<int> now;
    if (m_station)
        now << *m_station;
    for (uint8_t station : m_stations->stations())
        if (!now.contains(station))
            now << station;
    const QList<int> before = RetainedStations(m_prefix);
    if (before == now)
        return;
    for (int n : before)
        if (!now.contains(n)) {
            emit discoveryRemoved(static_cast<uint8_t>(n));
            for (OutMessage &m : DiscoveryRemovals(m_prefix, static_cast<uint8_t>(n)))
                send(std::move(m));
        }
    SetRetainedStations(m_prefix, now);
}

void Publisher::onCommand(const InMessage &message) {
    PlantCommands::Facts facts;
    facts.enabled = m_settings.commands;
    facts.clientId = m_settings.effectiveClientId();
    facts.prefix = m_prefix;
    facts.station = m_station;
    facts.nowMs = nowMs();
    facts.wallMs = QDateTime::currentMSecsSinceEpoch();
    facts.controllerAnswers = controllerAnswers(facts.nowMs);
    facts.decimalPointKnown = decimalPointKnown();
    facts.budget = m_settings.commandBudget;
    facts.overviewStations = m_stations->listed();
    for (const CommandHandler &handler : m_handlers)
        if (handler(message, facts))
            return;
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
    m_availabilitySent.reset();
    m_discoverySent = false;
    // The station left, if the overview lists it, is the overview's to publish now.
    m_stations->look();
    rememberStations();
}

void Publisher::onBlockStored(const BlockStoredEvent &event) {
    m_lastStoredMs = nowMs();
    m_silence.start(kSilenceMs);
    // A block 2 since the station or the port last changed, and the core's own notion too:
    // the decimal point is forgotten after a long silence.
    m_block2Stored = event.decimalPointKnown && (m_block2Stored || event.block == 2);
    m_blocksRead = event.decimalPointKnown && event.block >= 0 && event.block < 3
                       ? static_cast<uint8_t>(m_blocksRead | (1u << event.block))
                       : 0;
    m_decimalPoint = event.image.DecimalPoint;
    if (!m_settings.enabled)
        return;
    publishAvailability();
    publishDiscovery();
    if (event.block != 0 || !decimalPointKnown() || !m_station)
        return;
    const StateContent content = stateContent();
    // On change, a parameter or a program cell that changed counts as well.
    const QByteArray groups =
        m_settings.onChange ? StateGroupsJson(event.image, content) : QByteArray();
    if (m_settings.onChange && m_sentStateMs >= 0 &&
        nowMs() - m_sentStateMs < m_settings.maxIntervalMs &&
        !StateMoved(event.image, m_sentImage, m_settings.deadband) && groups == m_sentGroups)
        return;
    m_sentImage = event.image;
    m_sentGroups = groups;
    m_sentStateMs = nowMs();
    m_lastState = StateJson(event.image, event.wallMs, content);
    send({MessageKind::State, StationTopic(m_prefix, *m_station, "state"), m_lastState, true});
    if (m_settings.valueTopics)
        for (OutMessage &m :
             ValueMessages(m_prefix, *m_station, StateValues(event.image, content), m_values))
            send(std::move(m));
    publishAvailability();
}

void Publisher::onReadUnanswered(const ReadUnansweredEvent &) { publishAvailability(); }

void Publisher::onPortChanged(const PortEvent &) {
    forgetStation();
    publishAvailability();
}

void Publisher::onEventLogged(const LoggedEvent &event) {
    // A load's events go with their fields (publishEvent).
    if (event.kind == EventKind::Load)
        return;
    publishEvent(event, QJsonObject());
}

void Publisher::publishEvent(const LoggedEvent &event, const QJsonObject &fields) {
    if (!m_settings.enabled)
        return;
    // An event goes to the station it concerns (an overview station's to that station's
    // topic); one of no station (the port, publishing) to the panel's.
    std::optional<uint8_t> station =
        event.station != 0 ? std::optional<uint8_t>(event.station) : m_station;
    if (!station && m_stationSource)
        station = m_stationSource();
    if (!station)
        return;
    send({MessageKind::Event, StationTopic(m_prefix, *station, "events"), EventJson(event, fields),
          false});
}

} // namespace tc

#include "moc_publisher.cpp"
