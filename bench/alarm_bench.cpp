// The alarms' cost on the user-interface thread:
//   EvaluateOneReading   one station's stored reading through every source (the status word's
//                        nine alarms, communication lost, PV high, PV low and deviation, all
//                        on) into the book; Steady changes nothing, Toggling flips every lamp
//                        and error bit at each reading (nine transitions a reading);
//   WindowWith300Alarms  300 alarms active on 32 stations whose lamps AL1, AL2 and AL3 all
//                        toggle at each step (96 transitions), then the window's list taken
//                        again and drawn (offscreen, or on the X server of DISPLAY with
//                        QT_QPA_PLATFORM=xcb). "max_ms" is the longest step: the aim is that the
//                        window's thread never stalls over 16 ms.
#include "alarm/alarm_book.h"
#include "alarm/alarm_evaluator.h"
#include "alarm/alarm_list_model.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_window.h"
#include "widgets_bench_main.h"

#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>

namespace {

tc::AlarmSettings EverySourceOn(int stations) {
    tc::AlarmSettings s;
    for (int n = 1; n <= stations; ++n) {
        tc::StationAlarmSettings st;
        st.station = static_cast<uint8_t>(n);
        st.pvHigh = {true, 100.0, 1.0, 0};
        st.pvLow = {true, 20.0, 1.0, 0};
        st.deviation = {true, 5.0, 1.0, 0};
        s.stations.push_back(st);
    }
    return s;
}

void EvaluateOneReading(benchmark::State &state, bool toggling) {
    tc::AlarmEvaluator evaluator;
    evaluator.setSettings(EverySourceOn(1));
    tc::AlarmBook book;
    int64_t transitions = 0;
    QObject::connect(&book, &tc::AlarmBook::transition, [&] { ++transitions; });
    tc::AlarmReading r;
    r.station = 1;
    r.polled = true;
    r.statusKnown = true;
    r.valuesKnown = true;
    r.decimalPoint = 1;
    r.sv = 50.0;
    int64_t now = 1'800'000'000'000;
    bool lit = false;
    for (auto _ : state) {
        now += 500;
        if (toggling)
            lit = !lit;
        r.lastReplyMs = now;
        r.status = lit ? 0x383F : 0x0000;
        r.pv = lit ? 120.0 : 50.0;
        book.take(evaluator.evaluate(r, now), now);
        benchmark::DoNotOptimize(book.unackedCount());
    }
    state.counters["transitions_per_reading"] =
        static_cast<double>(transitions) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(EvaluateOneReading, Steady, false);
BENCHMARK_CAPTURE(EvaluateOneReading, Toggling, true);

tc::AlarmConditions Conditions(uint8_t station, bool lamps) {
    tc::AlarmConditions c;
    c.station = station;
    c.value = QStringLiteral("PV 123.4 SV 120.0 状态字 0x3804");
    for (tc::AlarmSource s : {tc::AlarmSource::AL1, tc::AlarmSource::AL2, tc::AlarmSource::AL3})
        c.active[static_cast<int>(s)] = lamps;
    // The other sources that stay active, so that with the lamps lit 300 alarms are there.
    for (tc::AlarmSource s : {tc::AlarmSource::UUUL, tc::AlarmSource::CJCE, tc::AlarmSource::INIE,
                              tc::AlarmSource::nnnl, tc::AlarmSource::AdcF, tc::AlarmSource::RAMF})
        c.active[static_cast<int>(s)] = true;
    c.active[static_cast<int>(tc::AlarmSource::PvHigh)] = station <= 12;
    return c;
}

void WindowWith300Alarms(benchmark::State &state) {
    tc::AlarmMonitor monitor;
    int64_t now = 1'800'000'000'000;
    monitor.setClock([&] { return now; });
    for (uint8_t s = 1; s <= 32; ++s)
        monitor.book().take(Conditions(s, true), now);
    tc::AlarmWindow window(monitor);
    window.resize(900, 700);
    window.show();
    window.refresh();
    QApplication::processEvents();
    bool lamps = true;
    double maxMs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        lamps = !lamps;
        now += 1000;
        for (uint8_t s = 1; s <= 32; ++s)
            monitor.book().take(Conditions(s, lamps), now);
        window.refresh();
        window.listModel()->setFlashPhase(lamps);
        window.listView()->viewport()->repaint();
        maxMs = std::max(maxMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    state.counters["alarms"] = static_cast<double>(monitor.book().alarms().size());
    state.counters["rows"] = window.listModel()->rowCount();
    state.counters["max_ms"] = maxMs;
}
BENCHMARK(WindowWith300Alarms)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    UseOffscreenUnlessChosen();
    return RunWithApplication(argc, argv);
}
