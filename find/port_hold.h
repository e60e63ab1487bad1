#pragma once
#include <QString>
#include <optional>

namespace tc {

// Whether another program holds the device at path, checked without opening it as a serial
// port (which would take it over: Qt's lock file, exclusive mode and the line settings):
// another process that has it open or holds its lock file (named with its process id, as the
// system says), or an advisory lock (flock) on it, which the system does not name. The reason
// in the operator's words; none when it is free (or cannot be looked at: the open says why).
std::optional<QString> PortHeldByOther(const QString &path);

} // namespace tc
