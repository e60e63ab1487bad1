#include "publish/mqtt_worker.h"

#include "publish/mqtt_link.h"

#include <QFile>
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace tc {

namespace {

constexpr int kQos = 1;
// How long a deliberate disconnect waits for the broker to confirm "offline".
constexpr int kOfflineWaitMs = 1000;
// The longest sleep while connected: loop_misc keeps the keepalive pings going.
constexpr int kMiscIntervalMs = 1000;

// MQTT 5's reason codes for the refusals MQTT 3.1.1 numbers 1 to 5, and the one a broker sends
// to a client whose session another client with the same id took over.
constexpr int kTakenOver = 142; // 0x8E "Session taken over"
// A session the broker ends this soon after accepting it counts as taken over (see lost()).
constexpr int kShortSessionMs = 5000;

int V311Code(int reason) {
    switch (reason) {
    case 132: // unsupported protocol version
        return 1;
    case 133: // client identifier not valid
        return 2;
    case 136: // server unavailable
    case 137: // server busy
        return 3;
    case 134: // bad user name or password
        return 4;
    case 135: // not authorized
        return 5;
    }
    return reason;
}

QString ConnackText(int code) {
    switch (V311Code(code)) {
    case 1:
        return QStringLiteral("代理不支持此协议版本");
    case 2:
        return QStringLiteral("代理拒绝了客户端标识");
    case 3:
        return QStringLiteral("代理暂不可用");
    case 4:
        return QStringLiteral("用户名或密码错误");
    case 5:
        return QStringLiteral("未获授权：用户名或密码错误，或代理不接受匿名登录");
    }
    return QStringLiteral("代理拒绝连接：%1").arg(QString::fromUtf8(mosquitto_reason_string(code)));
}

// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed" gives
// "certificate verify failed".
QString TlsReason(const QString &line) {
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    return (colon >= 0 ? line.mid(colon + 1) : line).trimmed();
}

void ReadWakeCounter(int fd) {
    uint64_t n = 0;
    [[maybe_unused]] const ssize_t r = ::read(fd, &n, sizeof n);
}

} // namespace

MqttWorker::MqttWorker(std::shared_ptr<LinkShared> shared) : m_shared(std::move(shared)) {}

MqttWorker::~MqttWorker() { closeSession(false); }

int MqttWorker::msUntil(Clock::time_point t) const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now());
    return static_cast<int>(std::clamp<int64_t>(ms.count(), 0, 3'600'000));
}

void MqttWorker::run() {
    // A broker that goes away while a TLS record is being written raises SIGPIPE in the
    // writing thread; blocked here, the write fails with EPIPE instead of ending the panel.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    for (;;) {
        std::optional<PublishSettings> changed;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            if (m_shared->quit)
                break;
            if (m_shared->generation != m_generation) {
                m_generation = m_shared->generation;
                changed = m_shared->settings;
            }
        }
        if (changed) {
            takeSettings(*changed);
        } else if (!m_settings.enabled || m_stoppedForDuplicate) {
            waitForWake(-1);
        } else if (!m_mosq) {
            const int wait = msUntil(m_nextAttempt);
            if (wait > 0)
                waitForWake(wait);
            else
                attempt();
        } else {
            serve();
        }
    }
    closeSession(true);
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->finished = true;
    }
    m_shared->finishedChanged.notify_all();
}

void MqttWorker::takeSettings(const PublishSettings &settings) {
    closeSession(true);
    m_settings = settings;
    m_statusTopic = StatusTopic(settings.topicPrefix());
    m_backoffMs = MqttLink::kFirstRetryMs;
    m_nextAttempt = Clock::now();
    m_stoppedForDuplicate = false;
    if (!settings.enabled)
        m_shared->report({LinkState::Off, {}, 0, m_generation});
}

void MqttWorker::waitForWake(int timeoutMs) {
    pollfd fd{m_shared->wakeFd, POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) > 0)
        ReadWakeCounter(m_shared->wakeFd);
}

