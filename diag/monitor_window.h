#pragma once
#include <QMetaObject>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTableView;
class QTimer;

namespace tc {

class LineDiagnostics;
class PanelCore;
class TrafficModel;

// The traffic monitor "通讯监视": every frame sent and every chunk received with its time,
// bytes, gap and decoded line; the line's counters and response times; the hint of a
// failing pattern. Its lines are taken from the core only while it is shown: closed, it is
// disconnected and costs nothing, and the lines of that time are not kept (the counters,
// which run all the time, still count them).
class MonitorWindow : public QWidget {
    Q_OBJECT
  public:
    MonitorWindow(PanelCore *core, LineDiagnostics *diagnostics, QWidget *parent);

    TrafficModel *model() const { return m_model; }
    bool listening() const { return !m_connections.empty(); }
    // Writes the rows shown to a text file; false when it cannot be written.
    bool saveText(const QString &path) const;

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void listen();
    void stopListening();
    void showCounters();
    void showHint(const QString &text);
    void askAndSave();

    PanelCore *m_core;
    LineDiagnostics *m_diagnostics;
    TrafficModel *m_model;
    QTableView *m_view;
    QPushButton *m_pause;
    QCheckBox *m_errorsOnly;
    QLabel *m_counters;
    QLabel *m_hint;
    QLabel *m_summary;
    QStatusBar *m_status;
    QTimer *m_refresh;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace tc
