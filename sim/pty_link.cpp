/*
 * Creates a pseudo-terminal, publishes its slave side under a chosen symbolic link and reads back
 * the line settings a client has made there. A successful open() must come before linkAt(), and
 * close() takes the link down along with both descriptors. The slave path ties these together: it
 * is the target of the link and the proof that a link still belongs to this object.
 */
#include "sim/pty_link.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// Reads errno, so it has to run before any cleanup call that could change it. The constant false
// lets callers return it directly.
bool Fail(std::string *error, const std::string &what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

bool MakeDirectories(const std::string &dir) {
    if (dir.empty())
        return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Parents are made first: for a/b/c, a and then a/b. The test for slash > 0 ends the recursion
    // below the root.
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may create the directory after the stat
    // above.
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

// speed_t values are codes that need not equal the rate, hence the table. slaveBaud() reports a
// speed outside it as 0.
constexpr struct {
    speed_t speed;
    uint32_t baud;
} kSpeeds[] = {
    {B1200,   1200  },
    {B2400,   2400  },
    {B4800,   4800  },
    {B9600,   9600  },
    {B19200,  19200 },
    {B38400,  38400 },
    {B57600,  57600 },
    {B115200, 115200}
};

} // namespace

PtyLink::~PtyLink() { close(); }

bool PtyLink::open(std::string *error) {
    // Reopening starts clean: an earlier terminal and its link go first.
    close();
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0)
        return Fail(error, "posix_openpt");
    char name[PATH_MAX];
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        Fail(error, "pty setup");
        close();
        return false;
    }
    m_slavePath = name;
    // The slave stays open here too, so on Linux the master does not get a hangup when a client
    // closes its end, and the settings remain readable.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        Fail(error, "open " + m_slavePath);
        close();
        return false;
    }
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    // CSTOPB makes 8_N_2 the starting format, so slaveTwoStopBits() is true until a client changes
    // it.
    tio.c_cflag |= CLOCAL | CREAD | CSTOPB;
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool PtyLink::linkAt(const std::string &path, std::string *error) {
    if (!isOpen()) {
        if (error)
            *error = "no pseudo-terminal open";
        return false;
    }
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && !MakeDirectories(path.substr(0, slash)))
        return Fail(error, "create directory for " + path);
    struct stat st {};
    // lstat looks at the link itself, so a dangling link may be replaced while a regular file or
    // directory is refused.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return Fail(error, path + " exists and is not a symbolic link");
    }
    // Link under a temporary name and rename it over the old one, so the path never dangles
    // half-made.
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(m_slavePath.c_str(), temporary.c_str()) != 0)
        return Fail(error, "symlink " + temporary);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Fail(error, "rename to " + path);
    }
    // The former link is removed only once the new one stands, so a failure above leaves it in
    // place.
    if (m_linkPath != path)
        removeLink();
    m_linkPath = path;
    return true;
}

void PtyLink::removeLink() {
    if (m_linkPath.empty())
        return;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
    // Another process may have pointed the link at its own terminal since; then it is left alone.
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == m_slavePath)
        ::unlink(m_linkPath.c_str());
    m_linkPath.clear();
}

void PtyLink::close() {
    // Must precede clearing m_slavePath, which removeLink() compares with the link's target.
    removeLink();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_slavePath.clear();
}

uint32_t PtyLink::slaveBaud() const {
    termios tio{};
    if (m_slave < 0 || ::tcgetattr(m_slave, &tio) != 0)
        return 0;
    const speed_t speed = ::cfgetospeed(&tio);
    for (const auto &s : kSpeeds)
        if (s.speed == speed)
            return s.baud;
    return 0;
}

bool PtyLink::slaveTwoStopBits() const {
    termios tio{};
    return m_slave >= 0 && ::tcgetattr(m_slave, &tio) == 0 && (tio.c_cflag & CSTOPB) != 0;
}

} // namespace sim
