#pragma once
#include <QByteArray>
#include <QString>

#include <termios.h>

namespace tc::test {

// A pseudo-terminal pair for line tests: the program under test opens slavePath() (or a
// symlink made with linkAt) like a serial device, and the test plays the far end through
// the master. The slave is put in raw mode and kept open by the pair as well, so the master
// stays usable while the device under test is closed or reopened.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    int slaveFd() const { return m_slave; }

    // Makes linkPath a symlink to the slave, replacing whatever was there.
    bool linkAt(const QString &linkPath);

    // Writes all bytes to the master; false on error.
    bool write(const QByteArray &bytes);

    // Reads from the master until count bytes have come or timeoutMs passed without reaching
    // that; returns what came.
    QByteArray read(int count, int timeoutMs);

    // Reads whatever comes until quietMs pass without a byte.
    QByteArray readUntilQuiet(int quietMs);

    // The slave's line settings as the driver holds them.
    termios slaveSettings() const;

    // Closing the master makes the device vanish under whoever has the slave open.
    void closeMaster();
    void closeSlave();

  private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// Number of file descriptors this process has open.
int OpenFdCount();

} // namespace tc::test
