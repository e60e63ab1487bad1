#pragma once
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
class SerialAdapter;

// Runs a scan plan on the serial ports themselves: for each port and line setting a serial
// adapter of its own with a line master of its own, and each probe an ordinary read request
// (block 0: 20 registers from 0) of that line master with the setting's probe timeout. It
// only reads. One probe is on the line at a time; between probes the window's event loop
// runs (the next probe is queued, never waited for).
//
// Contract:
// 1. start() begins with the first probe of the plan; false when already running.
// 2. cancel() lets the probe on the line end and then stops: finished(true).
// 3. With stopAtFirstFind, the first controller found ends the scan.
// 4. A port that will not open is reported by portFailed and its probes are dropped.
// 5. finished comes exactly once per start, after the port is closed again.
class ScanEngine : public QObject {
    Q_OBJECT
  public:
    explicit ScanEngine(QObject *parent = nullptr);
    ~ScanEngine() override;

    // Shortens every probe timeout by this factor (tests on a pseudo-terminal, where the
    // answer comes at once whatever the baud rate).
    void setTimeoutScale(double scale) { m_timeoutScale = scale; }
    void setStopAtFirstFind(bool stop) { m_stopAtFirstFind = stop; }

    bool start(const ScanScope &scope);
    void cancel();
    bool running() const { return m_running; }

    const std::vector<ScanResult> &results() const { return m_results; }
    const ScanTally &tally() const { return m_tally; }
    int probesDone() const { return m_tally.probes; }
    int probesTotal() const { return m_plan ? m_plan->total() : 0; }
    // The longest the rest of the scan can take, nobody answering.
    int64_t worstLeftUs() const;

  signals:
    void probeSent(const tc::ScanSetting &setting, uint8_t station);
    void probeEnded(const tc::ScanSetting &setting, uint8_t station, tc::ProbeVerdict verdict);
    void resultAdded(const tc::ScanResult &result);
    void portFailed(const QString &port, const QString &reason);
    void finished(bool cancelled);

  private:
    void nextProbe();
    bool useSetting(const ScanSetting &setting);
    void takeOutcome(const Probe &probe, const LineOutcome &outcome);
    void closeLine();
    void finish();

    std::unique_ptr<ScanPlan> m_plan;
    SerialAdapter *m_adapter = nullptr;
    LineMaster *m_line = nullptr;
    std::optional<ScanSetting> m_setting;
    std::vector<ScanResult> m_results;
    ScanTally m_tally;
    double m_timeoutScale = 1.0;
    bool m_stopAtFirstFind = true;
    bool m_running = false;
    bool m_cancelling = false;
    bool m_foundEnough = false;
    QByteArray m_lastFrame;
    bool m_echoSeen = false;
};

} // namespace tc
