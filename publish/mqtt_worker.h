#pragma once
#include "publish/link_shared.h"

#include <QString>
#include <chrono>
#include <map>
#include <memory>

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;
typedef struct mqtt5__property mosquitto_property;

namespace tc {

// The body of the link's thread (see MqttLink): owns the mosquitto handle, makes every call on
// it, and talks to the user-interface thread only through LinkShared.
class MqttWorker {
  public:
    explicit MqttWorker(std::shared_ptr<LinkShared> shared);
    ~MqttWorker();
    MqttWorker(const MqttWorker &) = delete;
    MqttWorker &operator=(const MqttWorker &) = delete;

    // Runs until LinkShared::quit is set, then says "offline" if connected and leaves.
    void run();

  private:
    using Clock = std::chrono::steady_clock;

    void takeSettings(const PublishSettings &settings);
    void attempt();
    void serve();
    void drain();
    void waitForWake(int timeoutMs);
    // The connection ended (rc from libmosquitto, or a text of our own).
    void lost(int rc);
    void lost(const QString &error);
    void closeSession(bool sayOffline);
    void publishNow(const OutMessage &message, bool requeueIfLost);
    void republishRetained(bool discoveryOnly);
    QString errorText(int rc, int savedErrno) const;
    int msUntil(Clock::time_point t) const;

    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void OnLog(mosquitto *, void *self, int level, const char *text);

    std::shared_ptr<LinkShared> m_shared;
    uint64_t m_generation = 0;
    PublishSettings m_settings;
    QByteArray m_statusTopic;
    mosquitto *m_mosq = nullptr;
    bool m_connected = false;
    bool m_onlineDue = false;   // "online" goes once the queue of this connection's start is out
    int m_connackCode = 0;      // the broker's refusal, from the last CONNACK
    int m_disconnectReason = 0; // the broker's DISCONNECT reason code (MQTT 5)
    bool m_stoppedForDuplicate = false; // another client took the session: no more attempts
    Clock::time_point m_connectedAt;    // the last CONNACK that accepted
    int m_shortSessions = 0;            // sessions in a row the broker ended soon after
    QString m_libraryError;             // the library's last error line (TLS failures)
    Clock::time_point m_nextAttempt;
    Clock::time_point m_connectDeadline;
    int m_backoffMs = 0;
    // Unconfirmed messages by message id, and whether each goes back to the queue if lost.
    std::map<int, std::pair<OutMessage, bool>> m_inFlight;
    int m_offlineMid = -1;
};

} // namespace tc
