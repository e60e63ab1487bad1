/*
 * Maps read outcomes to operator hints and decides when to say one. LineCounters passes in one
 * outcome per judged read; noteRead() keeps the last kRun failures in a ring and looks for a hint
 * in kHints when they all agree. LineHintText() searches the same table for the text.
 */
#include "diag/line_hint.h"

#include <algorithm>

namespace tc {
namespace {

struct HintText {
    LineHint hint;
    ReadOutcome outcome;
    const char *utf8;
};

// Other has no entry, so a run of it gives no hint. Streaming carries Stored, on which noteRead()
// returns before the lookup, so no read can select it. The texts name 5 reads and must follow
// kRun.
constexpr HintText kHints[] = {
    {LineHint::NoByte,       ReadOutcome::NoByte,
     "连续 5 次读取没有收到任何字节：请检查接线（A/B 是否接反）、站地址、波特率和数据格式，"
     "以及控制器的通讯设置。"                                                                                                   },
    {LineHint::Garbled,      ReadOutcome::Garbled,
     "连续 5 次读取收到的应答 CRC "
     "错误：波特率或数据格式与控制器不一致，或线路终端电阻、干扰有问题。"                                 },
    {LineHint::OtherStation, ReadOutcome::OtherStation,
     "连续 5 次收到其他站号的应答：线上另有主站，或站地址设置错误。"                                          },
    {LineHint::OwnEchoOnly,  ReadOutcome::OwnEchoOnly,
     "连续 5 次只收到自己发出的请求：串口适配器是会回显的 2 线适配器，回显之后没有控制器的应答。"},
    {LineHint::Exception,    ReadOutcome::Exception,
     "连续 5 次收到异常应答：控制器拒绝读取该寄存器。"                                                               },
    {LineHint::Streaming,    ReadOutcome::Stored,
     "线路上有其他设备持续发送数据：不属于任何请求的数据不断到来，面板照常按节拍发送自己的请求，"
     "来不及处理的数据已丢弃并计入“丢弃”计数。请检查线路上是否另有主站或设备在发送。"            },
};

} // namespace

QString LineHintText(LineHint hint) {
    for (const HintText &h : kHints)
        if (h.hint == hint)
            return QString::fromUtf8(h.utf8);
    return {};
}

std::optional<LineHint> HintRule::noteRead(ReadOutcome outcome) {
    if (outcome == ReadOutcome::Stored) {
        reset();
        return std::nullopt;
    }
    m_last[static_cast<size_t>(m_failed % kRun)] = outcome;
    ++m_failed;
    const bool same =
        std::all_of(m_last.begin(), m_last.end(), [&](ReadOutcome o) { return o == outcome; });
    std::optional<LineHint> pattern;
    // The count is needed as well, since reset() leaves m_last as it was: after five NoByte, one
    // stored reply and one more NoByte, all five entries agree but m_failed is 1.
    if (m_failed >= kRun && same)
        for (const HintText &h : kHints)
            if (h.outcome == outcome)
                pattern = h.hint;
    if (pattern == m_said)
        return std::nullopt;
    // A failure of another kind ends the pattern said last; a new one is said once.
    m_said = pattern;
    return pattern;
}

void HintRule::reset() {
    m_failed = 0;
    m_said.reset();
}

} // namespace tc
