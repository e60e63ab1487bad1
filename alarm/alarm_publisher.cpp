/*
 * Connects the alarm monitor to the MQTT publisher in both directions: transitions go out as
 * events and station lists, and commands from the plant come in for the same book. publishStation
 * does the sending of lists, and the other paths, such as new settings, a restore or a changed set
 * of stations, lead to it. m_discovered holds the stations whose sensor configs were sent, and
 * decides who is announced and who has to be removed.
 */
#include "alarm/alarm_publisher.h"

#include "alarm/alarm_messages.h"
#include "alarm/alarm_monitor.h"
#include "publish/publisher.h"

namespace tc {

AlarmPublisher::AlarmPublisher(AlarmMonitor &monitor, Publisher &publisher, QObject *parent)
    : QObject(parent), m_monitor(monitor), m_publisher(publisher) {
    m_commands = std::make_unique<AlarmCommands>(
        monitor.book(), [this](OutMessage m) { m_publisher.sendMessage(std::move(m)); },
        [this](const QString &text) { m_publisher.logCommand(text); });
    m_commands->setRoleCheck([this](const QString &clientId) {
        return m_publisher.commands()->roleRefusal(CommandItem::Acknowledge, clientId);
    });
    publisher.addCommandHandler([this](const InMessage &m, const PlantCommands::Facts &facts) {
        return m_commands->handle(m, facts, m_monitor.now());
    });
    connect(&monitor.book(), &AlarmBook::transition, this, &AlarmPublisher::onTransition);
    connect(&publisher, &Publisher::applied, this, [this] {
        const bool on = m_publisher.settings().discovery;
        // Discovery was just switched off: an empty retained payload deletes the config on the
        // broker, and Home Assistant drops the sensor.
        if (m_discoveryOn && !on)
            for (uint8_t station : m_discovered)
                for (OutMessage &m : AlarmDiscoveryMessages(m_publisher.topicPrefix(), station)) {
                    m.payload.clear();
                    m_publisher.sendMessage(std::move(m));
                }
        m_discoveryOn = on;
        // Forgotten so that publishAll announces the stations again under the new settings.
        m_discovered.clear();
        publishAll();
    });
    m_discoveryOn = publisher.settings().discovery;
    connect(&monitor, &AlarmMonitor::watchedChanged, this, &AlarmPublisher::watchedChanged);
    connect(&monitor, &AlarmMonitor::restored, this, &AlarmPublisher::publishAll);
    connect(&publisher, &Publisher::discoveryRemoved, this, [this](uint8_t station) {
        // erase returns 0 for a station that was not announced, and nothing is sent for it.
        if (m_discovered.erase(station))
            removeDiscovery(station);
    });
    // Alarms already in the book made their transitions before the connections above, so they are
    // sent here.
    publishAll();
}

void AlarmPublisher::publishStation(uint8_t station) {
    const QString prefix = m_publisher.topicPrefix();
    if (prefix.isEmpty())
        return;
    // The insert must stay last: it marks the station as announced, which may happen only when
    // discovery is on and the station is watched. The list below goes out in either case.
    if (m_publisher.settings().discovery && m_monitor.watched().count(station) &&
        m_discovered.insert(station).second)
        for (OutMessage &m : AlarmDiscoveryMessages(prefix, station))
            m_publisher.sendMessage(std::move(m));
    m_publisher.sendMessage({MessageKind::State, StationTopic(prefix, station, "alarms"),
                             AlarmListJson(m_monitor.book(), station, m_monitor.now()), true});
}

void AlarmPublisher::publishAll() {
    // The book has an entry per alarm; the set reduces them to one list per station.
    std::set<uint8_t> stations;
    for (const auto &[key, a] : m_monitor.book().all())
        stations.insert(key.station);
    for (uint8_t s : stations)
        publishStation(s);
}

void AlarmPublisher::removeDiscovery(uint8_t station) {
    for (OutMessage &m : AlarmDiscoveryMessages(m_publisher.topicPrefix(), station)) {
        m.payload.clear();
        m_publisher.sendMessage(std::move(m));
    }
}

void AlarmPublisher::watchedChanged() {
    for (auto it = m_discovered.begin(); it != m_discovered.end();) {
        if (m_monitor.watched().count(*it)) {
            ++it;
            continue;
        }
        // Before the erase, which makes the iterator invalid. The monitor updates its watched set
        // before clearing a lost station, so those transitions don't announce it again.
        removeDiscovery(*it);
        it = m_discovered.erase(it);
    }
    publishAll();
}

void AlarmPublisher::onTransition(const AlarmTransition &t) {
    const QString prefix = m_publisher.topicPrefix();
    if (prefix.isEmpty())
        return;
    // Not retained, unlike the list: a later subscriber should not take an old event for a new
    // one.
    m_publisher.sendMessage({MessageKind::Event, StationTopic(prefix, t.key.station, "alarm/event"),
                             AlarmEventJson(t), false});
    publishStation(t.key.station);
}

} // namespace tc

#include "moc_alarm_publisher.cpp"
