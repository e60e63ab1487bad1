#pragma once
#include "diag/port_facts.h"
#include "serial/serial_link.h"

#include <QString>

namespace tc {

// Why opening the device at path failed, in a few lines for the operator, from the failure the
// serial link reported (its condition and the system's error number) and the facts read now:
//   NotFound         the path and the serial devices this machine has (at most kListedDevices,
//                    USB adapters first, each with its /dev/serial/by-id name), or that it has
//                    none;
//   PermissionDenied the device's group and what to do: the usermod command when the user is
//                    not in the group, "log out and in again" when the group database lists the
//                    user but this login predates it, the device's mode when the group may not
//                    read and write it, and no usermod at all for the root group;
//   Busy             the processes holding it by name and id, with the usual fix when one of
//                    them is brltty or ModemManager;
//   anything else    the system's error text for sysErrno.
QString DescribeOpenFailure(const QString &path, OpenError error, int sysErrno,
                            const PortFacts &facts);

inline constexpr int kListedDevices = 4;

} // namespace tc
