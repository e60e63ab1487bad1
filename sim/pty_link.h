#pragma once
#include <cstdint>
#include <string>

namespace sim {

// A pseudo-terminal pair for the simulator: it serves the master side; a panel opens the slave
// side (/dev/pts/N) by a stable path that links to it.
//
// The simulator keeps a descriptor of the slave open itself. Without it, the master reads
// EIO and polls HUP as soon as the panel closes the port, and the pty loses its raw settings;
// with it, the panel can close and reopen the port as often as it likes.
class PtyLink {
  public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;

    // Creates the pair: master non-blocking and close-on-exec, slave raw (no echo, no line
    // editing), 9600 baud, 8 data bits, 2 stop bits.
    bool open(std::string *error = nullptr);

    // Makes `path` a symbolic link to the slave, creating missing parent directories and
    // replacing an existing symbolic link (a stale one left by an earlier run). Anything else
    // at `path` is left alone and reported.
    bool linkAt(const std::string &path, std::string *error = nullptr);

    // Removes the link, if it still points to this pair, and closes both sides.
    void close();

    bool isOpen() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }
    const std::string &slavePath() const { return m_slavePath; }
    const std::string &linkPath() const { return m_linkPath; }

    // The baud rate last set on the slave side (by the panel, or ours), 0 if unknown.
    uint32_t slaveBaud() const;
    // Whether the slave side is set to two stop bits (parity does not stick on a pty).
    bool slaveTwoStopBits() const;

  private:
    void removeLink();

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_linkPath;
};

} // namespace sim
