/*
 * Reads the listed stations one after another over the shared line and keeps the last reading of
 * each. A round for one station is block 2 (status, program, decimal point) and then block 0 (PV,
 * SV, output), because the values need the decimal point read before them. pump() sends the next
 * request when none is pending, ended() takes its outcome and moves m_at and m_block on, and
 * store() writes the registers into the reading. No round is started for the panel's own station;
 * its blocks arrive through notePanelBlock() and end in the same store().
 */
#include "overview/station_poller.h"

#include "controller/register_table.h"
#include "controller/status_word.h"
#include "line/line_master.h"
#include "serial/serial_link.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <string_view>

namespace tc {

TRegisterImage StationReading::image() const {
    TRegisterImage image{};
    image.PV = pv;
    image.SV = sv;
    image.OUTL = outl;
    image.StatusWord = status;
    image.RunGroup = runGroup;
    image.RunSegment = runSegment;
    image.DecimalPoint = static_cast<uint8_t>(decimalPoint);
    return image;
}
namespace {

// Where an item stands in its block, from the register table.
constexpr const RegisterItem &Item(std::string_view name) {
    for (const RegisterItem &i : kRegisterTable)
        if (i.name == name)
            return i;
    return kRegisterTable[0];
}
constexpr const RegisterItem &kPv = Item("PV");
constexpr const RegisterItem &kSv = Item("SV");
constexpr const RegisterItem &kOutl = Item("OUTL");
constexpr const RegisterItem &kStatus = Item("StatusWord");
constexpr const RegisterItem &kRunGroup = Item("RunGroup");
constexpr const RegisterItem &kRunSegment = Item("RunSegment");
constexpr const RegisterItem &kDecimalPoint = Item("DP");
// pump() asks for blocks 2 and 0 alone, so a register moved to another block in the table stops
// the build here.
static_assert(kPv.block == 0 && kSv.block == 0 && kOutl.block == 0, "a round's values block");
static_assert(kStatus.block == 2 && kRunGroup.block == 2 && kRunSegment.block == 2 &&
                  kDecimalPoint.block == 2,
              "a round's first block");

// Register words arrive unsigned; 0xFFF6 means -10.
int16_t WordAsSigned(uint16_t word) { return static_cast<int16_t>(word); }

QString StationName(const OverviewStation &s) { return QStringLiteral("站 %1").arg(s.station); }

} // namespace

StationPoller::StationPoller(LineMaster &line, QObject *parent)
    : QObject(parent), m_line(line), m_timer(new QTimer(this)),
      m_wallMs([] { return QDateTime::currentMSecsSinceEpoch(); }) {
    // Nothing of the line tells when "通讯" is ticked or the port opened: the poller looks
    // four times a second, and at once after each of its reads.
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &StationPoller::pump);
    connect(&m_line, &LineMaster::panelLineChanged, this, [this](CancelReason reason) {
        // Communication unticked: the read on its way goes with the panel's.
        if (reason == CancelReason::CommunicationOff && m_pending)
            m_line.cancel(m_pending);
        m_panelRoundStarted = false; // the panel's station, or its readings, start again
    });
}

QString StationPoller::changeStations(const std::vector<OverviewStation> &stations,
                                      const QString &what) {
    // The check runs before anything is touched, so a refusal leaves both the list and the
    // settings as they were.
    if (m_listCheck)
        if (QString why = m_listCheck(what); !why.isEmpty())
            return why;
    setStations(stations);
    OverviewSettings settings;
    settings.stations = stations;
    settings.polling = m_polling;
    SaveOverviewSettings(settings);
    return {};
}

void StationPoller::setStations(const std::vector<OverviewStation> &stations) {
    std::vector<StationReading> readings;
    for (const OverviewStation &s : stations) {
        // A station that stays in the list keeps its reading, matched by address, so renaming or
        // moving it loses no values; a new one starts empty.
        const int was = indexOf(s.station);
        StationReading r = was >= 0 ? m_readings[static_cast<size_t>(was)] : StationReading{};
        r.id = s;
        readings.push_back(r);
    }
    m_readings = std::move(readings);
    // m_skip runs parallel to m_readings and must be resized with it; the zeros also give silent
    // stations a turn at once.
    m_skip.assign(m_readings.size(), 0);
    m_at = 0;
    m_block = 2;
    if (m_pending)
        m_line.cancel(m_pending); // its station may be gone; its round starts again
    for (int i = 0; i < static_cast<int>(m_readings.size()); ++i)
        emit readingChanged(i);
}

void StationPoller::setPolling(bool on) {
    m_polling = on;
    if (on) {
        m_timer->start();
        pump();
    } else {
        m_timer->stop();
        if (m_pending)
            m_line.cancel(m_pending);
    }
}

bool StationPoller::lineAllows() const {
    return m_polling && m_line.communication() && m_line.link() && m_line.link()->isOpen();
}

