#include "find/scan_engine.h"

#include "diag/port_reason.h"
#include "diag/system_port_facts.h"
#include "find/port_hold.h"
#include "line/line_master.h"
#include "modbus/crc.h"
#include "net/net_address.h"
#include "net/net_link.h"
#include "serial/line_format.h"
#include "serial/port_names.h"
#include "serial/serial_adapter.h"
#include "serial/serial_devices.h"

#include <QMetaObject>
#include <algorithm>

namespace tc {
namespace {

// The probes kept for answers that come late: a controller's answer comes at most a few
// probes after its own.
constexpr size_t kSentKept = 8;

bool SoundFrame(const QByteArray &chunk) {
    return chunk.size() >= 4 && CrcMatches(reinterpret_cast<const uint8_t *>(chunk.constData()),
                                           static_cast<int32_t>(chunk.size()));
}

QString OpenFailure(const QString &port, OpenError error, int sysErrno) {
    const SystemPortFacts facts([] {
        QList<PresentDevice> devices;
        for (const SerialDeviceEntry &d : ListSerialDevices())
            devices.append(PresentDevice{d.path, d.byIdAlias});
        return devices;
    });
    return DescribeOpenFailure(DevicePathForPortName(port), error, sysErrno, facts);
}

QString VanishedText(const QString &port) {
    return QStringLiteral("%1 在查找中消失（设备被拔出或关闭），其余探测跳过").arg(port);
}

QString DroppedText(const QString &port) {
    return QStringLiteral("%1 在查找中断开（串口服务器断开了连接），其余探测跳过").arg(port);
}

bool IsNetAddress(const QString &port) { return ParseNetAddress(port).has_value(); }

} // namespace

ScanEngine::ScanEngine(QObject *parent) : QObject(parent) {}

ScanEngine::~ScanEngine() { closeLine(); }

bool ScanEngine::start(const ScanScope &scope) {
    if (m_running)
        return false;
    m_plan = std::make_unique<ScanPlan>(scope);
    m_results.clear();
    m_tally = ScanTally{};
    m_turnaround = ScanTurnaround{};
    m_lateRetried.clear();
    m_running = true;
    m_cancelling = false;
    m_foundEnough = false;
    queueNext();
    return true;
}

void ScanEngine::cancel() {
    if (!m_running)
        return;
    m_cancelling = true;
    // Between probes (a port opening, the next one queued) nothing is on the line: stop now.
    if (!m_line || !m_line->requestOnLine())
        queueNext();
}

int64_t ScanEngine::worstLeftUs() const {
    return m_plan && m_running && !m_foundEnough ? m_plan->silentLeftUs(m_turnaround.allowanceUs())
                                                 : 0;
}

void ScanEngine::queueNext() {
    if (m_queued)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            nextProbe();
        },
        Qt::QueuedConnection);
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
        queueNext();
        return;
    }
    emit probeSent(probe->setting, probe->station);
    submitRead(*probe, 0, 0);
}

void ScanEngine::submitRead(const Probe &probe, uint16_t first, int block) {
    const ProbeWait wait =
        ProbeWaitFor(probe.setting.baud, probe.setting.format, m_turnaround.allowanceUs());
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ScanProbe;
    request.source = RequestSource::Wizard;
    request.station = probe.station;
    request.first = first;
    request.count = 20;
    request.timeoutUs = wait.timeoutUs;
    request.deliveryUs = wait.deliveryUs;
    request.followsPanel = false;
    const RequestFrame frame = BuildRequestFrame(request);
    m_lastFrame = QByteArray(reinterpret_cast<const char *>(frame.data()),
                             static_cast<qsizetype>(frame.size()));
    m_echoSeen = false;
    m_line->submit(request,
                   [this, probe, block](const LineOutcome &o) { takeOutcome(probe, block, o); });
}

