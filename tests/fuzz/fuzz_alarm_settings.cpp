// The alarm files: the first byte picks the parser (even: the alarm settings a user may get
// from someone else or edit by hand; odd: the file that keeps the alarms across a restart),
// the rest is the file.
// Settings that are accepted write out in a form that reads back to the same bytes; settings
// that are refused name why and leave the object they were read into as it was. A kept-alarms
// file never gives an alarm of an unknown station, or one that is Normal.
#include "alarm/alarm_settings.h"
#include "alarm/alarm_store.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

void Settings(const QByteArray &file) {
    tc::AlarmSettings s;
    s.commLostS = 42;
    s.stations.push_back({
        7, {true, 100, 2, 5},
         {},
         {}
    });
    const tc::AlarmSettings before = s;
    QString error;
    if (!tc::ParseAlarmSettings(file, s, &error)) {
        Check(!error.isEmpty());
        Check(s == before);
        return;
    }
    const QByteArray written = tc::AlarmSettingsJson(s);
    tc::AlarmSettings again;
    Check(tc::ParseAlarmSettings(written, again, &error));
    Check(again == s);
    Check(tc::AlarmSettingsJson(again) == written);
}

void Kept(const QByteArray &file) {
    const tc::KeptAlarms kept = tc::ParseKeptAlarms(file);
    for (const tc::Alarm &a : kept.alarms) {
        Check(a.key.station >= 1 && a.key.station <= 247);
        Check(a.status.state != tc::AlarmState::Normal);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray file(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0)
        Settings(file);
    else
        Kept(file);
    return 0;
}
