#pragma once
#include "load/load_manager.h"
#include "record/event_log.h"
#include "record/record_row.h"

#include <QTemporaryDir>
#include <cstdint>

// A row of a controller at decimal point 1 running segment `segment` (0: stopped, PRO dark).
inline tc::RecordRow LoadTestRow(int64_t wallMs, double pv, double sv, int segment, int group = 1) {
    tc::RecordRow row;
    row.wallMs = wallMs;
    row.pv = pv;
    row.sv = sv;
    row.out = 50.0;
    row.runGroup = segment == 0 ? 0 : group;
    row.runSegment = segment;
    row.decimalPoint = 1;
    row.lamps[5] = segment != 0; // PRO
    row.statusWord = segment != 0 ? 0x2000 : 0;
    return row;
}

// A manager over a folder of its own with a clock the test moves and an event log beside it.
struct LoadRig {
    QTemporaryDir dir;
    int64_t nowMs = 1'765'000'000'000; // 2025-12-06
    tc::EventLog log;
    tc::LoadManager manager;

    LoadRig() { setUp(manager); }
    void setUp(tc::LoadManager &m) {
        log.setFolder(dir.path() + "/log");
        log.setClock([this] { return nowMs; });
        m.setFolder(dir.path() + "/loads");
        m.setClock([this] { return nowMs; });
        m.setEventLog(&log);
        m.setPanelVersion("9.9.9");
        m.setStationName([](uint8_t s) { return QStringLiteral("炉 %1").arg(s); });
    }
    // One row of station now, then the clock moves on by stepMs.
    void row(uint8_t station, double pv, double sv, int segment, int64_t stepMs = 1500) {
        manager.addRow(station, LoadTestRow(nowMs, pv, sv, segment));
        nowMs += stepMs;
    }
};
