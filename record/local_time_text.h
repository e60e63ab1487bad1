#pragma once
#include <QByteArray>
#include <QDate>
#include <cstdint>
#include <optional>

namespace tc {

// ISO 8601 local time with milliseconds and the offset from UTC, the offset always written
// out (never "Z"): "2026-12-15T10:02:03.123+01:00", "2026-07-01T00:00:00.000+00:00".
QByteArray LocalTimeText(int64_t wallMs);

// The instant such a text names, offset included; none for any other text.
std::optional<int64_t> ParseLocalTimeText(const QByteArray &text);

// The local calendar day of an instant.
QDate LocalDay(int64_t wallMs);

} // namespace tc
