/*
 * Turns the panel core's line events into totals, response times and operator hints, and formats
 * them as text. Each event handler first drops the hint left by the event before it, then updates
 * the counters. A read stays open in m_read while chunks add to it, and closeRead() passes its one
 * outcome to the hint rule. Stray and dropped chunks reach their hint through noteStray() instead.
 */
#include "diag/line_counters.h"

#include "modbus/crc.h"

#include <QStringList>

#include <numeric>

namespace tc {
namespace {

// The reason is used as an index, so it must be a real one; the enum's last entry, Count, only
// sizes the array and would index one past its end.
void Count(LineCounts &c, RefusalReason reason) { ++c.refused[static_cast<size_t>(reason)]; }

RefusalReason ReasonOf(ReplyStatus status) {
    switch (status) {
    case ReplyStatus::BadCrc:
        return RefusalReason::Crc;
    case ReplyStatus::WrongStation:
        return RefusalReason::Station;
    case ReplyStatus::WrongFunction:
        return RefusalReason::Function;
    case ReplyStatus::BadByteCount:
        return RefusalReason::ByteCount;
    case ReplyStatus::TooShort:
    case ReplyStatus::Ok:
    case ReplyStatus::Exception:
        break;
    }
    return RefusalReason::Length;
}

} // namespace

uint64_t LineCounts::exceptionsTotal() const {
    // The start value sets the type of the sum: a plain 0 would add up in int and lose the high
    // bits of large counts.
    return std::accumulate(exceptions.begin(), exceptions.end(), uint64_t{0});
}

uint64_t LineCounts::refusedTotal() const {
    return std::accumulate(refused.begin(), refused.end(), uint64_t{0}) + exceptionsTotal();
}

ReadOutcome LineCounters::Classify(const ChunkEvent &event) {
    switch (event.verdict) {
    case ChunkVerdict::Decoded:
    case ChunkVerdict::JobReply:
        return ReadOutcome::Stored;
    case ChunkVerdict::OwnRequest:
        return ReadOutcome::OwnEchoOnly;
    case ChunkVerdict::LateReply:
        // A late reply answers an older request, so it cannot make this read a success. Other has
        // no hint of its own, yet it breaks up a run of like failures.
        return ReadOutcome::Other;
    case ChunkVerdict::WriteEcho:
    case ChunkVerdict::BadWriteEcho:
    case ChunkVerdict::Refused:
        break;
    }
    // With the echo skipped, the reply starts at byte 8: of a 15-byte chunk only the last 7 go
    // through the CRC check, as that CRC covers the reply alone.
    const qsizetype at = event.adapterEchoSkipped ? 8 : 0;
    const auto *p = reinterpret_cast<const uint8_t *>(event.bytes.constData()) + at;
    const auto n = static_cast<int32_t>(event.bytes.size() - at);
    // A reply whose own CRC fails was garbled on the way, whatever its first byte claims:
    // noise or a foreign baud rate makes "another station" out of random bytes too.
    if (!CrcMatches(p, n))
        return ReadOutcome::Garbled;
    if (event.status == ReplyStatus::WrongStation)
        return ReadOutcome::OtherStation;
    if (event.status == ReplyStatus::Exception)
        return ReadOutcome::Exception;
    return ReadOutcome::Other;
}

// The hint is cleared before closeRead() runs, because closing may set a new one. A write that
// goes out while a read has received nothing drops that read unjudged, so it does not count as a
// NoByte failure.
void LineCounters::frameSent(const FrameSentEvent &event) {
    m_newHint.reset();
    // A write between a read and its answer does not end the read unless the read had an
    // answer already: the poll pauses while a write waits for its echo.
    if (event.kind == RequestKind::Read ||
        (m_read && (m_read->stored || m_read->first || m_read->ownEcho)))
        closeRead();
    else
        m_read.reset();
    ++m_counts.requestsSent;
    m_counts.bytesSent += event.frame.size();
    if (event.kind == RequestKind::Read) {
        ++m_counts.readsSent;
        m_read = OpenRead{};
        // The send time is also the read's identity: readUnanswered() compares it before closing.
        m_read->sentUs = event.lineUs;
    } else {
        ++m_counts.writesSent;
    }
}

void LineCounters::chunkReceived(const ChunkEvent &event) {
    m_newHint.reset();
    ++m_counts.chunksReceived;
    m_counts.bytesReceived += static_cast<uint64_t>(event.bytes.size());
    if (event.stray) {
        ++m_counts.strayChunks;
        noteStray(event.firstByteUs, 1);
    } else if (m_stray.said && event.firstByteUs - m_stray.lastUs > kStrayWindowUs) {
        // A chunk that is not stray, more than 5 seconds after the last stray one, ends the
        // streaming pattern; its hint can then be said again.
        m_stray = {};
    }
    switch (event.verdict) {
    case ChunkVerdict::Decoded:
        ++m_counts.repliesStored;
        break;
    case ChunkVerdict::JobReply:
        ++m_counts.jobReplies;
        break;
    case ChunkVerdict::LateReply:
        Count(m_counts, RefusalReason::Late);
        break;
    case ChunkVerdict::OwnRequest:
        ++m_counts.ownEchoOnly;
        break;
    case ChunkVerdict::Refused:
        if (event.status == ReplyStatus::Exception)
            ++m_counts.exceptions[event.exceptionCode];
        else
            Count(m_counts, ReasonOf(event.status));
        break;
    case ChunkVerdict::WriteEcho:
    case ChunkVerdict::BadWriteEcho:
        break; // counted by the write's end
    }

    // The response time is the first byte of the first chunk after the request: the second
    // piece of a split reply, a late answer to an older request and our own echo are not
    // the controller answering this request.
    if (event.requestLineUs && event.requestLineUs != m_timedRequestUs &&
        event.verdict != ChunkVerdict::LateReply && event.verdict != ChunkVerdict::OwnRequest) {
        m_timedRequestUs = event.requestLineUs;
        // Refused replies and write echoes are timed like stored ones. A request at 1,000,000 us
        // whose first byte comes at 1,012,300 us adds 12,300 us.
        m_times.add(event.firstByteUs - *event.requestLineUs);
    }

    if (!m_read)
        return;
    const ReadOutcome outcome = Classify(event);
    // The three notes are kept apart because closeRead() ranks them later: garbled bytes followed
    // by a stored reply still end as Stored, and of two failing chunks the first is kept.
    if (outcome == ReadOutcome::Stored)
        m_read->stored = true;
    else if (outcome == ReadOutcome::OwnEchoOnly)
        m_read->ownEcho = true;
    else if (!m_read->first)
        m_read->first = outcome;
}

// The total goes up in any case, but the open read is judged only if it is the one that timed out.
// If it received garbled bytes it ends as Garbled here, not as NoByte.
void LineCounters::readUnanswered(const ReadUnansweredEvent &event) {
    m_newHint.reset();
    ++m_counts.readsUnanswered;
    if (m_read && m_read->sentUs == event.requestLineUs)
        closeRead();
}

// Writes do not feed the hint rule. A cancelled write adds to no counter, so the three results can
// sum to less than writesSent.
void LineCounters::writeEnded(const WriteEndedEvent &event) {
    m_newHint.reset();
    switch (event.outcome) {
    case WriteOutcome::Confirmed:
        ++m_counts.writesConfirmed;
        break;
    case WriteOutcome::Refused:
        ++m_counts.writesRefused;
        break;
    case WriteOutcome::Released:
        ++m_counts.writesReleased;
        break;
    case WriteOutcome::Cancelled:
        break;
    }
}

// Opening restarts the since-open times and the run of failures, and drops a read sent before it.
// The totals in m_counts run on; only reset() clears them.
void LineCounters::portChanged(const PortEvent &event) {
    m_newHint.reset();
    if (event.change == PortChange::Opened) {
        m_times.restartSinceOpen();
        m_read.reset();
        m_hints.reset();
    }
}

void LineCounters::lineOverflow(const LineOverflowEvent &event) {
    m_newHint.reset();
    m_counts.droppedChunks += event.chunks;
    m_counts.droppedBytes += event.bytes;
    // Bytes were thrown away: that alone is the pattern.
    noteStray(event.lineUs, kStrayChunks);
}

// The window is fixed at its first chunk and does not slide. Strays at 0, 1, 2, 3, 4 and 5 s make
// six within it and give the hint; 1.1 s apart, the sixth comes at 5.5 s and starts a new window
// with a count of 1. The said flag outlives the window, so a continuing stream is not announced
// twice.
void LineCounters::noteStray(int64_t lineUs, int weight) {
    if (m_stray.count == 0 || lineUs - m_stray.fromUs > kStrayWindowUs) {
        m_stray.fromUs = lineUs;
        m_stray.count = 0;
    }
    m_stray.count += weight;
    m_stray.lastUs = lineUs;
    if (!m_stray.said && m_stray.count >= kStrayChunks) {
        m_stray.said = true;
        m_newHint = LineHint::Streaming;
    }
}

// Streaming comes first, so it hides a hint from failing reads until it ends.
std::optional<LineHint> LineCounters::currentHint() const {
    if (m_stray.said)
        return LineHint::Streaming;
    return m_hints.current();
}

void LineCounters::reset() {
    m_counts = {};
    m_times.reset();
    m_hints.reset();
    m_read.reset();
    m_timedRequestUs.reset();
    m_newHint.reset();
    m_stray = {};
}

// Does nothing when no read is open, which keeps a read closed by its timeout from being judged
// again at the next request. A stored reply outranks a failing chunk, and that outranks our own
// echo; NoByte stays only if nothing arrived.
void LineCounters::closeRead() {
    if (!m_read)
        return;
    ReadOutcome outcome = ReadOutcome::NoByte;
    if (m_read->stored)
        outcome = ReadOutcome::Stored;
    else if (m_read->first)
        outcome = *m_read->first;
    else if (m_read->ownEcho)
        outcome = ReadOutcome::OwnEchoOnly;
    m_read.reset();
    // Stored goes to the rule too, as a success is what ends a run of failures.
    m_newHint = m_hints.noteRead(outcome);
}

// QString::number() ignores the locale, so the decimal sign is a dot everywhere: 980 us gives
// "1.0".
QString MsText(int64_t us) { return QString::number(static_cast<double>(us) / 1000.0, 'f', 1); }

QString CountsSummary(const LineCounts &c, const ResponseSummary &recent) {
    QString line =
        QStringLiteral("请求 %1  存储 %2  拒收 %3  无应答 %4  写入 确认 %5 拒绝 %6 放弃 %7")
            .arg(c.requestsSent)
            .arg(c.repliesStored)
            .arg(c.refusedTotal())
            .arg(c.readsUnanswered)
            .arg(c.writesConfirmed)
            .arg(c.writesRefused)
            .arg(c.writesReleased);
    if (recent.count > 0)
        line += QStringLiteral("  响应 平均 %1 ms，95% %2 ms")
                    .arg(MsText(recent.meanUs), MsText(recent.p95Us));
    return line;
}

} // namespace tc

