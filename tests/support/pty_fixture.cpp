/*
 * Stands in for the far end of a serial line: a pseudo-terminal pair is opened in raw mode, the
 * device under test opens the slave by its path, and the test sends and receives through the
 * master. The pair owns both descriptors and closes them when it goes. A separate helper counts
 * the descriptors the process holds.
 */
#include "support/pty_fixture.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace tc::test {
namespace {

// Monotonic, so a change of the system time cannot stretch or cut a timeout.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

PtyPair::PtyPair() {
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        // With both at -1, ok() is false and the destructor has nothing to close.
        m_master = m_slave = -1;
        return;
    }
    // Raw mode keeps the terminal from echoing, waiting for a newline or translating, so that a
    // 0x0D or 0x03 inside a binary frame passes unchanged.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(m_slave, TCSANOW, &t);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair() {
    closeMaster();
    closeSlave();
}

bool PtyPair::linkAt(const QString &linkPath) {
    // symlink() refuses a name that exists, so the old one goes first; unlink() failing because
    // there is none does not matter.
    const QByteArray link = QFile::encodeName(linkPath);
    ::unlink(link.constData());
    return ::symlink(QFile::encodeName(m_slavePath).constData(), link.constData()) == 0;
}

bool PtyPair::write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray PtyPair::read(int count, int timeoutMs) {
    QByteArray out;
    // One deadline for the whole call: pieces that trickle in do not restart the wait.
    const int64_t end = NowMs() + timeoutMs;
    while (out.size() < count) {
        const int64_t left = end - NowMs();
        if (left <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[4096];
        // Asks for no more than is still missing, so later bytes stay for the next call: with
        // count 8 and 5 read, at most 3.
        const ssize_t n =
            ::read(m_master, buf, std::min<size_t>(sizeof buf, size_t(count - out.size())));
        if (n > 0)
            out.append(buf, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    return out;
}

// Unlike read(), the wait starts anew after each piece, so a steady stream keeps it going.
QByteArray PtyPair::readUntilQuiet(int quietMs) {
    QByteArray out;
    for (;;) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0 || !(p.revents & POLLIN))
            return out;
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            return out;
        out.append(buf, n);
    }
}

termios PtyPair::slaveSettings() const {
    termios t{};
    ::tcgetattr(m_slave, &t);
    return t;
}

void PtyPair::closeMaster() {
    if (m_master >= 0)
        ::close(m_master);
    // Makes a second close do nothing; the number may by then belong to another file.
    m_master = -1;
}

void PtyPair::closeSlave() {
    if (m_slave >= 0)
        ::close(m_slave);
    m_slave = -1;
}

int OpenFdCount() {
    int n = 0;
    DIR *d = ::opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (const dirent *e = ::readdir(d)) {
        if (e->d_name[0] != '.')
            ++n;
    }
    ::closedir(d);
    // With 0, 1 and 2 open, the listing also shows the directory's own, say 3: four entries,
    // result 3.
    return n - 1; // the directory stream's own descriptor
}

} // namespace tc::test
