#pragma once
#include "diag/traffic_entry.h"

#include <QMetaObject>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;

namespace tc {

class LineDiagnostics;
class PanelCore;
class TrafficDelegate;
class TrafficModel;
class TrafficView;

// The traffic monitor "通讯监视": every frame sent and every chunk received with its time,
// bytes, gap and decoded line; the line's counters and response times; the hint of a
// failing pattern. Its lines are taken from the core only while it is shown: closed, it is
// disconnected and costs nothing, and the lines of that time are not kept (the counters,
// which run all the time, still count them).
// What it draws is batched: the lines that came and the counters that moved are shown
// together at most every kRefreshMs, the lines as one insertion into the table, the counters
// as plain labels of a fixed size, so that no line and no count lays out the window again.
class MonitorWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 500;

    MonitorWindow(PanelCore *core, LineDiagnostics *diagnostics, QWidget *parent);

    TrafficModel *model() const { return m_model; }
    // Lines that came since the last refresh, not in the model yet.
    int pendingLines() const { return static_cast<int>(m_pending.size()); }
    // Shows the pending lines and the counters now.
    void refresh();
    bool listening() const { return !m_connections.empty(); }
    // Writes the rows shown, with the lines that came until now, to a text file; false when
    // it cannot be written.
    bool saveText(const QString &path);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void listen();
    void stopListening();
    void addLine(const TrafficEntry &entry);
    void refreshSoon();
    QWidget *makeCounters();
    void showCounters();
    void showHint(const QString &text);
    void askAndSave();

    PanelCore *m_core;
    LineDiagnostics *m_diagnostics;
    TrafficModel *m_model;
    TrafficView *m_view;
    QPushButton *m_pause;
    QCheckBox *m_errorsOnly;
    TrafficDelegate *m_delegate;
    QWidget *m_counters;
    std::vector<QLabel *> m_counterValues; // one per CounterRows() row, in its order
    std::vector<bool> m_counterTips;       // the value's tooltip repeats it
    std::vector<TrafficEntry> m_pending;
    QLabel *m_hint;
    QLabel *m_summary;
    QStatusBar *m_status;
    QTimer *m_refresh;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace tc
