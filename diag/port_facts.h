#pragma once
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace tc {

// A serial device this machine has now, as the port list offers it.
struct PresentDevice {
    QString path;      // "/dev/ttyUSB0"
    QString byIdAlias; // "/dev/serial/by-id/usb-...-if00-port0", empty when udev made none
};

// The device node as stat() sees it.
struct DeviceNode {
    QString realPath; // symlinks resolved: "/dev/pts/3" for "/tmp/tcsim/ttyTC0"
    gid_t gid = 0;
    QString groupName; // "dialout"; the number as text when the group has no name
    mode_t mode = 0;   // permission bits only, 0660 for a usual serial device
};

// Another process that has the device open or holds its lock file.
struct DeviceHolder {
    qint64 pid = 0;
    QString name; // its command name, "ModemManager"
};

// Everything the reason for a failed open reads from the system, behind one seam so that a
// test can set each fact. The real one is SystemPortFacts.
class PortFacts {
  public:
    virtual ~PortFacts() = default;

    virtual QList<PresentDevice> presentDevices() const = 0;
    // Empty when the path cannot be stat()ed.
    virtual std::optional<DeviceNode> node(const QString &path) const = 0;
    virtual QString userName() const = 0;
    // The group is one this login carries (its effective group or one of getgroups()).
    virtual bool loginHasGroup(gid_t gid) const = 0;
    // The group database lists the user in the group (getgrouplist), whether or not this login
    // has picked it up yet: membership takes effect only at the next login.
    virtual bool userListedInGroup(gid_t gid) const = 0;
    // Processes other than this one holding the device, by the path it was opened under and by
    // its real path, in order of process id.
    virtual QList<DeviceHolder> holders(const QString &openedPath,
                                        const QString &realPath) const = 0;
};

} // namespace tc
