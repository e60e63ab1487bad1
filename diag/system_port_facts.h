#pragma once
#include "diag/port_facts.h"

#include <functional>

namespace tc {

// The facts as this machine has them: stat() and the group database for the device and the
// user, /proc/*/fd and the lock files for the holders.
//
// The device list comes from the caller (the serial library lists devices, the core does not
// link it). procRoot and lockDir are seams for tests. Lock files are looked for under the path
// as opened and under the real path, named the way QSerialPort names them ("LCK..ttyUSB0",
// "LCK..pts_3", "LCK.._tmp_tcsim_ttyTC0" for a path outside /dev) and the way older serial
// programs do ("LCK.." + the file name); the first line of either is the holder's process id.
// A lock whose process has ended is stale and names nobody.
class SystemPortFacts : public PortFacts {
  public:
    using DeviceLister = std::function<QList<PresentDevice>()>;

    explicit SystemPortFacts(DeviceLister listDevices, QString procRoot = QStringLiteral("/proc"),
                             QString lockDir = QStringLiteral("/run/lock"));

    QList<PresentDevice> presentDevices() const override;
    std::optional<DeviceNode> node(const QString &path) const override;
    QString userName() const override;
    bool loginHasGroup(gid_t gid) const override;
    bool userListedInGroup(gid_t gid) const override;
    QList<DeviceHolder> holders(const QString &openedPath, const QString &realPath) const override;

  private:
    QString commandName(qint64 pid) const;
    QList<qint64> pidsWithOpenFile(const QString &realPath) const;
    QList<qint64> pidsFromLockFiles(const QString &openedPath, const QString &realPath) const;

    DeviceLister m_listDevices;
    QString m_procRoot;
    QString m_lockDir;
};

} // namespace tc
