#pragma once
#include "controller/register_image.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace record_test {

// Local time for these tests: Central European, +01:00 in winter and +02:00 in summer, given
// as a POSIX rule so that no zone database is needed.
inline void UseCentralEuropeanTime() {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
}

// 2026-12-15 23:59:59.500 +01:00 and 2026-12-16 00:00:00.200 +01:00.
inline constexpr int64_t kBeforeMidnightMs = 1797375599500;
inline constexpr int64_t kAfterMidnightMs = 1797375600200;

inline QByteArray ReadAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline TRegisterImage Image(int16_t pv, int16_t sv, int16_t outl, uint16_t status,
                            uint8_t decimalPoint, int16_t group = 0, int16_t segment = 0) {
    TRegisterImage image{};
    image.PV = pv;
    image.SV = sv;
    image.OUTL = outl;
    image.StatusWord = status;
    image.DecimalPoint = decimalPoint;
    image.RunGroup = group;
    image.RunSegment = segment;
    return image;
}

} // namespace record_test