// Opens the setting's port with an adapter and line master of its own, unless it is the one
// already open: then only the line settings change.
bool ScanEngine::useSetting(const ScanSetting &setting) {
    if (m_setting && m_setting->port == setting.port && m_port && m_port->isOpen()) {
        if (!(*m_setting == setting))
            applySetting(setting);
        return true;
    }
    // Its device went away while it was open (the loss may still be on its way to us).
    const bool lost = m_setting && m_setting->port == setting.port && m_port;
    closeLine();
    if (lost) {
        portGone(setting.port, VanishedText(setting.port));
        return false;
    }
    return openPort(setting);
}

bool ScanEngine::openPort(const ScanSetting &setting) {
    const bool network = IsNetAddress(setting.port);
    // Opening it as a serial port would take it from its holder: it is looked at first.
    if (!network) {
        if (const std::optional<QString> held = PortHeldByOther(setting.port)) {
            portGone(setting.port, QStringLiteral("跳过 %1：%2").arg(setting.port, *held));
            return false;
        }
    }
    m_port = makeLink(setting);
    const OpenError error = m_port->open();
    if (error != OpenError::None) {
        const QString reason =
            network
                ? QStringLiteral("无法连接 %1：%2").arg(setting.port, m_port->openFailureText())
                : QStringLiteral("无法打开 %1：%2")
                      .arg(setting.port, OpenFailure(setting.port, error, m_port->lastOpenErrno()));
        closeLine();
        portGone(setting.port, reason);
        return false;
    }
    m_setting = setting;
    m_sent.clear();
    m_line = new LineMaster(m_port, this);
    // The panel holds each chunk 200 ms for its own pacing; a scan has no poll to pace.
    m_line->setPauses({5, 40, 0});
    m_line->listenToLink();
    m_line->setCommunication(true);
    m_line->setChunkHandler([this](const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate,
                                   int) { takeStrayChunk(chunk, firstByteUs, fate); });
    watchLink(setting.port);
    return true;
}

// A serial adapter at the setting, or a network link that sends it to an rfc2217:// device
// server on connecting.
SerialLink *ScanEngine::makeLink(const ScanSetting &setting) {
    const LineFormat &format = kLineFormats[setting.format];
    SerialLink *link = nullptr;
    if (IsNetAddress(setting.port)) {
        link = new NetLink(this);
    } else {
        auto *adapter = new SerialAdapter(this);
        adapter->setChunkSilenceUs(ScanChunkSilenceUs(setting.baud, setting.format));
        link = adapter;
    }
    link->setCommName(setting.port);
    link->setBaudRate(setting.baud);
    link->setFormat(format.parity, format.stopBits);
    return link;
}

// The open link's echoes, and its loss: a device gone, or a device server that hung up.
void ScanEngine::watchLink(const QString &port) {
    // An echoing 2-wire adapter returns our own request; the line master skips it, the
    // summary names it.
    connect(m_port, &SerialLink::receiveData, this,
            [this](QObject *, const QByteArray &chunk, qint64) {
                if (!m_lastFrame.isEmpty() && chunk.startsWith(m_lastFrame))
                    m_echoSeen = true;
            });
    const auto lose = [this, port](const QString &reason) {
        // Not from inside the link's own signal: the link goes with the port.
        QMetaObject::invokeMethod(
            this,
            [this, port, reason] {
                if (!m_running || !m_setting || m_setting->port != port)
                    return;
                closeLine();
                portGone(port, reason);
                queueNext();
            },
            Qt::QueuedConnection);
    };
    connect(m_port, &SerialLink::portLost, this, [lose, port] { lose(VanishedText(port)); });
    connect(m_port, &SerialLink::connectionDropped, this,
            [lose, port] { lose(DroppedText(port)); });
}

void ScanEngine::applySetting(const ScanSetting &setting) {
    const LineFormat &format = kLineFormats[setting.format];
    m_port->setBaudRate(setting.baud);
    m_port->setFormat(format.parity, format.stopBits);
    if (auto *adapter = qobject_cast<SerialAdapter *>(m_port))
        adapter->setChunkSilenceUs(ScanChunkSilenceUs(setting.baud, setting.format));
    m_setting = setting;
}

