#pragma once
#include <QObject>

namespace tc {
class EventLog;
class EventWatcher;
class LineDiagnostics;
class PanelCore;
class Publisher;
class Recorder;
class StationRecorders;
class TrendHistory;
} // namespace tc

// Which of the services the panel runs beside its window. One switched off is never made:
// nothing of it listens to the line, writes a file or opens a connection, and the button or
// menu entry of its window is greyed out with the reason in its tooltip.
struct ServiceSwitches {
    bool record = true;  // the record and the event log ("记录")
    bool trend = true;   // the 24-hour history behind "趋势"
    bool monitor = true; // the line's counters behind "通讯监视"
    bool publish = true; // the publisher behind "发布" (idle until its own settings turn it on)

    // The settings of the application "tcpanel", "services/record", "services/trend",
    // "services/monitor" and "services/publish": each on unless set to false there.
    static ServiceSwitches Load();
};

// The listeners of the core that run for the panel's whole life, made with the window and
// handed to it: the record, the records of the overview's stations, the event log and its
// watcher, the trend's history, the line's counters and the publisher. Each is a child of this
// object, under its own objectName, and is null when its switch is off. The views
// (view_buttons.cpp, the tools menu) open their windows over these; none of them makes or looks for
// a service itself.
class PanelServices : public QObject {
    Q_OBJECT
  public:
    PanelServices(tc::PanelCore &core, const ServiceSwitches &on, QObject *parent);

    const ServiceSwitches &switches() const { return m_on; }
    tc::Recorder *recorder() const { return m_recorder; }
    // The overview's stations' records, in the record's folder, on and off with it.
    tc::StationRecorders *stationRecorders() const { return m_stationRecorders; }
    tc::EventLog *eventLog() const { return m_log; }
    tc::TrendHistory *trendHistory() const { return m_history; }
    tc::LineDiagnostics *lineDiagnostics() const { return m_diagnostics; }
    tc::Publisher *publisher() const { return m_publisher; }

  private:
    ServiceSwitches m_on;
    tc::Recorder *m_recorder = nullptr;
    tc::StationRecorders *m_stationRecorders = nullptr;
    tc::EventLog *m_log = nullptr;
    tc::EventWatcher *m_watcher = nullptr;
    tc::TrendHistory *m_history = nullptr;
    tc::LineDiagnostics *m_diagnostics = nullptr;
    tc::Publisher *m_publisher = nullptr;
};

class QAction;
class QPushButton;

// A view whose service was switched off at the start: greyed out, "启动时已关闭" as its tooltip.
void ShowServiceOff(QPushButton *button);
void ShowServiceOff(QAction *action);
