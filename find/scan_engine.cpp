#include "find/scan_engine.h"

#include "find/probe_timing.h"
#include "line/line_master.h"
#include "serial/line_format.h"
#include "serial/serial_adapter.h"

#include <QMetaObject>

namespace tc {

ScanEngine::ScanEngine(QObject *parent) : QObject(parent) {}

ScanEngine::~ScanEngine() { closeLine(); }

bool ScanEngine::start(const ScanScope &scope) {
    if (m_running)
        return false;
    m_plan = std::make_unique<ScanPlan>(scope);
    m_results.clear();
    m_tally = ScanTally{};
    m_running = true;
    m_cancelling = false;
    m_foundEnough = false;
    QMetaObject::invokeMethod(this, &ScanEngine::nextProbe, Qt::QueuedConnection);
    return true;
}

void ScanEngine::cancel() {
    if (!m_running)
        return;
    m_cancelling = true;
    // Between probes (a port opening, the next one queued) nothing is on the line: stop now.
    if (!m_line || !m_line->requestOnLine())
        QMetaObject::invokeMethod(this, &ScanEngine::nextProbe, Qt::QueuedConnection);
}

int64_t ScanEngine::worstLeftUs() const {
    return m_plan && m_running && !m_foundEnough ? m_plan->worstLeftUs(m_timeoutScale) : 0;
}

void ScanEngine::nextProbe() {
    if (!m_running || (m_line && m_line->pendingRequests() > 0))
        return;
    if (m_cancelling) {
        m_tally.cancelled = true;
        finish();
        return;
    }
    const std::optional<Probe> probe = m_foundEnough ? std::nullopt : m_plan->next();
    if (!probe) {
        finish();
        return;
    }
    if (!useSetting(probe->setting)) {
        QMetaObject::invokeMethod(this, &ScanEngine::nextProbe, Qt::QueuedConnection);
        return;
    }
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ScanProbe;
    request.source = RequestSource::Wizard;
    request.station = probe->station;
    request.first = 0;
    request.count = 20;
    request.timeoutUs = static_cast<int64_t>(
        static_cast<double>(ProbeTimeoutUs(probe->setting.baud)) * m_timeoutScale);
    request.followsPanel = false;
    const RequestFrame frame = BuildRequestFrame(request);
    m_lastFrame = QByteArray(reinterpret_cast<const char *>(frame.data()),
                             static_cast<qsizetype>(frame.size()));
    m_echoSeen = false;
    const Probe sent = *probe;
    emit probeSent(sent.setting, sent.station);
    m_line->submit(request, [this, sent](const LineOutcome &o) { takeOutcome(sent, o); });
}

// Opens the setting's port with an adapter and line master of its own, unless they are the
// ones already open.
bool ScanEngine::useSetting(const ScanSetting &setting) {
    if (m_setting && *m_setting == setting && m_adapter && m_adapter->isOpen())
        return true;
    closeLine();
    m_adapter = new SerialAdapter(this);
    m_adapter->setCommName(setting.port);
    m_adapter->setBaudRate(setting.baud);
    const LineFormat &format = kLineFormats[setting.format];
    m_adapter->setFormat(format.parity, format.stopBits);
    const OpenError error = m_adapter->open();
    if (error != OpenError::None) {
        emit portFailed(setting.port, QString::fromLatin1(OpenErrorText(error)));
        m_plan->dropPort(setting.port);
        closeLine();
        return false;
    }
    m_setting = setting;
    m_line = new LineMaster(m_adapter, this);
    // The panel holds each chunk 200 ms for its own pacing; a scan has no poll to pace.
    m_line->setPauses({5, 40, 0});
    m_line->listenToLink();
    m_line->setCommunication(true);
    // An echoing 2-wire adapter returns our own request; the line master skips it, the
    // summary names it.
    connect(m_adapter, &SerialLink::receiveData, this,
            [this](QObject *, const QByteArray &chunk, qint64) {
                if (!m_lastFrame.isEmpty() && chunk.startsWith(m_lastFrame))
                    m_echoSeen = true;
            });
    return true;
}

void ScanEngine::takeOutcome(const Probe &probe, const LineOutcome &outcome) {
    const ProbeFinding finding = JudgeProbe(outcome, probe.station);
    if (finding.verdict != ProbeVerdict::Cancelled) {
        ++m_tally.probes;
        m_plan->note(probe, finding.verdict);
        m_tally.ownEchoes += m_echoSeen && finding.verdict == ProbeVerdict::Nothing;
        m_tally.garbled += finding.verdict == ProbeVerdict::Garbled;
    }
    emit probeEnded(probe.setting, probe.station, finding.verdict);
    if (finding.verdict == ProbeVerdict::Controller ||
        finding.verdict == ProbeVerdict::OtherDevice) {
        ScanResult result;
        result.setting = probe.setting;
        result.station = probe.station;
        result.verdict = finding.verdict;
        result.what = finding.what;
        result.responseMs =
            outcome.firstByteUs > 0 ? (outcome.firstByteUs - outcome.sentUs) / 1000.0 : 0;
        if (finding.verdict == ProbeVerdict::Controller)
            ++m_tally.controllers;
        else
            ++m_tally.otherDevices;
        m_results.push_back(result);
        emit resultAdded(result);
        m_foundEnough = finding.verdict == ProbeVerdict::Controller && m_stopAtFirstFind;
    }
    // The line master is still finishing this request: the next probe goes out from the
    // event loop.
    QMetaObject::invokeMethod(this, &ScanEngine::nextProbe, Qt::QueuedConnection);
}

void ScanEngine::closeLine() {
    if (m_line) {
        // Deleted between probes or at the end: nothing of ours waits on it.
        delete m_line;
        m_line = nullptr;
    }
    if (m_adapter) {
        m_adapter->close();
        delete m_adapter;
        m_adapter = nullptr;
    }
    m_setting.reset();
}

void ScanEngine::finish() {
    closeLine();
    m_running = false;
    emit finished(m_tally.cancelled);
}

} // namespace tc

#include "moc_scan_engine.cpp"