void ScanEngine::portGone(const QString &port, const QString &reason) {
    m_plan->dropPort(port);
    m_tally.portNotes << reason;
    emit portFailed(port, reason);
}

void ScanEngine::takeOutcome(const Probe &probe, int block, const LineOutcome &outcome) {
    if (block == 0)
        takeBlockZero(probe, outcome);
    else
        takeLaterBlock(probe, block, outcome);
}

void ScanEngine::takeBlockZero(const Probe &probe, const LineOutcome &outcome) {
    if (outcome.result == RequestResult::Cancelled) {
        emit probeEnded(probe.setting, probe.station, ProbeVerdict::Cancelled);
        queueNext();
        return;
    }
    ++m_tally.probes;
    const int64_t wireUs =
        FrameTimeUs(kProbeRequestBytes, probe.setting.baud, probe.setting.format);
    ProbeFinding finding = JudgeProbe(outcome, probe.station);
    // Another station's sound frame may be the late answer to a probe before this one: that
    // probe is made again with the longer allowance, and this one too.
    const auto *p = reinterpret_cast<const uint8_t *>(outcome.reply.constData());
    if (finding.verdict == ProbeVerdict::OtherDevice && p[0] != probe.station &&
        takeLateAnswer(p[0], outcome.firstByteUs)) {
        m_plan->retry(probe);
        --m_tally.probes;
        emit probeEnded(probe.setting, probe.station, ProbeVerdict::Nothing);
        queueNext();
        return;
    }
    if (outcome.firstByteUs > 0)
        m_turnaround.observe(outcome.firstByteUs - outcome.sentUs, wireUs);
    m_sent.push_back({probe, outcome.sentUs, finding.verdict == ProbeVerdict::Nothing});
    if (m_sent.size() > kSentKept)
        m_sent.erase(m_sent.begin());
    m_plan->note(probe, finding.verdict);
    m_tally.ownEchoes += m_echoSeen && finding.verdict == ProbeVerdict::Nothing;
    m_tally.garbled += finding.verdict == ProbeVerdict::Garbled;
    m_tally.gatewayNobody += GatewayFoundNobody(outcome);
    const double ms = outcome.firstByteUs > 0 ? (outcome.firstByteUs - outcome.sentUs) / 1000.0 : 0;
    if (finding.verdict == ProbeVerdict::Controller) {
        // A candidate: its other two blocks decide.
        m_blocks = ThreeBlocks{};
        m_blocks[0] = outcome.registers;
        m_candidateMs = ms;
        submitRead(probe, 20, 1);
        return;
    }
    if (finding.verdict == ProbeVerdict::OtherDevice)
        addResult(probe, finding.verdict, finding.what, ms);
    emit probeEnded(probe.setting, probe.station, finding.verdict);
    queueNext();
}

void ScanEngine::takeLaterBlock(const Probe &probe, int block, const LineOutcome &outcome) {
    if (outcome.result == RequestResult::Cancelled) {
        emit probeEnded(probe.setting, probe.station, ProbeVerdict::Cancelled);
        queueNext();
        return;
    }
    if (outcome.firstByteUs > 0)
        m_turnaround.observe(
            outcome.firstByteUs - outcome.sentUs,
            FrameTimeUs(kProbeRequestBytes, probe.setting.baud, probe.setting.format));
    ProbeVerdict verdict = ProbeVerdict::OtherDevice;
    QString what;
    if (outcome.result == RequestResult::Answered) {
        m_blocks[static_cast<size_t>(block)] = outcome.registers;
        if (block == 1) {
            submitRead(probe, 40, 2);
            return;
        }
        const std::optional<QString> not_ = NotThisController(m_blocks);
        if (!not_) {
            verdict = ProbeVerdict::Controller;
            what = QStringLiteral("温控仪（三块数据均符合）");
        } else {
            what = QStringLiteral("其他 Modbus 设备：站号 %1，块 0 可读，但%2")
                       .arg(probe.station)
                       .arg(*not_);
        }
    } else {
        what = QStringLiteral("其他 Modbus 设备：站号 %1，块 0 可读，块 %2（寄存器 %3 起）%4")
                   .arg(probe.station)
                   .arg(block)
                   .arg(block * 20)
                   .arg(OutcomeText(outcome));
    }
    addResult(probe, verdict, what, m_candidateMs);
    if (verdict == ProbeVerdict::OtherDevice)
        m_plan->note(probe, verdict);
    emit probeEnded(probe.setting, probe.station, verdict);
    queueNext();
}

