#pragma once
#include "line/line_request.h"
#include "params/parameter_set.h"
#include "params/register_layout.h"

#include <QObject>
#include <QTimer>
#include <vector>

namespace tc {

class LineMaster;

// Reads every readable item of a register layout from the controller through the line
// master, as a handful of reads of neighbouring registers (the three polled blocks by default)
// queued between the panel's own requests. A busy controller (exception 06) is asked again
// by the line master (LineRequest::retryWhenBusy); any other failure ends the reading.
class ParameterReader : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxSpan = 20; // registers in one read

    ParameterReader(LineMaster &line, const RegisterLayout &layout, QObject *parent = nullptr);

    void start();
    // Stops after the request on the line; finished() follows with ok false.
    void cancel();
    bool running() const { return m_running; }

    // The reads a start makes: first register and count.
    struct Span {
        int first;
        int count;
    };
    const std::vector<Span> &spans() const { return m_spans; }
    // The set read by the last reading that finished whole: time, station, decimal point,
    // profile and entries (the caller adds the port and its line settings).
    const ParameterSet &set() const { return m_set; }
    int itemCount() const { return m_readableItems; }

  signals:
    void progress(int itemsDone, int itemsTotal);
    void finished(bool ok, const QString &error);

  private:
    void next();
    void done(const LineOutcome &outcome);
    void end(bool ok, const QString &error);

    LineMaster &m_line;
    const RegisterLayout &m_layout;
    std::vector<Span> m_spans;
    std::vector<int> m_registers; // the word read at each register, -1: not yet
    ParameterSet m_set;
    size_t m_spanAt = 0;
    int m_readableItems = 0;
    uint64_t m_requestId = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

} // namespace tc