namespace tc {
namespace {

QString TimesText(const ResponseSummary &s) {
    if (s.count == 0)
        return QStringLiteral("—");
    return QStringLiteral("%1 / %2 / %3 / %4 ms（%5 次）")
        .arg(MsText(s.minUs), MsText(s.meanUs), MsText(s.p95Us), MsText(s.maxUs))
        .arg(s.count);
}

// Lists only the codes that occurred, in rising order, as two hex digits: three of code 2 and one
// of code 11 give "02: 3，0B: 1".
QString ExceptionsText(const LineCounts &c) {
    QStringList parts;
    for (size_t code = 0; code < c.exceptions.size(); ++code)
        if (c.exceptions[code])
            parts << QStringLiteral("%1: %2")
                         .arg(QString::number(code, 16).toUpper().rightJustified(2, u'0'))
                         .arg(c.exceptions[code]);
    return parts.isEmpty() ? QStringLiteral("0") : parts.join(QStringLiteral("，"));
}

} // namespace

// Row order and captions shape the monitor's table: CountersHtml() sets neighbours side by side
// and gives a line of its own to each caption starting with "响应时间".
std::vector<CounterRow> CounterRows(const LineCounts &c, const ResponseSummary &recent,
                                    const ResponseSummary &sinceOpen) {
    const auto n = [](uint64_t v) { return QString::number(v); };
    const auto refused = [&](RefusalReason r) { return n(c.refused[static_cast<size_t>(r)]); };
    return {
        {QStringLiteral("发送的请求"),                                               n(c.requestsSent)                                           },
        {QStringLiteral("已存储的应答"),                                            n(c.repliesStored)                                          },
        {QStringLiteral("拒收：CRC"),                                                  refused(RefusalReason::Crc)                                 },
        {QStringLiteral("拒收：站号"),                                               refused(RefusalReason::Station)                             },
        {QStringLiteral("拒收：功能码"),                                            refused(RefusalReason::Function)                            },
        {QStringLiteral("拒收：字节数"),                                            refused(RefusalReason::ByteCount)                           },
        {QStringLiteral("拒收：长度"),                                               refused(RefusalReason::Length)                              },
        {QStringLiteral("拒收：异常（代码: 次数）"),                           ExceptionsText(c)                                           },
        {QStringLiteral("拒收：迟到"),                                               refused(RefusalReason::Late)                                },
        {QStringLiteral("仅有适配器回显"),                                         n(c.ownEchoOnly)                                            },
        {QStringLiteral("无应答的读取"),                                            n(c.readsUnanswered)                                        },
        {QStringLiteral("不属于任何请求的数据块"),                             n(c.strayChunks)                                            },
        {QStringLiteral("丢弃：数据块 / 字节"),
         QStringLiteral("%1 / %2").arg(c.droppedChunks).arg(c.droppedBytes)                                                                           },
        {QStringLiteral("写入回显：确认 / 拒绝 / 放弃"),                       QStringLiteral("%1 / %2 / %3")
                                                             .arg(c.writesConfirmed)
                                                             .arg(c.writesRefused)
                                                             .arg(c.writesReleased)},
        {QStringLiteral("响应时间 最近 100 次：最小 / 平均 / 95% / 最大"),  TimesText(recent)                                           },
        {QStringLiteral("响应时间 自打开串口：最小 / 平均 / 95% / 最大"), TimesText(sinceOpen)                                        },
    };
}

} // namespace tc
