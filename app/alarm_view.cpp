#include "app/alarm_view.h"

#include "alarm/alarm_banner.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_publisher.h"
#include "alarm/alarm_window.h"
#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/tform1.h"
#include "overview/station_poller.h"
#include "publish/publisher.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/recorder.h"

#include <QAction>
#include <QTimer>

namespace {

void OpenAlarms(TForm1 &form, tc::AlarmMonitor &monitor) {
    auto *window = form.findChild<tc::AlarmWindow *>(QStringLiteral("AlarmWindow"));
    if (!window) {
        window = new tc::AlarmWindow(monitor, &form);
        window->setFont(PanelFont(Face::MsSansSerif, 11));
    }
    window->refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void AttachAlarms(TForm1 &form, QAction *action) {
    auto *monitor = new tc::AlarmMonitor(&form);
    monitor->setObjectName(QStringLiteral("AlarmMonitor"));
    monitor->setEventLog(form.Services->eventLog());
    // Who acknowledges or shelves from the window: the user logged in, or the local account.
    if (tc::EventLog *log = form.Services->eventLog())
        monitor->setOperatorSource(
            [log] { return QStringLiteral("操作员 ") + log->actorOf(tc::LoggedEvent{}); });
    monitor->listenTo(*form.Core);
    if (auto *poller = form.findChild<tc::StationPoller *>(QStringLiteral("StationPoller")))
        monitor->listenTo(*poller);
    if (tc::Publisher *publisher = form.Services->publisher())
        new tc::AlarmPublisher(*monitor, *publisher, monitor);
    // The record's folder as it stands once the window is made (whoever made the window may
    // still set it): the alarms of the last run are read back from there.
    QTimer::singleShot(0, monitor, [&form, monitor] {
        const tc::Recorder *recorder = form.Services->recorder();
        monitor->setFolder(recorder ? recorder->folder() : tc::DefaultRecordFolder());
    });

    auto *banner = new tc::AlarmBanner(*monitor, form.Panel2);
    banner->setGeometry(kAlarmBannerX, kAlarmBannerY, kAlarmBannerWidth, kAlarmBannerHeight);
    banner->setFont(PanelFont(Face::MsSansSerif, 13, true));
    QObject::connect(banner, &tc::AlarmBanner::clicked, &form,
                     [&form, monitor] { OpenAlarms(form, *monitor); });
    QObject::connect(action, &QAction::triggered, &form,
                     [&form, monitor] { OpenAlarms(form, *monitor); });
}
