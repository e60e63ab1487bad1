#pragma once
#include "find/probe_timing.h"
#include "find/probe_verdict.h"
#include "find/scan_plan.h"
#include "find/scan_result.h"
#include "find/scan_summary.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tc {

class LineMaster;
class SerialLink;

// Runs a scan plan on the ports themselves: for each port a link of its own (a serial adapter,
// or a network link for a network address) with a line master of its own (the line settings
// changed on the open link: on a serial port, or sent to an rfc2217:// device server), and
// each probe an ordinary read request (block 0: 20 registers from 0) of that line master. It
// only reads.
// One probe is on the line at a time; between probes the window's event loop runs (the next
// probe is queued, never waited for).
//
// Contract:
// 1. start() begins with the first probe of the plan; false when already running.
// 2. A probe waits for its own wire time, the scan's turnaround allowance and the inter-frame
//    silence (probe_timing.h), nothing more. Every answer's first byte measures the
//    turnaround; an answer that comes after its probe gave up (late, or taken by the next
//    probe as another station's frame) raises the allowance, is a sign of a device and has
//    its probe made again.
// 3. A block 0 of the station asked is read on (blocks 1 and 2) and is a controller only when
//    the three are this controller's data (NotThisController); anything else that answers
//    in a sound frame is another device, listed with what it answered.
// 4. cancel() lets the request on the line end and then stops: finished(true).
// 5. With stopAtFirstFind, the first controller ends the scan.
// 6. A port held by another program is never opened (portFailed with the holder, where the
//    system names it); one that will not open, or vanishes while scanned, is reported by
//    portFailed with the reason in words and the scan goes on with the other ports. So is a
//    network address that cannot be connected (refused, timed out, host not found) or whose
//    device server drops the connection while it is scanned: its probes end there, the link
//    does not connect again. Every reason is kept in the tally.
// 7. finished comes exactly once per start, after the port is closed again.
class ScanEngine : public QObject {
    Q_OBJECT
  public:
    explicit ScanEngine(QObject *parent = nullptr);
    ~ScanEngine() override;

    void setStopAtFirstFind(bool stop) { m_stopAtFirstFind = stop; }

    bool start(const ScanScope &scope);
    void cancel();
    bool running() const { return m_running; }

    const std::vector<ScanResult> &results() const { return m_results; }
    const ScanTally &tally() const { return m_tally; }
    int probesDone() const { return m_tally.probes; }
    int probesTotal() const { return m_plan ? m_plan->total() : 0; }
    // The plan's probes made (each station of each setting once), for the bar.
    int plannedDone() const { return m_plan ? m_plan->made() : 0; }
    // The longest the rest of the scan can take, nobody answering, at the present allowance.
    int64_t worstLeftUs() const;
    const ScanTurnaround &turnaround() const { return m_turnaround; }
    // The line's floor of the plan (ScanPlan::floorUs).
    int64_t floorUs() const { return m_plan ? m_plan->floorUs() : 0; }

  signals:
    void probeSent(const tc::ScanSetting &setting, uint8_t station);
    void probeEnded(const tc::ScanSetting &setting, uint8_t station, tc::ProbeVerdict verdict);
    void resultAdded(const tc::ScanResult &result);
    void portFailed(const QString &port, const QString &reason);
    void finished(bool cancelled);

  private:
    struct Sent {
        Probe probe;
        int64_t sentUs = 0;
        bool silent = false; // ended with no byte
    };

    void nextProbe();
    void queueNext();
    bool useSetting(const ScanSetting &setting);
    bool openPort(const ScanSetting &setting);
    SerialLink *makeLink(const ScanSetting &setting);
    void watchLink(const QString &port);
    void applySetting(const ScanSetting &setting);
    void submitRead(const Probe &probe, uint16_t first, int block);
    void takeOutcome(const Probe &probe, int block, const LineOutcome &outcome);
    void takeBlockZero(const Probe &probe, const LineOutcome &outcome);
    void takeLaterBlock(const Probe &probe, int block, const LineOutcome &outcome);
    bool takeLateAnswer(uint8_t station, int64_t firstByteUs);
    void takeStrayChunk(const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate);
    // Made again for a late answer already: once at most.
    bool retriedLate(const Probe &probe) const;
    void addResult(const Probe &probe, ProbeVerdict verdict, const QString &what,
                   double responseMs);
    void portGone(const QString &port, const QString &reason);
    void closeLine();
    void finish();

    std::unique_ptr<ScanPlan> m_plan;
    SerialLink *m_port = nullptr;
    LineMaster *m_line = nullptr;
    std::optional<ScanSetting> m_setting;
    std::vector<ScanResult> m_results;
    ScanTally m_tally;
    ScanTurnaround m_turnaround;
    bool m_stopAtFirstFind = true;
    bool m_running = false;
    bool m_cancelling = false;
    bool m_foundEnough = false;
    bool m_queued = false;
    QByteArray m_lastFrame;
    bool m_echoSeen = false;
    // The probes sent on the present setting, newest last (for answers that come late).
    std::vector<Sent> m_sent;
    std::vector<Probe> m_lateRetried;
    // A candidate's blocks while they are read.
    ThreeBlocks m_blocks;
    double m_candidateMs = 0;
};

} // namespace tc
