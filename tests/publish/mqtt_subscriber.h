#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

struct mosquitto;

// A subscriber made with libmosquitto itself (its own network thread, loop_start), as a
// plant's SCADA would subscribe: it keeps every message it receives, retained flag included.
class MqttSubscriber {
  public:
    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool retained = false;
    };

    // Connects to 127.0.0.1:port and subscribes to filter ("tcpanel/test/#").
    MqttSubscriber(int port, const QByteArray &filter);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber &) = delete;
    MqttSubscriber &operator=(const MqttSubscriber &) = delete;

    // Whether the broker confirmed the subscription within ms.
    bool waitSubscribed(int ms = 5000);
    std::vector<Message> messages() const;
    std::vector<Message> on(const QByteArray &topic) const;
    std::optional<Message> last(const QByteArray &topic) const;
    // Runs the Qt event loop until pred holds for the messages or ms pass.
    bool waitFor(const std::function<bool(const std::vector<Message> &)> &pred, int ms);
    // Until a message on topic (with payload, when given) has come.
    bool waitForMessage(const QByteArray &topic, int ms,
                        const std::optional<QByteArray> &payload = std::nullopt);

  private:
    static void OnMessage(mosquitto *, void *self, const struct mosquitto_message *message);
    static void OnConnect(mosquitto *mosq, void *self, int rc);
    static void OnSubscribe(mosquitto *, void *self, int, int, const int *);

    mosquitto *m_mosq = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    bool m_subscribed = false;
    QByteArray m_filter;
};