void MqttWorker::attempt() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        ++m_shared->counts.attempts;
    }
    m_shared->report({LinkState::Connecting, {}, 0, m_generation});
    m_connected = false;
    m_onlineDue = false;
    m_connackCode = 0;
    m_disconnectReason = 0;
    m_libraryError.clear();

    m_mosq = mosquitto_new(m_settings.effectiveClientId().toUtf8().constData(), true, this);
    if (!m_mosq) {
        lost(QStringLiteral("无法创建客户端：%1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    // MQTT 5: a broker says why it ends a connection, so a session taken over by another
    // client with the same id is told apart from a network failure.
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MqttWorker::OnDisconnect);
    mosquitto_connect_callback_set(m_mosq, &MqttWorker::OnConnect);
    mosquitto_publish_callback_set(m_mosq, &MqttWorker::OnPublish);
    mosquitto_message_callback_set(m_mosq, &MqttWorker::OnMessage);
    mosquitto_log_callback_set(m_mosq, &MqttWorker::OnLog);
    if (!m_settings.user.isEmpty())
        mosquitto_username_pw_set(
            m_mosq, m_settings.user.toUtf8().constData(),
            m_settings.password.isEmpty() ? nullptr : m_settings.password.toUtf8().constData());
    if (m_settings.tls) {
        // The broker's certificate and host name are always checked (never tls_insecure).
        const QByteArray ca = QFile::encodeName(m_settings.caFile);
        const QByteArray cert = QFile::encodeName(m_settings.certFile);
        const QByteArray key = QFile::encodeName(m_settings.keyFile);
        if (m_settings.caFile.isEmpty())
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        else if (!QFile::exists(m_settings.caFile)) {
            lost(QStringLiteral("CA 文件无法读取：%1").arg(m_settings.caFile));
            return;
        }
        if (m_settings.certFile.isEmpty() != m_settings.keyFile.isEmpty()) {
            lost(QStringLiteral("客户端证书和密钥须一同给出"));
            return;
        }
        for (const QString &file : {m_settings.certFile, m_settings.keyFile}) {
            if (!file.isEmpty() && !QFile(file).open(QIODevice::ReadOnly)) {
                lost(QStringLiteral("客户端证书或密钥无法读取：%1").arg(file));
                return;
            }
        }
        const bool withCert = !m_settings.certFile.isEmpty();
        if ((!m_settings.caFile.isEmpty() || withCert) &&
            mosquitto_tls_set(m_mosq, m_settings.caFile.isEmpty() ? nullptr : ca.constData(),
                              nullptr, withCert ? cert.constData() : nullptr,
                              withCert ? key.constData() : nullptr, nullptr) != MOSQ_ERR_SUCCESS) {
            lost(withCert
                     ? QStringLiteral("客户端证书与密钥不符或无法读取：%1").arg(m_settings.certFile)
                     : QStringLiteral("CA 文件无法读取：%1").arg(m_settings.caFile));
            return;
        }
    }
    mosquitto_will_set(m_mosq, m_statusTopic.constData(), static_cast<int>(strlen(kOffline)),
                       kOffline, kQos, true);

    m_connectDeadline = Clock::now() + std::chrono::milliseconds(MqttLink::kConnectTimeoutMs);
    errno = 0;
    const int rc = mosquitto_connect_async(m_mosq, m_settings.host.toUtf8().constData(),
                                           m_settings.port, MqttLink::kKeepAliveSeconds);
    const int savedErrno = errno;
    if (rc != MOSQ_ERR_SUCCESS)
        lost(errorText(rc, savedErrno));
}

void MqttWorker::serve() {
    const bool wantWrite = mosquitto_want_write(m_mosq);
    pollfd fds[2] = {
        {mosquitto_socket(m_mosq), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
        {m_shared->wakeFd,         POLLIN,                                                 0},
    };
    int timeout = kMiscIntervalMs;
    if (!m_connected)
        timeout = std::min(timeout, msUntil(m_connectDeadline));
    ::poll(fds, 2, timeout);
    if (fds[1].revents & POLLIN)
        ReadWakeCounter(m_shared->wakeFd);

    int rc = MOSQ_ERR_SUCCESS;
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP))
        rc = mosquitto_loop_read(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && (fds[0].revents & POLLOUT))
        rc = mosquitto_loop_write(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_loop_misc(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        lost(rc);
        return;
    }
    if (!m_connected && Clock::now() >= m_connectDeadline) {
        lost(QStringLiteral("连接超时：%1 秒内代理没有应答")
                 .arg(MqttLink::kConnectTimeoutMs / 1000));
        return;
    }
    if (m_connected)
        drain();
}

void MqttWorker::drain() {
    while (m_mosq && m_inFlight.size() < static_cast<size_t>(MqttLink::kMaxInFlight)) {
        std::optional<OutMessage> next;
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            // Messages queued under newer settings wait for the connection those settings make.
            if (m_shared->generation != m_generation)
                return;
            next = m_shared->queue.pop();
            m_shared->counts.queued = static_cast<int64_t>(m_shared->queue.size());
        }
        if (!next) {
            if (m_onlineDue) {
                m_onlineDue = false;
                publishNow({MessageKind::Status, m_statusTopic, QByteArray(kOnline), true}, false);
            }
            return;
        }
        publishNow(*next, true);
    }
}

