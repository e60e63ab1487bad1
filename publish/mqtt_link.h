#pragma once
#include "publish/link_state.h"
#include "publish/publish_messages.h"
#include "publish/publish_settings.h"

#include <QObject>
#include <memory>
#include <thread>

namespace tc {

struct LinkShared;

// The connection to the MQTT broker (libmosquitto's C API, MQTT 5). It publishes, and hands
// the commands that come on the command topics to the owner (messageReceived).
//
// Threading: libmosquitto runs on a thread of its own, never on the user-interface thread.
// Its connect calls resolve the host name with getaddrinfo() and, with TLS, make the whole
// handshake before they return, even mosquitto_connect_async(): measured here, 70 ms for a
// loopback TLS handshake, and a host that does not resolve takes as long as the resolver
// (seconds without a reachable DNS server). Driven from Qt's event loop with
// QSocketNotifier, those calls would stall the window and the poll tick for that long. So one
// worker thread owns the mosquitto handle and makes every call on it: it waits in poll() on
// the broker's socket and on an eventfd that wakes it when a message is queued or the
// settings change, and drives mosquitto_loop_read/_write/_misc itself (no second library
// thread). The user-interface thread only builds messages and hands them over by value into
// a bounded queue under a mutex (a few microseconds); states come back by value as queued
// calls (statusChanged).
//
// Behaviour:
//  1. Every message goes with QoS 1; at most kMaxInFlight are unconfirmed at a time, the rest
//     wait in the MessageQueue (bounded: see there). Messages unconfirmed when a connection
//     ends go back to the front of the queue.
//  2. "<prefix>/status" is the broker's last will ("offline", retained); "online" (retained)
//     is the first message of every connection, and "offline" is sent before a deliberate
//     disconnect (turned off, settings changed, the panel closed).
//  3. The last retained message of each topic is kept and sent again after every reconnect,
//     unless a newer one for that topic is waiting in the queue; the discovery messages also
//     when "homeassistant/status" says "online". Subscribed besides: the command topics
//     (CommandFilters), whose messages go to the owner by value, on its thread.
//  4. A failed attempt or a lost connection waits 1 s, then 2, 4, 8, 16 and 30 s between
//     attempts, and again 1 s after a connection that the broker had accepted. A session taken
//     over by another client with the same id (MQTT 5 reason 0x8E, or two sessions in a row
//     that the broker ended within 5 s of accepting them) ends the attempts: Waiting with
//     DuplicateClientIdText() and retryInMs -1, until configure() is called again. An attempt
//     without the broker's answer within kConnectTimeoutMs is given up.
class MqttLink : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 30000;
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kKeepAliveSeconds = 30;
    static constexpr int kMaxInFlight = 20;
    // How long the destructor waits for the worker to say "offline" and leave; a worker held
    // up in a name lookup is left to end with the process.
    static constexpr int kStopWaitMs = 2000;

    explicit MqttLink(QObject *parent = nullptr);
    ~MqttLink() override;

    // Connects with these settings or, when they are off, says "offline" and disconnects.
    // Any change empties the queue and the kept retained messages; the same settings again
    // try at once while not connected.
    void configure(const PublishSettings &settings);
    // Queued for the broker (dropped while off); a retained message is also kept (see 3.).
    void send(OutMessage message);

    LinkStatus status() const { return m_status; }
    LinkCounts counts() const;

  signals:
    void statusChanged(const tc::LinkStatus &status);
    // A command from the plant on one of the command topics (only with commands on).
    void messageReceived(const tc::InMessage &message);

  private:
    void wake();

    std::shared_ptr<LinkShared> m_shared;
    std::thread m_thread;
    LinkStatus m_status;
    uint64_t m_generation = 0; // of the settings last configured
};

} // namespace tc
