#pragma once
#include <QList>
#include <QString>

namespace tc {

// One serial device of this machine, for the port list.
struct SerialDeviceEntry {
    QString path;      // "/dev/ttyUSB0"
    QString byIdAlias; // "/dev/serial/by-id/usb-...-if00-port0", empty when the device has none
};

// The serial devices the system reports, by full path in natural order (ttyS2 before ttyS10),
// each with its /dev/serial/by-id name where udev made one. Pseudo-terminals are not listed.
QList<SerialDeviceEntry> ListSerialDevices();

} // namespace tc
