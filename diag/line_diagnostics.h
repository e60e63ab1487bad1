#pragma once
#include "diag/line_counters.h"

#include <QObject>

namespace tc {

class PanelCore;

// The counters and the hint rule, listening to the panel core from the start of the panel
// to its end. It costs a few additions per event, so it runs whether the monitor is open or
// not; the monitor reads it when it shows.
class LineDiagnostics : public QObject {
    Q_OBJECT
  public:
    explicit LineDiagnostics(PanelCore *core, QObject *parent = nullptr);

    const LineCounters &counters() const { return m_counters; }
    // The hint of the failing pattern going on now, or "" when there is none.
    QString currentHint() const;

  public slots:
    void reset();

  signals:
    void changed();
    // A hint to say now (once per pattern).
    void hintSaid(const QString &text);

  private:
    template <class Event> void note(void (LineCounters::*handler)(const Event &), const Event &e);

    LineCounters m_counters;
};

} // namespace tc
