/*
 * Speaks just enough MQTT over a plain TCP socket to flood a broker, and measures what the flood
 * costs a process. A publisher connects in its constructor, and ok() must be true before anything
 * is published. Each message is framed as one packet and written whole.
 */
#include "mqtt_flood.h"

#include <QFile>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The length goes seven bits to a byte, lowest first, with 0x80 set while more follow: 300 becomes
// 0xAC 0x02. An empty body still gets its one byte 0.
QByteArray Packet(char type, const QByteArray &body) {
    QByteArray p(1, type);
    qsizetype n = body.size();
    do {
        char digit = char(n % 128);
        n /= 128;
        if (n > 0)
            digit = char(digit | 0x80);
        p += digit;
    } while (n > 0);
    return p + body;
}

} // namespace

RawPublisher::RawPublisher(int port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return;
    const QByteArray id = "flooder";
    // The length 10 is given because the literal holds zero bytes.
    QByteArray body("\x00\x04MQTT\x04\x02\x00\x3c", 10); // clean session, keep alive 60 s
    body += char(id.size() >> 8);
    body += char(id.size() & 0xff);
    body += id;
    m_ok = send(Packet(0x10, body));
    // The broker's answer has four bytes; the last is 0 if it accepted the connection.
    char ack[4];
    m_ok = m_ok && ::recv(m_fd, ack, 4, MSG_WAITALL) == 4 && ack[0] == 0x20 && ack[3] == 0;
}

RawPublisher::~RawPublisher() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool RawPublisher::publish(const QByteArray &topic, const QByteArray &payload) {
    QByteArray body;
    body += char(topic.size() >> 8);
    body += char(topic.size() & 0xff);
    body += topic;
    body += payload;
    return send(Packet(0x30, body));
}

bool RawPublisher::send(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send() may take only a part. MSG_NOSIGNAL turns a closed connection into an error
        // instead of a fatal SIGPIPE.
        const ssize_t n =
            ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int Flood(int port, const QByteArray &topic, const QByteArray &payload, int perSecond,
          int seconds) {
    RawPublisher publisher(port);
    if (!publisher.ok())
        return 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    Clock::time_point next = Clock::now();
    int sent = 0;
    while (Clock::now() < end) {
        if (!publisher.publish(topic, payload))
            break;
        ++sent;
        // The schedule advances by fixed steps (1,000 µs at 1,000 a second), so after a stall
        // messages go without pause until it is caught up.
        next += std::chrono::microseconds(1'000'000 / perSecond);
        std::this_thread::sleep_until(next);
    }
    return sent;
}

std::pair<double, double> CpuAndRss(long long pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray line = stat.readAll();
    // The process name may contain blanks, so counting starts after its closing bracket: index 0
    // is field 3, and 11, 12 and 21 are user time, system time and resident pages.
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    const double cpu = (f.value(11).toDouble() + f.value(12).toDouble()) / ticks;
    const double rss = f.value(21).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return {cpu, rss};
}
