#pragma once
// A load of a given number of rows at one reading every 1.5 s (57,600 rows: 24 hours), written
// as the panel writes it: a three-segment program (ramp, soak, cool) with noise on PV, an
// alarm, a write with its read-back and a program command among the rows.
#include "load/load_file.h"

#include <cmath>
#include <cstdint>

namespace bench {

inline tc::LoadHeader DayLoadHeader(const QString &number, int64_t startMs) {
    tc::LoadHeader h;
    h.fields.number = number;
    h.fields.part = "轴套 40Cr";
    h.fields.quantity = "120";
    h.fields.order = "A-17 / 东方机械";
    h.fields.operatorName = "王工";
    h.fields.programGroup = "2";
    h.fields.tolerance = 5.0;
    h.fields.note = "回火";
    h.fields.endWithProgram = true;
    h.station = 3;
    h.stationName = "3 号炉";
    h.unit = "°C";
    h.decimalPoint = 1;
    h.panelVersion = "1.0.0";
    h.startMs = startMs;
    h.program = {
        {550, 480, 100},
        {550, 600, 60 },
        {200, 360, 0  },
        {0,   0,   0  },
        {0,   0,   0  },
        {0,   0,   0  },
        {0,   0,   0  },
        {0,   0,   0  }
    };
    return h;
}

// SV: a ramp from 25 to 550 over the first third, held the second, down to 200 in the last.
inline int WriteDayLoad(const QString &path, const QString &number, int64_t startMs, int rows) {
    tc::LoadFileWriter w([] { return int64_t(0); });
    if (const int error = w.create(path, DayLoadHeader(number, startMs)))
        return error;
    const int third = rows / 3;
    double pv = 25;
    for (int i = 0; i < rows; ++i) {
        tc::RecordRow r;
        r.wallMs = startMs + int64_t(i) * 1500;
        const int segment = std::min(3, 1 + i / std::max(1, third));
        const double f = double(i % std::max(1, third)) / std::max(1, third);
        r.sv = segment == 1 ? 25 + 525 * f : segment == 2 ? 550 : 550 - 350 * f;
        pv += (r.sv - pv) * 0.02;
        r.pv = std::round((pv + 1.5 * std::sin(i / 37.0)) * 10) / 10;
        r.sv = std::round(r.sv * 10) / 10;
        r.out = segment == 3 ? 0 : std::round(std::min(100.0, std::max(0.0, (r.sv - pv) * 8 + 40)));
        r.runGroup = 1;
        r.runSegment = segment;
        r.decimalPoint = 1;
        r.lamps[5] = true;
        if (i == 10)
            w.addEvent(
                {r.wallMs, tc::EventKind::Program, "程序命令 RUN（寄存器 48，站 3，值 1）", 3});
        if (i == rows / 2) {
            w.addEvent({r.wallMs, tc::EventKind::Alarm, "站 3 AL1 亮", 3});
            w.addEvent({r.wallMs + 1, tc::EventKind::Write,
                        "写入 AL1（寄存器 4，站 3）：原值 560.0，发送 5700（570.0）", 3});
            w.addEvent({r.wallMs + 2, tc::EventKind::Write, "写入 AL1 已确认并回读为 570.0", 3});
        }
        if (i == rows / 2 + 40)
            w.addEvent({r.wallMs, tc::EventKind::Alarm, "站 3 AL1 灭", 3});
        if (const int error = w.addRow(r))
            return error;
    }
    return w.end(startMs + int64_t(rows) * 1500, tc::LoadResult::Completed, "程序结束");
}

} // namespace bench
