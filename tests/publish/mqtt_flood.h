#pragma once
#include <QByteArray>
#include <utility>

// An MQTT 3.1.1 client of a few lines for floods: a blocking socket, so that a broker slower
// than the flood slows the flood instead of queueing gigabytes in the sender.
class RawPublisher {
  public:
    explicit RawPublisher(int port);
    ~RawPublisher();
    RawPublisher(const RawPublisher &) = delete;
    RawPublisher &operator=(const RawPublisher &) = delete;

    bool ok() const { return m_ok; }
    // One PUBLISH at QoS 0.
    bool publish(const QByteArray &topic, const QByteArray &payload);

  private:
    bool send(const QByteArray &bytes);
    int m_fd = -1;
    bool m_ok = false;
};

// Sends payload to topic perSecond times a second for seconds (as fast as the broker takes
// them, if slower); returns how many went.
int Flood(int port, const QByteArray &topic, const QByteArray &payload, int perSecond, int seconds);

// CPU seconds (user and system) and resident MB of a process, from /proc.
std::pair<double, double> CpuAndRss(long long pid);