int StationPoller::indexOf(uint8_t station) const {
    for (size_t i = 0; i < m_readings.size(); ++i)
        if (m_readings[i].id.station == station)
            return static_cast<int>(i);
    return -1;
}

void StationPoller::pump() {
    // One request at a time: the next goes out once m_pending is cleared.
    if (m_pending || !lineAllows() || m_readings.empty())
        return;
    // The next station whose round is due: not the panel's own, not one being skipped.
    const size_t n = m_readings.size();
    // There are n + 1 tries, because the first may only use up a skip: with one station and m_skip
    // 1, the first try lowers it to 0 and the second wraps round and asks. When no station is due
    // the loop ends, and the next tick tries again.
    for (size_t tried = 0; tried <= n; ++tried) {
        if (m_at >= n) {
            m_at = 0;
            m_block = 2;
        }
        const StationReading &r = m_readings[m_at];
        const bool own = m_line.station() && *m_line.station() == r.id.station;
        // Tested at the start of a round only, so a round whose block 2 has answered still gets
        // its block 0. The panel's own station uses up no skips.
        if (m_block == 2 && (own || m_skip[m_at] > 0)) {
            if (!own)
                --m_skip[m_at];
            ++m_at;
            continue;
        }
        LineRequest request;
        request.kind = RequestKind::Read;
        request.purpose = RequestPurpose::OverviewRead;
        request.source = RequestSource::Overview;
        request.station = r.id.station;
        request.first = kBlockFirstRegister[m_block];
        request.count = kBlockRegisters;
        request.followsPanel = false; // another station than the panel's
        const uint8_t station = r.id.station;
        const int block = m_block;
        // A request the line refuses at once ends before submit returns.
        m_pending = m_line.nextRequestId();
        const uint64_t id = m_line.submit(
            request, [this, station, block](const LineOutcome &o) { ended(station, block, o); });
        // ended() may already have run inside submit; the id is kept only while the line still
        // holds the request, or pump() would wait for it forever.
        m_pending = m_line.pending(id) ? id : 0;
        return;
    }
}

void StationPoller::ended(uint8_t station, int block, const LineOutcome &outcome) {
    m_pending = 0;
    const int index = indexOf(station);
    // An outcome for a place the round has left is dropped; the timer's next tick goes on from the
    // new place.
    if (index < 0 || static_cast<size_t>(index) != m_at || block != m_block)
        return; // the list changed meanwhile
    StationReading &r = m_readings[static_cast<size_t>(index)];
    switch (outcome.result) {
    case RequestResult::Answered:
        answered(r, index, block, outcome.registers);
        break;
    case RequestResult::NoAnswer:
    case RequestResult::Refused:
    case RequestResult::Exception:
        missed(r, index);
        break;
    case RequestResult::Cancelled:
        break; // asked again in its turn
    }
    // Through the event loop rather than directly, since requests refused inside submit would
    // otherwise nest pump() and ended() ever deeper.
    QTimer::singleShot(0, this, &StationPoller::pump);
}

void StationPoller::answered(StationReading &r, int index, int block,
                             const std::vector<uint16_t> &regs) {
    // A short reply counts as missed, as store() indexes the registers without checking.
    if (regs.size() < static_cast<size_t>(kBlockRegisters))
        return missed(r, index);
    // Tells returning() that this block comes from the overview's own read; the panel's blocks
    // reach store() with it unset.
    m_readingOwn = true;
    store(r, index, block, regs, m_roundDecimalPoint, true);
    m_readingOwn = false;
    if (block == 2) {
        m_block = 0;
    } else {
        m_block = 2;
        ++m_at;
    }
}

void StationPoller::store(StationReading &r, int index, int block,
                          const std::vector<uint16_t> &regs, uint16_t &roundDecimalPoint,
                          bool sayLamps) {
    // roundDecimalPoint belongs to the caller: own reads and the panel's blocks keep separate
    // ones, as their rounds can interleave.
    const int64_t now = m_wallMs();
    r.lastReplyMs = now;
    if (returning(r, block)) {
        // Back after a silence: its row stays marked, with no value shown as current, until
        // a whole round of its own has answered (this block 2, then its block 0).
        r.valuesKnown = false;
    } else {
        // Sent before the count is cleared, because the text names it. After 3 misses, with block
        // 2 and then block 0 answering an own read, the message comes at block 0 and says 3.
        if (r.link == StationReading::Link::Silent)
            emit stationEvent(
                r.id.station, false,
                StationName(r.id) +
                    QStringLiteral(" 通讯恢复：中断期间 %1 次读取无应答").arg(r.missedInARow));
        r.link = StationReading::Link::Answering;
        r.missedInARow = 0;
        r.silentSinceMs = 0;
    }
    if (block == 2) {
        // Before its first reading a station's lamps count as dark.
        const uint16_t before = r.statusKnown ? r.status : 0;
        r.status = regs[kStatus.index];
        r.runGroup = WordAsSigned(regs[kRunGroup.index]);
        r.runSegment = WordAsSigned(regs[kRunSegment.index]);
        r.statusKnown = true;
        // Only the low byte is kept, so 0x0301 gives 1. It waits here for the block 0 that
        // follows.
        roundDecimalPoint = regs[kDecimalPoint.index] & 0xFF;
        if (sayLamps)
            sayStatusChanges(r, before);
    } else {
        r.pv = WordAsSigned(regs[kPv.index]);
        r.sv = WordAsSigned(regs[kSv.index]);
        r.outl = WordAsSigned(regs[kOutl.index]);
        r.decimalPoint = roundDecimalPoint;
        r.valuesKnown = true;
        ++r.valueReadings;
    }
    emit readingChanged(index);
}

