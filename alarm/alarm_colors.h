#pragma once
#include "alarm/alarm_source.h"

#include <QColor>

namespace tc {

// The colour of an abnormal alarm by its priority: 高 red, 中 orange, 低 yellow; the text on it
// black, white on red.
inline QColor AlarmPriorityColor(AlarmPriority p) {
    switch (p) {
    case AlarmPriority::High:
        return QColor(0xd0, 0x10, 0x10);
    case AlarmPriority::Medium:
        return QColor(0xff, 0x90, 0x00);
    case AlarmPriority::Low:
        return QColor(0xf0, 0xd8, 0x20);
    }
    return QColor(Qt::gray);
}
inline QColor AlarmPriorityTextColor(AlarmPriority p) {
    return p == AlarmPriority::High ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace tc
