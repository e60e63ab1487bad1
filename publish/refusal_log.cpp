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

bool RefusalLog::admit(const QString &reason, int64_t nowMs) {
    if (m_open && nowMs - m_fromMs >= kWindowMs)
        m_summary = close();
    if (!m_open) {
        m_open = true;
        m_fromMs = nowMs;
    }
    ++m_total;
    if (m_total <= uint64_t(kLinesPerWindow))
        return true;
    ++m_counted;
    const auto it = std::find_if(m_reasons.begin(), m_reasons.end(),
                                 [&](const Reason &r) { return r.text == reason; });
    if (it != m_reasons.end())
        ++it->count;
    else if (int(m_reasons.size()) < kReasonsShown)
        m_reasons.push_back({reason, 1});
    else
        ++m_otherReasons;
    return false;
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
        s = QStringLiteral("%1 %2 秒内被拒绝 %3 条（前 %4 条已逐条记录）：%5")
                .arg(m_what)
                .arg(kWindowMs / 1000)
                .arg(Grouped(m_total))
                .arg(kLinesPerWindow)
                .arg(parts.join(QStringLiteral("；")));
    }
    m_open = false;
    m_total = 0;
    m_counted = 0;
    m_reasons.clear();
    m_otherReasons = 0;
    return s;
}

} // namespace tc