// A silent station's first block of a round, read by the overview itself: the start of its
// return, not yet its end.
bool StationPoller::returning(const StationReading &r, int block) const {
    return r.link == StationReading::Link::Silent && block == 2 && m_readingOwn;
}

void StationPoller::sayStatusChanges(const StationReading &r, uint16_t before) {
    const auto text = [](std::string_view s) {
        return QLatin1String(s.data(), static_cast<int>(s.size()));
    };
    // Each lamp is compared by its own mask, so one reading can send several messages; a first
    // reading sends one for each lit lamp.
    for (const StatusLamp &lamp : kStatusLamps)
        if ((before & lamp.mask) != (r.status & lamp.mask))
            emit stationEvent(
                r.id.station, true,
                StationName(r.id) + QLatin1Char(' ') + text(lamp.caption) +
                    ((r.status & lamp.mask) ? QStringLiteral(" 亮") : QStringLiteral(" 灭")));
    const std::string_view errorBefore = StatusErrorText(before);
    const std::string_view errorNow = StatusErrorText(r.status);
    if (errorBefore == errorNow)
        return;
    if (errorNow.empty())
        emit stationEvent(r.id.station, true,
                          StationName(r.id) +
                              QStringLiteral(" PV 错误 %1 消除").arg(text(errorBefore)));
    else
        emit stationEvent(r.id.station, true,
                          StationName(r.id) + QStringLiteral(" PV 显示 %1").arg(text(errorNow)));
}

void StationPoller::notePanelBlock(uint8_t station, int block, const TRegisterImage &image,
                                   bool decimalPointKnown) {
    const int index = indexOf(station);
    if (index < 0 || (block != 0 && block != 2))
        return;
    // The panel's decoded values are turned back into register words, so store() handles both
    // sources alike; words it does not read stay zero.
    std::vector<uint16_t> regs(kBlockRegisters, 0);
    if (block == 2) {
        regs[kStatus.index] = image.StatusWord;
        regs[kRunGroup.index] = static_cast<uint16_t>(image.RunGroup);
        regs[kRunSegment.index] = static_cast<uint16_t>(image.RunSegment);
        regs[kDecimalPoint.index] = image.DecimalPoint;
    } else {
        regs[kPv.index] = static_cast<uint16_t>(image.PV);
        regs[kSv.index] = static_cast<uint16_t>(image.SV);
        regs[kOutl.index] = static_cast<uint16_t>(image.OUTL);
    }
    StationReading &r = m_readings[static_cast<size_t>(index)];
    if (block == 0 && (!decimalPointKnown || !m_panelRoundStarted)) {
        // The panel holds its scaled values back until it knows the decimal point; so does
        // its row here.
        r.valuesKnown = false;
        return;
    }
    // Set by block 2 and cleared when the panel's line changes, so block 0 waits for a decimal
    // point read after the change.
    m_panelRoundStarted = m_panelRoundStarted || block == 2;
    // The false keeps lamp and error changes of the panel's station from being announced here.
    store(r, index, block, regs, m_panelDecimalPoint, false);
}

void StationPoller::missed(StationReading &r, int index) {
    ++r.missedInARow;
    if (r.link != StationReading::Link::Silent) {
        // Taken at the first miss only, so the silence is counted from there and announced once.
        r.silentSinceMs = m_wallMs();
        emit stationEvent(r.id.station, false, StationName(r.id) + QStringLiteral(" 通讯中断"));
    }
    r.link = StationReading::Link::Silent;
    // The wait doubles with each miss in a row: 1, 2, 4 and then 8 turns, held to
    // kMaxSkippedRounds at most.
    const int shift = std::min(r.missedInARow - 1, 3);
    m_skip[static_cast<size_t>(index)] = std::min(1 << shift, kMaxSkippedRounds);
    // Its round ends here: one timeout a round at most.
    m_block = 2;
    ++m_at;
    emit readingChanged(index);
}

} // namespace tc

#include "moc_station_poller.cpp"
