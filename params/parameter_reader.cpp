/*
 * Reads a layout's readable registers over the line and builds a ParameterSet from them. After
 * start has grouped the registers into spans, next submits one span, and done stores the answer,
 * reports progress and calls next again, so one request is pending at a time. Once the spans are
 * used up, next builds the set, and end closes the run with the finished signal.
 */
#include "params/parameter_reader.h"

#include "line/line_master.h"

#include <QDateTime>
#include <algorithm>
#include <map>

namespace tc {

ParameterReader::ParameterReader(LineMaster &line, const RegisterLayout &layout, QObject *parent)
    : QObject(parent), m_line(line), m_layout(layout) {}

void ParameterReader::start() {
    std::vector<int> regs;
    m_readableItems = 0;
    for (const LayoutItem &l : m_layout.items())
        if (l.readable()) {
            regs.push_back(l.readRegister);
            ++m_readableItems;
        }
    std::sort(regs.begin(), regs.end());
    regs.erase(std::unique(regs.begin(), regs.end()), regs.end());
    m_spans.clear();
    // This needs the sorted list. A span reads across gaps: with kMaxSpan at 4 or more, registers
    // 10, 12 and 13 become first 10, count 4, and 11 is read along. The test keeps count within
    // kMaxSpan.
    for (int r : regs) {
        if (!m_spans.empty() && r - m_spans.back().first < kMaxSpan)
            m_spans.back().count = r - m_spans.back().first + 1;
        else
            m_spans.push_back({r, 1});
    }
    // Indexed by register number, hence the highest number plus one; -1 marks a register not yet
    // read.
    m_registers.assign(regs.empty() ? 0 : static_cast<size_t>(regs.back() + 1), -1);
    m_spanAt = 0;
    m_running = true;
    m_cancelled = false;
    emit progress(0, m_readableItems);
    next();
}

void ParameterReader::cancel() {
    if (!m_running)
        return;
    // A request already on the line is left to finish; the flag then ends the run in done or next.
    m_cancelled = true;
    if (m_line.onLineId() != m_requestId)
        m_line.cancel(m_requestId); // queued or waiting to be asked again: it never goes out
}

void ParameterReader::next() {
    if (m_cancelled)
        return end(false, QStringLiteral("已取消"));
    if (m_spanAt >= m_spans.size()) {
        // Texts follow the decimal point just read.
        ParameterSet s;
        s.time = QDateTime::currentDateTime()
                     .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                     .toString(Qt::ISODateWithMs);
        s.panelVersion = PanelVersion();
        s.station = m_line.station().value_or(0);
        s.profile = m_layout.profileName();
        // The decimal point must be known before the loop below, which forms each text with it.
        // Only the low byte counts: 0x0101 gives 1.
        if (const LayoutItem *dp = m_layout.find(QStringLiteral("DP")); dp && dp->readable())
            s.decimalPoint = m_registers[static_cast<size_t>(dp->readRegister)] & 0xFF;
        for (const LayoutItem &l : m_layout.items()) {
            ParameterEntry e;
            e.menu =
                l.item->menu ? QString::number(static_cast<int>(*l.item->menu) + 1) : QString();
            e.name = l.name();
            e.readable = l.readable();
            e.readRegister = l.readRegister;
            e.writeRegister = l.writeRegister;
            if (e.readable) {
                const int word = m_registers[static_cast<size_t>(l.readRegister)];
                e.raw = static_cast<uint16_t>(l.lowByte ? (word & 0xFF) : word);
                e.text = ValueText(l, e.raw, s.decimalPoint);
            }
            s.entries.push_back(e);
        }
        // Replaced only after the last span, so a failed or cancelled run leaves the earlier set
        // in place.
        m_set = std::move(s);
        return end(true, {});
    }
    const Span span = m_spans[m_spanAt];
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::BackupRead;
    request.source = RequestSource::ParameterWindow;
    request.station = m_line.station().value_or(1);
    request.first = static_cast<uint16_t>(span.first);
    request.count = static_cast<uint16_t>(span.count);
    request.retryWhenBusy = true;
    m_requestId = m_line.submit(request, [this](const LineOutcome &o) { done(o); });
}

void ParameterReader::done(const LineOutcome &o) {
    if (!m_running)
        return;
    if (o.result == RequestResult::Exception && o.exceptionCode == kBusyException && !m_cancelled)
        return end(false, QStringLiteral("控制器忙（异常 06），已重试 %1 次").arg(o.busyRetries));
    if (o.result != RequestResult::Answered)
        return end(false, m_cancelled ? QStringLiteral("已取消")
                                      : QStringLiteral("读取失败：%1").arg(OutcomeText(o)));
    const Span span = m_spans[m_spanAt];
    for (int k = 0; k < span.count && k < static_cast<int>(o.registers.size()); ++k)
        m_registers[static_cast<size_t>(span.first + k)] = o.registers[static_cast<size_t>(k)];
    int itemsDone = 0;
    // Items are counted, not registers: two items sharing a register advance together, and
    // registers read across a gap add nothing.
    for (const LayoutItem &l : m_layout.items())
        if (l.readable() && m_registers[static_cast<size_t>(l.readRegister)] >= 0)
            ++itemsDone;
    emit progress(itemsDone, m_readableItems);
    ++m_spanAt;
    next();
}

void ParameterReader::end(bool ok, const QString &error) {
    // Cleared before the signal, so that a directly connected slot may call start again without
    // its new run being marked as stopped.
    m_running = false;
    emit finished(ok, error);
}

} // namespace tc

#include "moc_parameter_reader.cpp"
