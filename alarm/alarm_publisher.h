#pragma once
#include "alarm/alarm_commands.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <set>

namespace tc {

class AlarmMonitor;
class Publisher;
struct AlarmTransition;

// Publishes the alarms through the publisher (see alarm_messages.h for the topics): each
// transition as P/S/alarm/event and the station's list P/S/alarms again (retained); with
// discovery the binary sensors of each station the first time it has an alarm and at every
// new setting; every station's list again at every new setting. The plant's
// acknowledgements (AlarmCommands) are taken from the publisher's command topics.
class AlarmPublisher : public QObject {
    Q_OBJECT
  public:
    AlarmPublisher(AlarmMonitor &monitor, Publisher &publisher, QObject *parent = nullptr);

  private:
    void onTransition(const AlarmTransition &t);
    void publishStation(uint8_t station);
    void publishAll();
    void watchedChanged();
    void removeDiscovery(uint8_t station);

    AlarmMonitor &m_monitor;
    Publisher &m_publisher;
    std::unique_ptr<AlarmCommands> m_commands;
    std::set<uint8_t> m_discovered;
    bool m_discoveryOn = false; // discovery as the last settings had it
};

} // namespace tc