void MqttWorker::publishNow(const OutMessage &message, bool requeueIfLost) {
    int mid = 0;
    const int rc = mosquitto_publish(m_mosq, &mid, message.topic.constData(),
                                     static_cast<int>(message.payload.size()),
                                     message.payload.constData(), kQos, message.retain);
    if (rc == MOSQ_ERR_SUCCESS) {
        m_inFlight[mid] = {message, requeueIfLost};
    } else if (requeueIfLost && (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST)) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->queue.pushFront(message);
    }
    // Any other refusal (a payload over the broker's limit ...) drops that one message.
}

void MqttWorker::republishRetained(bool discoveryOnly) {
    std::vector<OutMessage> again;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        for (const OutMessage &m : m_shared->retained)
            if ((!discoveryOnly || m.kind == MessageKind::Discovery) &&
                !m_shared->queue.holdsTopic(m.topic))
                again.push_back(m);
    }
    // Kept, not requeued: a connection that ends sends them again from the kept set.
    for (const OutMessage &m : again)
        publishNow(m, false);
}

void MqttWorker::lost(int rc) {
    // Brokers before MQTT 5's reason codes (mosquitto 2.0.11 among them) just close the
    // socket of the client whose id another one takes. Two sessions in a row that the broker
    // ended within kShortSessionMs of accepting them, the attempt in between succeeding at
    // once, are that: a broker going down refuses the next attempt instead.
    const bool endedByBroker = m_connected && (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN);
    if (endedByBroker && Clock::now() - m_connectedAt < std::chrono::milliseconds(kShortSessionMs))
        ++m_shortSessions;
    else
        m_shortSessions = 0;
    if (m_disconnectReason == kTakenOver || m_shortSessions >= 2) {
        // Two panels with one client id take the session from each other at every attempt;
        // this one gives way and waits for new settings (or the same ones applied again).
        closeSession(false);
        m_stoppedForDuplicate = true;
        m_shared->report({LinkState::Waiting, DuplicateClientIdText(), -1, m_generation});
        return;
    }
    lost(errorText(rc, errno));
}

void MqttWorker::lost(const QString &error) {
    if (!m_connected)
        m_shortSessions = 0; // an attempt that failed: the broker is not simply taking turns
    closeSession(false);
    m_nextAttempt = Clock::now() + std::chrono::milliseconds(m_backoffMs);
    m_shared->report({LinkState::Waiting, error, m_backoffMs, m_generation});
    m_backoffMs = std::min(m_backoffMs * 2, MqttLink::kLastRetryMs);
}

void MqttWorker::closeSession(bool sayOffline) {
    if (!m_mosq)
        return;
    if (sayOffline && m_connected) {
        // The will covers a panel that dies; one that stops on purpose says so itself.
        m_offlineMid = -1;
        mosquitto_publish(m_mosq, &m_offlineMid, m_statusTopic.constData(),
                          static_cast<int>(strlen(kOffline)), kOffline, kQos, true);
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kOfflineWaitMs);
        while (m_offlineMid != -1 && Clock::now() < until) {
            pollfd fd{mosquitto_socket(m_mosq),
                      static_cast<short>(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)), 0};
            if (fd.fd < 0 || ::poll(&fd, 1, msUntil(until)) <= 0)
                break;
            int rc = MOSQ_ERR_SUCCESS;
            if (fd.revents & (POLLIN | POLLERR | POLLHUP))
                rc = mosquitto_loop_read(m_mosq, 1);
            if (rc == MOSQ_ERR_SUCCESS && (fd.revents & POLLOUT))
                rc = mosquitto_loop_write(m_mosq, 1);
            if (rc != MOSQ_ERR_SUCCESS)
                break;
        }
        mosquitto_disconnect(m_mosq);
    }
    if (!sayOffline) {
        // A connection that ended: its unconfirmed messages go first on the next one, in
        // the order they were sent (message ids rise, wrapping only after 65535).
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        for (auto it = m_inFlight.rbegin(); it != m_inFlight.rend(); ++it)
            if (it->second.second)
                m_shared->queue.pushFront(it->second.first);
    }
    m_inFlight.clear();
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    m_connected = false;
}

