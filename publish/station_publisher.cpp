/*
 * Turns the overview poller's readings into messages for the listed stations other than the
 * panel's own. A changed reading, the timer, new settings and a unit answer all lead to look(),
 * which compares the list with m_out, drops the stations that went and hands the others to
 * publish(). m_out keeps what was last sent for each station, so a look that finds nothing new
 * sends nothing. Publishing starts only once a sender, a poller and enabled settings are all in
 * place.
 */
#include "publish/station_publisher.h"

#include "line/line_master.h"
#include "overview/station_poller.h"
#include "serial/serial_link.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <algorithm>
#include <set>

namespace tc {

namespace {

// lineAllows() is asked only during a look, so this interval bounds how long a closed port goes
// without "offline".
constexpr int kLookIntervalMs = 1000;

int64_t MonotonicMs() {
    // Starts with the first call and never runs backwards, which leaves -1 in sentMs free to mean
    // "nothing sent yet".
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

StationPublisher::StationPublisher(QObject *parent) : QObject(parent) {
    m_timer.setInterval(kLookIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &StationPublisher::look);
}

void StationPublisher::listenTo(StationPoller &poller, LineMaster &line) {
    m_poller = &poller;
    // A plain pointer, unlike the guarded m_poller: the line must outlive every look made here.
    m_line = &line;
    connect(&poller, &StationPoller::readingChanged, this, [this](int) { look(); });
    look();
}

void StationPublisher::apply(const PublishSettings &settings, const QString &prefix) {
    // Taken before the members are overwritten, as the removals need the prefix the configs were
    // sent with.
    const bool discoveryWasOn = m_settings.enabled && m_settings.discovery;
    const QString oldPrefix = m_prefix;
    m_settings = settings;
    m_prefix = prefix;
    for (auto &[station, out] : m_out) {
        // Discovery turned off (not publishing: that leaves the configs as the panel's own).
        if (discoveryWasOn && settings.enabled && !settings.discovery)
            for (OutMessage &m : DiscoveryRemovals(oldPrefix, station))
                m_send(std::move(m));
        out = Out{}; // the publisher cleared what was there: everything goes again
    }
    if (settings.enabled)
        m_timer.start();
    else
        m_timer.stop();
    look();
}

std::optional<uint8_t> StationPublisher::ownStation() const {
    return m_line ? m_line->station() : std::nullopt;
}

std::vector<uint8_t> StationPublisher::listed() const {
    std::vector<uint8_t> out;
    if (m_poller)
        for (const StationReading &r : m_poller->readings())
            out.push_back(r.id.station);
    return out;
}

std::vector<uint8_t> StationPublisher::stations() const {
    std::vector<uint8_t> out = listed();
    const std::optional<uint8_t> own = ownStation();
    out.erase(std::remove(out.begin(), out.end(), own.value_or(0)), out.end());
    return out;
}

bool StationPublisher::lineAllows() const {
    return m_poller && m_poller->polling() && m_line && m_line->communication() && m_line->link() &&
           m_line->link()->isOpen();
}

void StationPublisher::look() {
    if (!m_settings.enabled || !m_send || !m_poller)
        return;
    // With no own station this is empty and unequal to every number, so the whole list is
    // published.
    const std::optional<uint8_t> own = ownStation();
    std::set<uint8_t> now;
    for (const StationReading &r : m_poller->readings())
        if (r.id.station != own)
            now.insert(r.id.station);
    for (auto it = m_out.begin(); it != m_out.end();) {
        const uint8_t station = it->first;
        // Step on first: drop() erases the entry, and an iterator still on it would be invalid.
        ++it;
        if (!now.count(station))
            drop(station, station != own);
    }
    for (const StationReading &r : m_poller->readings())
        if (r.id.station != own)
            publish(r, m_out[r.id.station]);
}

void StationPublisher::publish(const StationReading &r, Out &out) {
    // The state goes out before "online", so a subscriber is never told a station is up with an
    // old state. After a silence the old round does not count again: with valueReadings at 12 when
    // the line stopped, the station stays offline until the count differs, say 13, and sendState()
    // sets current.
    const bool answering =
        lineAllows() && r.link == StationReading::Link::Answering && r.valuesKnown;
    if (!answering)
        out.current = false;
    else if (r.valueReadings != out.valueReadings)
        sendState(r, out);
    const bool online = answering && out.current;
    // An empty online differs from both true and false, so a new or reset station gets its
    // availability at the first look.
    if (out.online != online) {
        out.online = online;
        m_send({MessageKind::Availability, StationTopic(m_prefix, r.id.station, "availability"),
                QByteArray(online ? kOnline : kOffline), true});
        if (!online) { // back online, it may be another controller: its unit is read again
            out.discoverySent = out.unitAsked = false;
            out.unit.reset();
        }
    }
    if (online && m_settings.discovery && !out.discoverySent) {
        // The configs wait for the unit: askUnit()'s answer calls look() again, which then gets
        // past this point. An empty string counts as known, so a failed read does not hold them
        // back for good.
        if (!out.unit) {
            askUnit(r.id.station, out);
            return;
        }
        out.discoverySent = true;
        DiscoveryFacts facts;
        facts.unit = *out.unit;
        facts.decimalPoint = r.decimalPoint;
        std::vector<OutMessage> configs = DiscoveryMessages(m_prefix, r.id.station, facts);
        // The command entities it had as the panel's own station go: the overview is read-only.
        for (OutMessage &m : DiscoveryRemovals(m_prefix, r.id.station))
            if (std::none_of(configs.begin(), configs.end(),
                             [&](const OutMessage &c) { return c.topic == m.topic; }))
                m_send(std::move(m));
        for (OutMessage &m : configs)
            m_send(std::move(m));
    }
}

void StationPublisher::sendState(const StationReading &r, Out &out) {
    // Set even when the state is held back below: a round without movement still proves the
    // station current and keeps it online.
    out.valueReadings = r.valueReadings;
    out.current = true;
    const TRegisterImage image = r.image();
    const int64_t now = MonotonicMs();
    // The comparison is with the last state sent, not the last one read, so slow drift adds up
    // until it passes the deadband. A round held back here skips the value topics too.
    if (m_settings.onChange && out.sentMs >= 0 && now - out.sentMs < m_settings.maxIntervalMs &&
        !StateMoved(image, out.sent, m_settings.deadband))
        return;
    out.sent = image;
    out.sentMs = now;
    // The stamp is wall-clock time for the reader; the interval above uses the monotonic clock,
    // which a clock change cannot disturb.
    const int64_t wallMs = r.lastReplyMs > 0 ? r.lastReplyMs : QDateTime::currentMSecsSinceEpoch();
    m_send({MessageKind::State, StationTopic(m_prefix, r.id.station, "state"),
            StateJson(image, wallMs), true});
    if (m_settings.valueTopics)
        for (OutMessage &m :
             ValueMessages(m_prefix, r.id.station, StateValues(image, {}), out.values))
            m_send(std::move(m));
}

// The unit is none of the overview's reads: one read of register 29, in the line's turn.
void StationPublisher::askUnit(uint8_t station, Out &out) {
    if (out.unitAsked || !m_line)
        return;
    // Set before submitting: it stops the looks that follow from asking again, and the callback
    // discards an answer that finds it unset.
    out.unitAsked = true;
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::PlantRead;
    request.source = RequestSource::Plant;
    request.station = station;
    request.first = 29;
    request.count = 1;
    request.followsPanel = false; // another station than the panel's
    m_line->submit(
        request, [self = QPointer<StationPublisher>(this), station](const LineOutcome &o) {
            if (!self)
                return;
            // Looked up anew, since the station may have been dropped while the request waited its
            // turn.
            const auto found = self->m_out.find(station);
            // Going offline or new settings clear unitAsked, so an answer to the earlier question
            // is ignored unless the unit was asked for again.
            if (found == self->m_out.end() || !found->second.unitAsked || found->second.unit)
                return;
            // Only the low byte counts: 0x0001 gives 1 and "°F", 0 gives "°C". Any other value, or
            // a failed read (-1), gives an empty unit.
            const int unit = o.result == RequestResult::Answered && !o.registers.empty()
                                 ? (o.registers.front() & 0xFF)
                                 : -1;
            found->second.unit = unit == 0   ? QStringLiteral("°C")
                                 : unit == 1 ? QStringLiteral("°F")
                                             : QString();
            self->look();
        });
}

void StationPublisher::drop(uint8_t station, bool clear) {
    m_out.erase(station);
    if (!clear)
        return; // the panel's own station now: the publisher says what holds for it
    m_send({MessageKind::Availability, StationTopic(m_prefix, station, "availability"),
            QByteArray(kOffline), true});
    // An empty retained payload makes the broker forget the old state, so later subscribers do not
    // receive it.
    m_send({MessageKind::State, StationTopic(m_prefix, station, "state"), QByteArray(), true});
    if (m_settings.valueTopics)
        for (OutMessage &m : ValueRemovals(m_prefix, station))
            m_send(std::move(m));
    // Sent whatever the discovery setting is now.
    for (OutMessage &m : DiscoveryRemovals(m_prefix, station))
        m_send(std::move(m));
}

} // namespace tc

#include "moc_station_publisher.cpp"
