/*
 * Turns the per-item outcomes of a restore into one line of text for the operator. A complete job
 * gets a short sentence; otherwise the line gives the stop reason, a count for each outcome and
 * the names of the items that were not written.
 */
#include "params/restore_summary.h"

#include <QStringList>

namespace tc {

// The switch has no default; a value outside the listed outcomes falls through to an empty string.
QString ItemOutcomeText(ItemOutcome outcome) {
    switch (outcome) {
    case ItemOutcome::Written:
        return QStringLiteral("已写入并回读一致");
    case ItemOutcome::DiffersAfterWrite:
        return QStringLiteral("写入后不同");
    case ItemOutcome::Refused:
        return QStringLiteral("被拒绝");
    case ItemOutcome::NoAnswer:
        return QStringLiteral("无应答");
    case ItemOutcome::NotTried:
        return QStringLiteral("未尝试");
    }
    return {};
}

int JobSummary::count(ItemOutcome outcome) const {
    int n = 0;
    for (const Item &i : items)
        n += i.outcome == outcome ? 1 : 0;
    return n;
}

// A stop reason makes the job incomplete even if each item was written. An empty list without one
// is complete, since 0 equals 0.
bool JobSummary::complete() const {
    return stopReason.isEmpty() && count(ItemOutcome::Written) == static_cast<int>(items.size());
}

QString JobSummary::text() const {
    if (complete())
        return items.empty() ? QStringLiteral("完成：没有要写入的项")
                             : QStringLiteral("完成：%1 项已写入并回读一致").arg(items.size());
    QStringList counts;
    // Outcomes with a count of zero are listed too, so the counts keep the same shape from job to
    // job.
    for (ItemOutcome o : kItemOutcomes)
        counts << QStringLiteral("%1 %2").arg(ItemOutcomeText(o)).arg(count(o));
    QString out =
        QStringLiteral("未完成%1：%2（共 %3 项）")
            .arg(stopReason.isEmpty() ? QString() : QStringLiteral("（%1）").arg(stopReason),
                 counts.join(QStringLiteral("，")))
            .arg(items.size());
    // Names follow the order of kItemOutcomes. Written items appear only in the counts, which
    // keeps the line to what needs attention.
    for (ItemOutcome o : kItemOutcomes) {
        if (o == ItemOutcome::Written)
            continue;
        QStringList names;
        for (const Item &i : items)
            if (i.outcome == o)
                names << i.name;
        if (!names.isEmpty())
            out += QStringLiteral("；%1：%2")
                       .arg(ItemOutcomeText(o), names.join(QStringLiteral("、")));
    }
    return out;
}

} // namespace tc
