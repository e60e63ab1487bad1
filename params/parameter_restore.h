#pragma once
#include "params/compare.h"
#include "params/parameter_reader.h"

#include <QObject>
#include <QTimer>
#include <vector>

namespace tc {

class EventLog;
class LineMaster;

// Writes a parameter set back: only the items that differ from the controller, read fresh,
// and only items the layout can verify (a write register and a read position that a read
// checks). Order: configuration, then set values, alarms and control parameters, then the
// program. Each write is echoed by the line master and then read back; a busy controller is
// asked again by the line master (LineRequest::retryWhenBusy). Every write and the restore's
// start and end are events.
class ParameterRestore : public QObject {
    Q_OBJECT
  public:
    struct Options {
        bool stopOnFailure = false;       // else report and go on with the next item
        bool allowRunningProgram = false; // the operator agreed to a restore while it runs
        QString fileName;                 // named in every event
    };
    enum class Ending { Done, Refused, NeedsConfirmation, Stopped, Cancelled, Failed };
    struct ItemResult {
        QString name;
        bool ok = false;
        QString text; // "已确认，回读 30.0" / "已确认，但控制器显示 25.0" / why skipped
    };

    ParameterRestore(LineMaster &line, const RegisterLayout &layout, EventLog *log,
                     QObject *parent = nullptr);

    void start(const ParameterSet &file, const Options &options);
    // Stops after the request on the line.
    void cancel();
    bool running() const { return m_running; }

    const std::vector<ItemResult> &results() const { return m_results; }
    // The comparison read after the last write.
    const std::vector<CompareRow> &finalCompare() const { return m_finalCompare; }
    int written() const { return m_written; }
    int planned() const { return static_cast<int>(m_plan.size()); }

  signals:
    void progress(int done, int total);
    void itemDone(const tc::ParameterRestore::ItemResult &result);
    void finished(tc::ParameterRestore::Ending ending, const QString &text);

  private:
    enum class Phase { Idle, ReadBefore, Writing, ReadAfter };
    void controllerRead(bool ok, const QString &error);
    void writeNext();
    void writeDone(const LineOutcome &o);
    void readBackDone(const LineOutcome &o);
    void report(bool ok, const QString &text);
    void end(Ending ending, const QString &text);
    void logEvent(const QString &text);
    uint8_t station() const;

    LineMaster &m_line;
    const RegisterLayout &m_layout;
    EventLog *m_log;
    ParameterReader m_reader;
    ParameterSet m_file;
    Options m_options;
    Phase m_phase = Phase::Idle;
    std::vector<const LayoutItem *> m_plan;
    std::vector<uint16_t> m_words; // for each planned item, the word written

    std::vector<ItemResult> m_results;
    std::vector<CompareRow> m_finalCompare;
    ParameterSet m_before;
    size_t m_at = 0;
    int m_written = 0;
    int m_failures = 0;
    uint64_t m_requestId = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

// The status word's lamps that hold a restore back.
inline constexpr uint16_t kAutoTuneLamp = 0x0400;
inline constexpr uint16_t kProgramLamp = 0x8000;

} // namespace tc

Q_DECLARE_METATYPE(tc::ParameterRestore::ItemResult)