// A sound frame of station that came after its probe gave up. True when it belongs to a
// probe of this setting, which is then made again if the allowance grew by it.
bool ScanEngine::takeLateAnswer(uint8_t station, int64_t firstByteUs) {
    for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it) {
        if (it->probe.station != station || retriedLate(it->probe))
            continue;
        m_lateRetried.push_back(it->probe);
        const int64_t before = m_turnaround.allowanceUs();
        m_turnaround.observe(
            firstByteUs - it->sentUs,
            FrameTimeUs(kProbeRequestBytes, it->probe.setting.baud, it->probe.setting.format));
        m_plan->sign(it->probe);
        if (m_turnaround.allowanceUs() > before)
            m_plan->retry(it->probe);
        return true;
    }
    return false;
}

// A chunk no probe took: one that began after its probe's timeout, or between probes.
void ScanEngine::takeStrayChunk(const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate) {
    if (fate == ChunkFate::OwnRequest || chunk.isEmpty() || m_sent.empty())
        return;
    if (SoundFrame(chunk) && takeLateAnswer(static_cast<uint8_t>(chunk[0]), firstByteUs))
        return;
    // Bytes without a frame: something answered the last probe, late.
    const Sent last = m_sent.back();
    if (retriedLate(last.probe) || firstByteUs - last.sentUs > kTurnaroundCeilingUs)
        return;
    m_lateRetried.push_back(last.probe);
    const int64_t before = m_turnaround.allowanceUs();
    m_turnaround.observe(
        firstByteUs - last.sentUs,
        FrameTimeUs(kProbeRequestBytes, last.probe.setting.baud, last.probe.setting.format));
    m_plan->sign(last.probe);
    if (m_turnaround.allowanceUs() > before)
        m_plan->retry(last.probe);
    queueNext();
}

bool ScanEngine::retriedLate(const Probe &probe) const {
    return std::any_of(m_lateRetried.begin(), m_lateRetried.end(), [&probe](const Probe &p) {
        return p.setting == probe.setting && p.station == probe.station;
    });
}

void ScanEngine::addResult(const Probe &probe, ProbeVerdict verdict, const QString &what,
                           double responseMs) {
    ScanResult result;
    result.setting = probe.setting;
    result.station = probe.station;
    result.verdict = verdict;
    result.what = what;
    result.responseMs = responseMs;
    // A device is counted once, however many settings it answered at.
    const bool seen = std::any_of(m_results.begin(), m_results.end(), [&](const ScanResult &r) {
        return r.verdict == verdict && r.setting.port == probe.setting.port &&
               r.station == probe.station;
    });
    if (!seen) {
        if (verdict == ProbeVerdict::Controller)
            ++m_tally.controllers;
        else
            ++m_tally.otherDevices;
    }
    m_results.push_back(result);
    emit resultAdded(result);
    if (verdict == ProbeVerdict::Controller && m_stopAtFirstFind)
        m_foundEnough = true;
}

void ScanEngine::closeLine() {
    if (m_line) {
        // Deleted between probes or at the end: nothing of ours waits on it.
        delete m_line;
        m_line = nullptr;
    }
    if (m_port) {
        m_port->close();
        delete m_port;
        m_port = nullptr;
    }
    m_setting.reset();
    m_sent.clear();
}

void ScanEngine::finish() {
    closeLine();
    m_running = false;
    emit finished(m_tally.cancelled);
}

} // namespace tc

#include "moc_scan_engine.cpp"
