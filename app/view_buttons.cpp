#include "app/view_buttons.h"

#include "app/alarm_view.h"
#include "app/find_view.h"
#include "app/load_view.h"
#include "app/overview_view.h"
#include "app/panel_look.h"
#include "app/panel_services.h"
#include "app/params_view.h"
#include "app/program_view.h"
#include "app/publish_view.h"
#include "app/record_view.h"
#include "app/silence_mark.h"
#include "app/tform1.h"
#include "app/users_view.h"
#include "core/panel_core.h"
#include "monitor/monitor_button.h"
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "trend/station_trends.h"
#include "trend/trend_history.h"
#include "trend/trend_window.h"

#include <QAction>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>

namespace {

// The window is built at the first press over the panel's history; it starts with today's
// events from the event file, then takes each new one as it is logged.
void OpenTrend(TForm1 &form) {
    auto *window = form.findChild<tc::TrendWindow *>(QStringLiteral("TrendWindow"));
    if (!window) {
        window = new tc::TrendWindow(form.Services->trendHistory(),
                                     PanelFont(Face::MsSansSerif, 11), &form);
        window->setRecordFileReader(&tc::ReadRecordSamples);
        if (auto *recorder = form.Services->recorder())
            window->setRecordFolder(recorder->folder());
        // The overview's stations, made with its poller at the panel's start.
        if (auto *trends = form.findChild<tc::StationTrends *>(QStringLiteral("StationTrends")))
            window->setStationTrends(trends, [&form] { return form.Core->line().station(); });
        if (auto *log = form.Services->eventLog()) {
            // Today's file up to its size now, read in pages off the window thread; the lines
            // logged from now on come one by one.
            const QString path = tc::EventFilePath(log->folder(), QDate::currentDate());
            window->setEventFile(path, QFileInfo(path).size());
            QObject::connect(
                log, &tc::EventLog::eventLogged, window,
                [window](const tc::LoggedEvent &e) { window->addEventLine(e.wallMs, e.text); });
            QObject::connect(window, &tc::TrendWindow::refused, log, [log](const QString &text) {
                log->append(tc::EventKind::Refused, QDateTime::currentMSecsSinceEpoch(),
                            QStringLiteral("趋势：") + text);
            });
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

bool ServiceOff(QPushButton *button, const void *service) {
    if (!service)
        ShowServiceOff(button);
    return !service;
}

void AttachTrend(TForm1 &form, QPushButton *button) {
    if (ServiceOff(button, form.Services->trendHistory()))
        return;
    QObject::connect(button, &QPushButton::clicked, &form, [&form] { OpenTrend(form); });
}

void AttachMonitorView(TForm1 &form, QPushButton *button) {
    if (ServiceOff(button, form.Services->lineDiagnostics()))
        return;
    tc::AttachMonitor(&form, form.Core, form.Services->lineDiagnostics(), button);
}

constexpr ViewButton kViewButtons[] = {
    {"RecordButton",  "记录",       Qt::Key_F6, 416, &AttachRecordView },
    {"TrendButton",   "趋势",       Qt::Key_F5, 384, &AttachTrend      },
    {"MonitorButton", "通讯监视", Qt::Key_F7, 448, &AttachMonitorView},
};

// The further windows, in the order of the tools menu.
const MenuView kMenuViews[] = {
    {"ParamsAction",   "参数", Qt::Key_F8,  &AttachParams  },
    {"ProgramAction",  "程序", Qt::Key_F9,  &AttachProgram },
    {"FindAction",     "查找", Qt::Key_F10, &AttachFind    },
    {"PublishAction",  "发布", Qt::Key_F11, &AttachPublish },
    {"OverviewAction", "总览", 0,           &AttachOverview},
 // After the overview: the loads take the readings of its poller.
    {"LoadAction",     "炉次", 0,           &AttachLoads   },
    {"AlarmAction",    "报警", 0,           &AttachAlarms  },
    {"UsersAction",    "用户", 0,           &AttachUsers   }, // last: it gates those above
    {nullptr,          nullptr,  0,           nullptr        }, // end of the table
};

QPushButton *AddButton(TForm1 &form, const char *name, const char *caption, int y) {
    auto *button = new QPushButton(QString::fromUtf8(caption), form.Panel2);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(kViewButtonX, y, kViewButtonWidth, kViewButtonHeight);
    ApplyLook(button, Look::Control);
    // The view buttons stay out of the tab chain of the main panel's controls.
    button->setFocusPolicy(Qt::ClickFocus);
    return button;
}

void InstallToolsMenu(TForm1 &form) {
    if (!kMenuViews[0].name)
        return;
    QPushButton *button = AddButton(form, "ToolsButton", "工具", kToolsButtonY);
    button->setShortcut(QKeySequence(Qt::Key_F12));
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("ToolsMenu"));
    menu->setFont(button->font());
    for (const MenuView *v = kMenuViews; v->name; ++v) {
        QAction *action = menu->addAction(QString::fromUtf8(v->caption));
        action->setObjectName(QString::fromLatin1(v->name));
        action->setShortcut(QKeySequence(v->key));
        // The shortcut works from anywhere in the panel, the menu closed.
        action->setShortcutContext(Qt::WindowShortcut);
        form.addAction(action);
        v->attach(form, action);
    }
    button->setMenu(menu);
}

} // namespace

void InstallViewButtons(TForm1 &form) {
    for (const ViewButton &v : kViewButtons) {
        QPushButton *button = AddButton(form, v.name, v.caption, v.y);
        button->setShortcut(QKeySequence(v.key));
        v.attach(form, button);
    }
    InstallToolsMenu(form);
    new SilenceMark(form);
}
