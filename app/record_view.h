#pragma once
#include "record/record_window.h"

#include <QObject>
#include <QPointer>

class QPushButton;
class TForm1;

namespace tc {
class EventLog;
class EventWatcher;
class Recorder;
} // namespace tc

// The record and the event log of the running panel, children of the window: they listen to
// its core from the start, in the folder and on/off state kept in the settings. The "记录"
// button opens the record settings and names a stop: "记录(停止)", the reason in its tooltip.
// Other views find the event log as form.findChild<tc::EventLog *>().
class RecordView : public QObject {
    Q_OBJECT
  public:
    RecordView(TForm1 &form, QPushButton *button);

    tc::Recorder &recorder() { return *m_recorder; }
    tc::EventLog &eventLog() { return *m_log; }
    // Opens (or raises) the record settings window.
    void open();
    tc::RecordWindow *window() const { return m_window; }

  private:
    void showState();

    TForm1 &m_form;
    QPushButton *m_button;
    tc::Recorder *m_recorder;
    tc::EventLog *m_log;
    tc::EventWatcher *m_watcher;
    QPointer<tc::RecordWindow> m_window;
};

void AttachRecordView(TForm1 &form, QPushButton *button);
