#pragma once
#include "params/compare.h"
#include "params/parameter_reader.h"
#include "params/restore_plan.h"
#include "params/restore_summary.h"
#include "users/process_gate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <vector>

namespace tc {

class EventLog;
class LineMaster;

// Writes a parameter set back, as requests of the line master between the poll reads.
//
// 1. The controller is read fresh and a plan made (PlanRestore): the writes in the order they
//    will go out, the differences that will not be written and why, the measurements (read,
//    never written) and the ways file and controller disagree. With confirmFirst the restore
//    then waits for confirm() with the items the operator chose (planReady); else it writes
//    every planned item.
// 2. Each write is echoed by the line master and then read back. An item counts as written
//    only when its read back is the word written; a clamped value counts as "写入后不同".
// 3. A silent or busy controller is said at once (waiting, as soon as a request of the
//    restore goes unanswered or is answered busy) and asked again, by a read of the item in
//    doubt: when it answers, that read says whether the write took (a write that did not is
//    sent again, the controller having shown it answers). After giveUpMs (10 s by default)
//    without an answer the restore gives up: the item in doubt is "无应答", the rest "未尝试";
//    nothing more is sent.
// 4. The restore ends with a JobSummary over the chosen items (finished's text), the
//    comparison read after the writes with each item's outcome, and events: its start, each
//    write, its end.
class ParameterRestore : public QObject {
    Q_OBJECT
  public:
    static constexpr int kGiveUpMs = 10'000;

    struct Options {
        bool stopOnFailure = false;       // else report and go on with the next item
        bool allowRunningProgram = false; // the operator agreed to a restore while it runs
        bool confirmFirst = false;        // wait for confirm() after the plan
        int giveUpMs = kGiveUpMs;         // a silent or busy controller is given up after this
        QString fileName;                 // named in every event
        QString panelVersion;             // this panel's, compared with the file's
    };
    // Done: every chosen item written and read back; Incomplete: written in part (the text
    // says what became of each); Refused: nothing written (auto-tune runs); NeedsConfirmation:
    // a program runs; Cancelled; Failed: the controller could not be read, nothing written.
    enum class Ending { Done, Incomplete, Refused, NeedsConfirmation, Cancelled, Failed };
    struct ItemResult {
        QString name;
        bool ok = false;
        QString text; // "已确认，回读 30.0" / "已确认，但控制器显示 25.0" / why not written
        ItemOutcome outcome = ItemOutcome::NotTried;
    };

    ParameterRestore(LineMaster &line, const RegisterLayout &layout, EventLog *log,
                     QObject *parent = nullptr);

    void start(const ParameterSet &file, const Options &options);
    // Asked before the first write (after the plan, and its confirmation): a restore the gate
    // does not let through ends Refused with its reason and writes nothing; one it signs names
    // the signature in its start line. None: every restore goes.
    void setGate(ProcessGate gate) { m_gate = std::move(gate); }
    // After planReady: writes the planned items named in chosen, in the plan's order; the
    // others are not written and not counted.
    void confirm(const QSet<QString> &chosen);
    // Stops after the request on the line.
    void cancel();
    bool running() const { return m_running; }
    bool awaitingConfirmation() const { return m_phase == Phase::Preview; }

    const RestorePlan &plan() const { return m_plan; }
    const std::vector<ItemResult> &results() const { return m_results; }
    const JobSummary &summary() const { return m_summary; }
    // The comparison read after the last write, each row with the item's outcome.
    const std::vector<CompareRow> &finalCompare() const { return m_finalCompare; }
    int written() const { return m_summary.count(ItemOutcome::Written); }
    int planned() const { return static_cast<int>(m_chosen.size()); }

  signals:
    void planReady();
    void progress(int done, int total);
    void itemDone(const tc::ParameterRestore::ItemResult &result);
    // The controller is silent or busy ("控制器无应答，等待中…"), and answers again.
    void waiting(const QString &text);
    void waitOver();
    void finished(tc::ParameterRestore::Ending ending, const QString &text);

  private:
    enum class Phase { Idle, ReadBefore, Preview, Writing, ReadAfter };
    void controllerRead(bool ok, const QString &error);
    void writeChosen(const QSet<QString> &chosen);
    void writeNext();
    void sendWrite();
    void writeDone(const LineOutcome &o);
    void readBack();
    void readBackDone(const LineOutcome &o);
    void inDoubt();
    bool givenUp() const;
    QString givenUpText() const;
    void record(ItemOutcome outcome, const QString &text);
    void report(ItemOutcome outcome, const QString &text);
    void lineEnded(const LineRequest &request, const LineOutcome &outcome);
    void finishWithSummary(const QString &stopReason, bool afterRead);
    void end(Ending ending, const QString &text);
    void logEvent(const QString &text);
    uint8_t station() const;

    LineMaster &m_line;
    ProcessGate m_gate;
    const RegisterLayout &m_layout;
    EventLog *m_log;
    ParameterReader m_reader;
    ParameterSet m_file;
    Options m_options;
    Phase m_phase = Phase::Idle;
    RestorePlan m_plan;
    std::vector<PlannedWrite> m_chosen;

    std::vector<ItemResult> m_results;
    JobSummary m_summary;
    std::vector<CompareRow> m_finalCompare;
    ParameterSet m_before;
    size_t m_at = 0;
    bool m_failed = false;       // an item not written and read back (stopOnFailure)
    bool m_echoed = false;       // the item's write was echoed
    bool m_writeInDoubt = false; // the item's write went unanswered: it may have gone through
    bool m_readingBack = false;  // the request on the line is the item's read back
    bool m_busy = false;         // the item's last write was answered busy
    QString m_stopReason;
    QElapsedTimer m_troubleSince; // valid while the controller is silent or busy
    bool m_saidWaiting = false;
    uint64_t m_requestId = 0;
    bool m_running = false;
    bool m_cancelled = false;
};

// The status word's lamps that hold a restore back.
inline constexpr uint16_t kAutoTuneLamp = 0x0400;
inline constexpr uint16_t kProgramLamp = 0x8000;

} // namespace tc

Q_DECLARE_METATYPE(tc::ParameterRestore::ItemResult)
