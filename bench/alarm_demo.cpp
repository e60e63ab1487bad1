// The panel with alarms of several stations and the alarm window open, for the pictures of
// docs/alarms.md: alarm_demo FOLDER writes FOLDER/alarm-window.png (the window) and
// FOLDER/alarm-banner.png (the lower left of the panel with its banner), then ends. Its data
// and settings live in a folder of their own for the run.
#include "alarm/alarm_list_model.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_window.h"
#include "app/panel_look.h"
#include "app/tform1.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace {

tc::AlarmConditions Lit(uint8_t station, tc::AlarmSource source, bool active, const char *value) {
    tc::AlarmConditions c;
    c.station = station;
    c.active[static_cast<int>(source)] = active;
    c.value = QString::fromUtf8(value);
    return c;
}

void Fill(tc::AlarmBook &book, int64_t now) {
    using S = tc::AlarmSource;
    const int64_t m = 60'000;
    book.take(Lit(2, S::AL1, true, "PV 312 SV 300 状态字 0x0800"), now - 42 * m);
    book.acknowledge({2, S::AL1}, QStringLiteral("操作员 zhang"), now - 40 * m);
    book.take(Lit(4, S::CommLost, true, "PV 234.5 SV 123.4"), now - 25 * m);
    book.take(Lit(5, S::Deviation, true, "PV 188.0 SV 200.0"), now - 18 * m);
    book.take(Lit(1, S::AL2, true, "PV 25.3 SV 30.0 状态字 0x1000"), now - 12 * m);
    book.take(Lit(1, S::AL2, false, "PV 26.0 SV 30.0 状态字 0x0000"), now - 9 * m);
    book.take(Lit(6, S::PvHigh, true, "PV 251.2 SV 240.0"), now - 6 * m);
    book.shelve({6, S::PvHigh}, 60 * m, QStringLiteral("工艺试验"), QStringLiteral("操作员 zhang"),
                now - 5 * m);
    book.take(Lit(3, S::UUUL, true, "状态字 0x0004"), now - 2 * m);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.path());
    QApplication app(argc, argv);
    InstallFontSubstitutes();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    TForm1 form;
    form.move(0, 0);
    form.show();
    auto *monitor = form.findChild<tc::AlarmMonitor *>(QStringLiteral("AlarmMonitor"));
    if (!monitor)
        return 1;
    Fill(monitor->book(), QDateTime::currentMSecsSinceEpoch());
    form.findChild<QAction *>(QStringLiteral("AlarmAction"))->trigger();
    auto *window = form.findChild<tc::AlarmWindow *>(QStringLiteral("AlarmWindow"));
    window->resize(860, 360);
    window->move(120, 260);
    QTimer::singleShot(600, &app, [&] {
        // In the lit phase of the flashing, as the operator sees it half of the time.
        window->listModel()->setFlashPhase(true);
        window->grab().save(QDir(out).filePath(QStringLiteral("alarm-window.png")));
        form.grab(QRect(0, 470, 660, 275))
            .save(QDir(out).filePath(QStringLiteral("alarm-banner.png")));
        app.quit();
    });
    return app.exec();
}
