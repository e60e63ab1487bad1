#pragma once
#include <QString>

namespace tc {

// The port list offers COM1 ... COM10 first; the machine's devices follow them.
inline constexpr int kListedComPorts = 10;

// The device a port name from the port list means on this system:
//   "/dev/ttyUSB0", "/tmp/link"  -> the path as typed (anything beginning with "/")
//   "COM1" ... "COM10"           -> "/dev/ttyS0" ... "/dev/ttyS9" (COMn is /dev/ttyS(n-1))
//   "ttyUSB0", "serial/by-id/x"  -> "/dev/ttyUSB0", "/dev/serial/by-id/x"
//   "tcp://10.0.0.7:4001"        -> as typed (a network address: any name holding "://")
// "COM" is matched without regard to case, as the names are on the system they come from, and
// must be followed by a number from 1 up written without leading zeros. Any other name,
// "COM0", "COMx" and "COM04" included, is taken as a device name under /dev ("/dev/COM0"),
// which simply fails to open. An empty name names no device and gives an empty path.
QString DevicePathForPortName(const QString &name);

} // namespace tc
