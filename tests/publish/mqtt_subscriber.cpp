/*
 * Records what a broker sends for one topic filter and lets a test wait for it. The mosquitto
 * library's own thread connects, subscribes and appends messages, while the test's thread polls
 * copies of the record. m_mutex guards the messages and the subscribed flag between the two.
 */
#include "mqtt_subscriber.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <mosquitto.h>

namespace {

// Runs the event loop in slices of 10 ms, so that timers and sockets of the test's thread go on
// meanwhile. The condition is tested before the time, so one already true succeeds even with 0 ms.
bool WaitUntil(const std::function<bool()> &pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() >= ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

MqttSubscriber::MqttSubscriber(int port, const QByteArray &filter) : m_filter(filter) {
    mosquitto_lib_init();
    m_mosq = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_mosq, &MqttSubscriber::OnConnect);
    mosquitto_message_callback_set(m_mosq, &MqttSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(m_mosq, &MqttSubscriber::OnSubscribe);
    // Returns without waiting for a connection; hence waitSubscribed() before a test provokes
    // messages.
    mosquitto_connect_async(m_mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_mosq);
}

MqttSubscriber::~MqttSubscriber() {
    mosquitto_disconnect(m_mosq);
    // The thread must have ended before the handle is destroyed, as its callbacks use both handle
    // and object.
    mosquitto_loop_stop(m_mosq, true);
    mosquitto_destroy(m_mosq);
}

// Subscribing here renews the subscription after a reconnect, which a clean session would lose.
void MqttSubscriber::OnConnect(mosquitto *mosq, void *self, int rc) {
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr,
                            static_cast<MqttSubscriber *>(self)->m_filter.constData(), 1);
}

void MqttSubscriber::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto *s = static_cast<MqttSubscriber *>(self);
    std::lock_guard<std::mutex> lock(s->m_mutex);
    // Topic and payload are copied, because the library frees the message after the callback.
    s->m_messages.push_back(
        {QByteArray(message->topic),
         QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
         message->retain});
}

void MqttSubscriber::OnSubscribe(mosquitto *, void *self, int, int, const int *) {
    auto *s = static_cast<MqttSubscriber *>(self);
    std::lock_guard<std::mutex> lock(s->m_mutex);
    s->m_subscribed = true;
}

bool MqttSubscriber::waitSubscribed(int ms) {
    return WaitUntil(
        [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_subscribed;
        },
        ms);
}

// Returning a copy lets conditions run without the lock, so they may call on() themselves.
std::vector<MqttSubscriber::Message> MqttSubscriber::messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<MqttSubscriber::Message> MqttSubscriber::on(const QByteArray &topic) const {
    std::vector<Message> out;
    for (const Message &m : messages())
        if (m.topic == topic)
            out.push_back(m);
    return out;
}

std::optional<MqttSubscriber::Message> MqttSubscriber::last(const QByteArray &topic) const {
    const std::vector<Message> all = on(topic);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

bool MqttSubscriber::waitFor(const std::function<bool(const std::vector<Message> &)> &pred,
                             int ms) {
    return WaitUntil([&] { return pred(messages()); }, ms);
}

// Searches the whole record, so a message that came before the call counts too. Without a payload
// the topic alone decides.
bool MqttSubscriber::waitForMessage(const QByteArray &topic, int ms,
                                    const std::optional<QByteArray> &payload) {
    return waitFor(
        [&](const std::vector<Message> &all) {
            for (const Message &m : all)
                if (m.topic == topic && (!payload || m.payload == *payload))
                    return true;
            return false;
        },
        ms);
}
