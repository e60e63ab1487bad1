/*
 * Turns one station's reading into an active, clear or unknown condition for each source. Status
 * bits are taken directly, while lost communication and the three limits also depend on what
 * m_stations remembers from earlier calls. evaluate hands Limit a signed distance past the limit,
 * so one routine serves high, low and deviation alike.
 */
#include "alarm/alarm_evaluator.h"

#include <cmath>

namespace tc {

QString AlarmValueText(const AlarmReading &r) {
    QString out;
    if (r.valuesKnown) {
        const int decimals = r.decimalPoint == 1 ? 1 : 0;
        out = QStringLiteral("PV %1 SV %2")
                  .arg(QString::number(r.pv, 'f', decimals), QString::number(r.sv, 'f', decimals));
    }
    if (r.statusKnown) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QStringLiteral("状态字 0x%1").arg(r.status, 4, 16, QLatin1Char('0'));
    }
    return out;
}

// beyond: how far the value is past the limit (> 0 past it, < -deadband back inside).
std::optional<bool> AlarmEvaluator::Limit(const LimitSetting &setting, LimitState &state,
                                          double beyond, bool known, int64_t nowMs) {
    if (!setting.on) {
        state = {};
        return false;
    }
    // The memory is left alone, so a delay already running goes on through a gap in the values.
    if (!known)
        return std::nullopt;
    if (state.holds) {
        // Hysteresis: with a high limit of 100 and a deadband of 2, a held alarm is still active
        // at 98.0 and clears at 97.9.
        if (beyond < -setting.deadband) {
            state = {};
            return false;
        }
        return true;
    }
    if (beyond <= 0) {
        state.pendingSinceMs = -1;
        return false;
    }
    if (state.pendingSinceMs < 0)
        state.pendingSinceMs = nowMs;
    // With a delay of 5 s and the limit first passed at 0 ms, 4999 is still clear and 5000 holds.
    // A delay of 0 holds on the first reading.
    if (nowMs - state.pendingSinceMs >= int64_t{setting.onDelayS} * 1000) {
        state.holds = true;
        state.pendingSinceMs = -1;
    }
    return state.holds;
}

AlarmConditions AlarmEvaluator::evaluate(const AlarmReading &r, int64_t nowMs) {
    AlarmConditions c;
    c.station = r.station;
    c.value = AlarmValueText(r);
    StationState &st = m_stations[r.station];

    for (const AlarmSourceInfo &i : kAlarmSources)
        if (i.mask && r.statusKnown)
            c.active[static_cast<int>(i.source)] = (r.status & i.mask) != 0;

    if (!r.polled) {
        st.polledSinceMs = -1;
        c.active[static_cast<int>(AlarmSource::CommLost)] = false;
    } else {
        if (st.polledSinceMs < 0)
            st.polledSinceMs = nowMs;
        // The later of the two keeps an old reply from raising the alarm as polling begins: last
        // reply at 20 s, polling from 100 s and commLostS 30 give a loss at 130 s, not at 50 s.
        const int64_t since = std::max(st.polledSinceMs, r.lastReplyMs);
        c.active[static_cast<int>(AlarmSource::CommLost)] =
            nowMs - since >= int64_t{m_settings.commLostS} * 1000;
    }

    const StationAlarmSettings limits = m_settings.station(r.station);
    const bool known = r.valuesKnown;
    c.active[static_cast<int>(AlarmSource::PvHigh)] =
        Limit(limits.pvHigh, st.limits[0], r.pv - limits.pvHigh.value, known, nowMs);
    c.active[static_cast<int>(AlarmSource::PvLow)] =
        Limit(limits.pvLow, st.limits[1], limits.pvLow.value - r.pv, known, nowMs);
    c.active[static_cast<int>(AlarmSource::Deviation)] =
        Limit(limits.deviation, st.limits[2], std::fabs(r.pv - r.sv) - limits.deviation.value,
              known, nowMs);
    return c;
}

} // namespace tc
