#pragma once
#include "record/event_log.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tc {

// One write to the controller during a load, gathered from the event log's lines of its
// station: the line of its sending, then those of its confirmation and read-back.
//   "写入 AL1（寄存器 4，站 3）：原值 45.0，发送 450（45.0）"  sent
//   "写入 AL1 已确认，用时 8 ms"                             confirmed
//   "写入 AL1 已确认并回读为 45.0"                           read back
// A line may start with who wrote when it was not the panel's SET button: "参数恢复：",
// "程序窗口：", "远程命令：".
struct LoadWrite {
    int64_t wallMs = 0;
    QString who;    // "面板", "参数恢复", "程序窗口", "远程命令"
    QString item;   // "AL1", "SV", "S3"
    QString before; // as the Display showed it
    QString after;  // the value sent, as shown; empty for a write refused before it went out
    QString result; // "已确认", "被拒绝：异常码 02", "无应答，已放弃（用时 1000 ms）", "未发出…"
    QString readBack; // "45.0", "未回读", "回读失败：…", "控制器显示 …（不符）"; empty: none came
};

struct LoadWrites {
    std::vector<LoadWrite> writes;
    // Write lines that are none of the forms above, as they stand.
    std::vector<LoggedEvent> others;
};

LoadWrites GatherLoadWrites(const std::vector<LoggedEvent> &events);

} // namespace tc
