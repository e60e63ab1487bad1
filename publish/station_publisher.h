#pragma once
#include "publish/publish_messages.h"
#include "publish/publish_settings.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tc {

class LineMaster;
class StationPoller;
struct StationReading;

// Publishes the overview's other stations, each under P/<station>/ as the panel's own station
// is published, from the overview poller's readings:
//   P/N/availability  "online" once a state of N's answered round went out and while the
//                     overview polls (polling on, the port open, "通讯" ticked) and N answered
//                     its last read; "offline" as soon as a read goes unanswered, polling
//                     stops or the line does; retained;
//   P/N/state         the state of each round in which N answered both blocks (block 2, then
//                     block 0: the values scaled with the decimal point read just before
//                     them), stamped with the time of its answer; with onChange only when it
//                     moved beyond the deadband or maxIntervalMs passed; retained. The menus'
//                     parameters and the program are not among the overview's reads;
//   P/N/<value>       with valueTopics, the state's values one topic each, when changed;
//   homeassistant/... with discovery, N's configs as a device of its own, once N is online
//                     and its unit setting (register 29) was read: one read of the line master
//                     each time N comes online (a read that fails leaves the unit out); no
//                     command entities: the overview is read-only.
// A station that leaves the list is "offline", its state and values emptied and its configs
// removed (empty retained configs). The panel's own station is left to the publisher, which
// publishes it from the panel's reads; when the panel moves to another station, the one it
// leaves is published from the overview from its next reading on.
class StationPublisher : public QObject {
    Q_OBJECT
  public:
    explicit StationPublisher(QObject *parent = nullptr);

    void setSender(std::function<void(OutMessage)> send) { m_send = std::move(send); }
    void listenTo(StationPoller &poller, LineMaster &line);

    // New settings and the prefix in force; what holds for each station now is sent again
    // (after the publisher cleared what earlier runs left).
    void apply(const PublishSettings &settings, const QString &prefix);
    // The stations published from the overview now (the list without the panel's station).
    std::vector<uint8_t> stations() const;
    // The overview's list, the panel's station included: a command for one of them is refused
    // as the overview is read-only.
    std::vector<uint8_t> listed() const;

    // Looks at every reading (on each change and once a second).
    void look();

  private:
    struct Out {
        std::optional<bool> online;
        bool current = false; // a state of an answered round went out since the last silence
        int valueReadings = -1;
        bool discoverySent = false;
        bool unitAsked = false;
        std::optional<QString> unit; // "°C", "°F", "" for none or unknown, once read
        TRegisterImage sent{};
        int64_t sentMs = -1; // monotonic
        std::map<QByteArray, QByteArray> values;
    };

    bool lineAllows() const;
    void publish(const StationReading &reading, Out &out);
    void sendState(const StationReading &reading, Out &out);
    void drop(uint8_t station, bool clear);
    void askUnit(uint8_t station, Out &out);
    std::optional<uint8_t> ownStation() const;

    std::function<void(OutMessage)> m_send;
    QPointer<StationPoller> m_poller;
    LineMaster *m_line = nullptr;
    PublishSettings m_settings;
    QString m_prefix;
    std::map<uint8_t, Out> m_out;
    QTimer m_timer;
};

} // namespace tc