// Why, without the host and port: the event line and the settings window name them.
QString MqttWorker::errorText(int rc, int savedErrno) const {
    if (m_connackCode != 0) // MQTT 5 ends a refused CONNACK as a protocol error
        return ConnackText(m_connackCode);
    switch (rc) {
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return QStringLiteral("找不到主机 %1").arg(m_settings.host);
    case MOSQ_ERR_ERRNO:
        if (savedErrno == ECONNREFUSED)
            return QStringLiteral("连接被拒绝：该端口上没有代理");
        return QStringLiteral("网络错误：%1").arg(QString::fromLocal8Bit(strerror(savedErrno)));
    case MOSQ_ERR_CONN_REFUSED:
        return ConnackText(m_connackCode);
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE: {
        const QString reason = TlsReason(m_libraryError);
        if (reason.contains(QStringLiteral("certificate verify failed")))
            return QStringLiteral("TLS：代理的证书无法验证（certificate verify failed），"
                                  "请检查 CA 文件和主机名");
        return QStringLiteral("TLS 握手失败：%1")
            .arg(reason.isEmpty() ? QStringLiteral("代理不是 TLS 端口或加密设置不符") : reason);
    }
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("与代理的连接中断");
    }
    return QString::fromUtf8(mosquitto_strerror(rc));
}

void MqttWorker::OnConnect(mosquitto *, void *self, int rc) {
    auto *w = static_cast<MqttWorker *>(self);
    if (rc != 0) {
        w->m_connackCode = rc;
        return;
    }
    w->m_connected = true;
    w->m_connectedAt = Clock::now();
    w->m_backoffMs = MqttLink::kFirstRetryMs;
    // "online" waits until what clears an earlier run (its stations' availability "offline",
    // their emptied states, queued before this connection) has gone out: a subscriber never
    // sees this panel online with the dead run's values still standing.
    w->m_onlineDue = true;
    if (w->m_settings.discovery)
        mosquitto_subscribe(w->m_mosq, nullptr, kHomeAssistantStatusTopic, kQos);
    // Subscribed with commands off too, so that a command sent then is answered with why it
    // was not run. "Retain as published": a broker clears the retain flag of a message it
    // delivers live unless asked to keep it, and a command published retained while the panel
    // is subscribed must be refused like one found at the subscription.
    for (const QByteArray &filter : CommandFilters(w->m_settings.topicPrefix()))
        mosquitto_subscribe_v5(w->m_mosq, nullptr, filter.constData(), kQos,
                               MQTT_SUB_OPT_RETAIN_AS_PUBLISHED, nullptr);
    w->republishRetained(false);
    w->m_shared->report({LinkState::Connected, {}, 0, w->m_generation});
}

void MqttWorker::OnDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *) {
    // The broker's reason comes first; the library's own end of the session follows it.
    auto *w = static_cast<MqttWorker *>(self);
    if (w->m_disconnectReason == 0)
        w->m_disconnectReason = rc;
}

void MqttWorker::OnPublish(mosquitto *, void *self, int mid) {
    auto *w = static_cast<MqttWorker *>(self);
    if (mid == w->m_offlineMid)
        w->m_offlineMid = -1;
    if (w->m_inFlight.erase(mid) > 0) {
        std::lock_guard<std::mutex> lock(w->m_shared->mutex);
        ++w->m_shared->counts.acknowledged;
    }
}

void MqttWorker::OnMessage(mosquitto *, void *self, const mosquitto_message *message) {
    auto *w = static_cast<MqttWorker *>(self);
    // A payload's first kInPayloadBytes are all anyone reads: a megabyte is not copied on.
    const QByteArray payload(static_cast<const char *>(message->payload),
                             std::min<int>(message->payloadlen, int(kInPayloadBytes)));
    if (std::strcmp(message->topic, kHomeAssistantStatusTopic) == 0) {
        if (payload == kOnline && message->payloadlen == int(sizeof kOnline - 1))
            w->republishRetained(true);
        return;
    }
    InMessage in{QByteArray(message->topic), payload, message->retain, w->m_generation};
    in.payloadSize = message->payloadlen;
    w->m_shared->receive(std::move(in));
}

void MqttWorker::OnLog(mosquitto *, void *self, int level, const char *text) {
    // Error lines only: TLS failures say why here. The library never logs the password.
    if (level & MOSQ_LOG_ERR)
        static_cast<MqttWorker *>(self)->m_libraryError = QString::fromUtf8(text);
}

} // namespace tc
