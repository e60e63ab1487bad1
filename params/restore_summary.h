#pragma once
#include <QString>
#include <vector>

namespace tc {

// What became of one item the operator chose to restore.
enum class ItemOutcome {
    Written,           // echoed, and read back as the file's value
    DiffersAfterWrite, // echoed, but the controller reads back another value (clamped)
    Refused,           // not written: the panel cannot write it truly, or the controller refused
    NoAnswer,          // the controller did not answer, and its value is not known
    NotTried,          // the restore ended before it
};
inline constexpr ItemOutcome kItemOutcomes[] = {
    ItemOutcome::Written, ItemOutcome::DiffersAfterWrite, ItemOutcome::Refused,
    ItemOutcome::NoAnswer, ItemOutcome::NotTried};

// "已写入并回读一致", "写入后不同", "被拒绝", "无应答", "未尝试".
QString ItemOutcomeText(ItemOutcome outcome);

// A job's account of the items chosen: "完成" only when every one was written and read back
// as the file's value; otherwise "未完成" with the count of each outcome (they add up to the
// items chosen) and the items of each outcome named:
//   "完成：3 项已写入并回读一致"
//   "未完成（已取消）：已写入并回读一致 1，写入后不同 0，被拒绝 1，无应答 0，未尝试 2（共 4 项）；
//    被拒绝：ALD1；未尝试：S1、T1"
struct JobSummary {
    struct Item {
        QString name;
        ItemOutcome outcome;
    };
    std::vector<Item> items;
    QString stopReason; // why the job ended early ("已取消", "控制器 10 秒无应答，已放弃")

    void add(const QString &name, ItemOutcome outcome) { items.push_back({name, outcome}); }
    int count(ItemOutcome outcome) const;
    bool complete() const;
    QString text() const;
};

} // namespace tc
