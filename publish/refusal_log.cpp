/*
 * Bounds how many refusals get a line of their own and sums up the rest once per window. admit()
 * and count() both pass through openAt(), which ends a window that has run out before the new
 * refusal is counted, so totals of two windows never mix. A summary made that way waits in
 * m_summary until summary() takes it, while close() hands its own straight to the caller.
 */
#include "publish/refusal_log.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace tc {
namespace {

// "4,513": the count with its thousands grouped, as the operator reads a large one.
QString Grouped(uint64_t n) { return QLocale(QLocale::English).toString(qulonglong(n)); }

} // namespace

RefusalLog::RefusalLog(QString what) : m_what(std::move(what)) {}

void RefusalLog::openAt(int64_t nowMs) {
    // A window opened at 2,000 still takes a refusal at 11,999; one at 12,000 starts the next.
    if (m_open && nowMs - m_fromMs >= kWindowMs)
        m_summary = close();
    if (!m_open) {
        m_open = true;
        m_fromMs = nowMs;
    }
}

void RefusalLog::countReason(const QString &reason, uint64_t n) {
    m_counted += n;
    const auto it = std::find_if(m_reasons.begin(), m_reasons.end(),
                                 [&](const Reason &r) { return r.text == reason; });
    // Reasons stay in order of first appearance: a fifth distinct one goes to m_otherReasons,
    // while the four named ones go on counting.
    if (it != m_reasons.end())
        it->count += n;
    else if (int(m_reasons.size()) < kReasonsShown)
        m_reasons.push_back({reason, n});
    else
        m_otherReasons += n;
}

bool RefusalLog::admit(const QString &reason, int64_t nowMs) {
    openAt(nowMs);
    ++m_total;
    if (m_own < uint64_t(kLinesPerWindow)) {
        ++m_own;
        return true;
    }
    countReason(reason, 1);
    return false;
}

void RefusalLog::count(const QString &reason, uint64_t n, int64_t nowMs) {
    if (n == 0)
        return;
    openAt(nowMs);
    m_total += n;
    countReason(reason, n);
}

std::optional<QString> RefusalLog::summary() {
    std::optional<QString> s = std::move(m_summary);
    m_summary.reset();
    return s;
}

std::optional<QString> RefusalLog::close() {
    std::optional<QString> s;
    if (m_open && m_counted > 0) {
        QStringList parts;
        for (const Reason &r : m_reasons)
            parts << QStringLiteral("%1 %2 条").arg(r.text, Grouped(r.count));
        if (m_otherReasons > 0)
            parts << QStringLiteral("其他原因 %1 条").arg(Grouped(m_otherReasons));
        // The reasons are filled in last, so a "%1" inside one is not taken for a placeholder.
        s = QStringLiteral("%1 %2 秒内被拒绝 %3 条（其中 %4 条已逐条记录）：%5")
                .arg(m_what)
                .arg(kWindowMs / 1000)
                .arg(Grouped(m_total))
                .arg(m_own)
                .arg(parts.join(QStringLiteral("；")));
    }
    m_open = false;
    m_total = 0;
    m_counted = 0;
    m_own = 0;
    m_reasons.clear();
    m_otherReasons = 0;
    return s;
}

} // namespace tc
