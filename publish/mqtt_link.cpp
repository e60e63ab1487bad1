#include "publish/mqtt_link.h"

#include "publish/link_shared.h"
#include "publish/mqtt_worker.h"

#include <mosquitto.h>

#include <chrono>
#include <mutex>

namespace tc {

MqttLink::MqttLink(QObject *parent) : QObject(parent), m_shared(std::make_shared<LinkShared>()) {
    qRegisterMetaType<tc::LinkStatus>();
    // Called on the worker's thread under the shared mutex, which the destructor takes
    // before it clears this: the call is queued to this object's thread, and Qt drops it if
    // the object is gone by then.
    m_shared->deliver = [this](const LinkStatus &status) {
        QMetaObject::invokeMethod(
            this,
            [this, status] {
                if (status.generation != m_generation)
                    return; // from settings replaced since
                m_status = status;
                emit statusChanged(status);
            },
            Qt::QueuedConnection);
    };
    m_shared->deliverMessage = [this](const InMessage &message) {
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                m_shared->taken();
                if (message.generation == m_generation)
                    emit messageReceived(message);
            },
            Qt::QueuedConnection);
    };
}

MqttLink::~MqttLink() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->deliver = nullptr;
        m_shared->deliverMessage = nullptr;
        m_shared->quit = true;
    }
    wake();
    if (!m_thread.joinable())
        return;
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    const bool finished = m_shared->finishedChanged.wait_for(
        lock, std::chrono::milliseconds(kStopWaitMs), [this] { return m_shared->finished; });
    lock.unlock();
    if (finished)
        m_thread.join();
    else
        m_thread.detach(); // it holds its own reference to the shared state
}

void MqttLink::wake() { m_shared->wake(); }

void MqttLink::configure(const PublishSettings &settings) {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        // The same settings again leave a connection that works alone, and try a failing one
        // again at once instead of after the back-off.
        if (m_shared->generation > 0 && settings == m_shared->settings &&
            (!settings.enabled || m_status.state == LinkState::Connected))
            return;
        m_shared->settings = settings;
        ++m_shared->generation;
        m_shared->queue.clear();
        m_shared->retained.clear();
        m_shared->counts.queued = 0;
        m_shared->counts.attempts = 0;
        m_generation = m_shared->generation;
    }
    m_status = {settings.enabled ? LinkState::Connecting : LinkState::Off, {}, 0, m_generation};
    if (!m_thread.joinable()) {
        if (!settings.enabled)
            return;
        static std::once_flag libraryReady;
        std::call_once(libraryReady, [] { mosquitto_lib_init(); });
        m_thread = std::thread([shared = m_shared] { MqttWorker(shared).run(); });
    }
    wake();
}

void MqttLink::send(OutMessage message) {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (!m_shared->settings.enabled)
            return;
        if (message.retain)
            m_shared->keepRetained(message);
        m_shared->queue.push(std::move(message));
        m_shared->counts.queued = static_cast<int64_t>(m_shared->queue.size());
        m_shared->counts.dropped = m_shared->queue.dropped();
    }
    wake();
}

LinkCounts MqttLink::counts() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->counts;
}

} // namespace tc

#include "moc_mqtt_link.cpp"
