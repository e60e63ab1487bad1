/*
 * Turns a load's event log lines back into writes, each with its value before and after, its
 * outcome and its read-back. One pass goes over the events in order: a sent or refused line opens
 * a new LoadWrite, and a later line fills in the latest write of the same writer and item. The
 * writer's prefix is cut off first, since the patterns expect a line to begin with 写入. A Write
 * line that fits no pattern, or finds no write to belong to, goes to others.
 */
#include "load/load_writes.h"

#include <QRegularExpression>

namespace tc {

namespace {

struct Who {
    const char *prefix;
    const char *who;
};
const Who kWho[] = {
    {"参数恢复：", "参数恢复"},
    {"程序窗口：", "程序窗口"},
    {"远程命令：", "远程命令"},
};

// The writer a line names, and the line without it.
QString TakeWho(QString &text) {
    for (const Who &w : kWho) {
        const QString prefix = QString::fromUtf8(w.prefix);
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
            return QString::fromUtf8(w.who);
        }
    }
    return QStringLiteral("面板");
}

} // namespace

// Events must be in time order and of one station: the patterns match the station number without
// capturing it, so writes of AL1 on two stations would be mixed.
LoadWrites GatherLoadWrites(const std::vector<LoggedEvent> &events) {
    static const QRegularExpression kSent(QStringLiteral(
        "^写入 (\\S+)（寄存器 \\d+，站 \\d+）：原值 (.*?)，发送 -?\\d+（([^（）]*)）(.*)$"));
    static const QRegularExpression kRefused(
        QStringLiteral("^写入 (\\S+)（站 \\d+）：原值 (.*?)，(.*)$"));
    static const QRegularExpression kConfirmed(
        QStringLiteral("^写入 (\\S+) 已确认，用时 \\d+ ms$"));
    static const QRegularExpression kEnded(
        QStringLiteral("^写入 (\\S+) (被拒绝：.*|无应答.*|未发出.*)$"));
    static const QRegularExpression kReadBack(QStringLiteral("^写入 (\\S+) 已确认并回读为 (.*)$"));
    static const QRegularExpression kDiffers(
        QStringLiteral("^写入 (\\S+) 已确认，但控制器显示 (\\S+?)（"));
    static const QRegularExpression kNoRead(
        QStringLiteral("^写入 (\\S+) 已确认，(无读取位置，未回读|回读失败：.*)$"));

    LoadWrites out;
    // The latest write of an item by a writer, still waiting for its lines.
    auto open = [&out](const QString &who, const QString &item) -> LoadWrite * {
        // Newest first, so after two AL1 writes from 面板 a confirmation goes to the second. A write
        // that has a result still matches, which lets a read-back line follow its confirmation.
        // The pointer holds only until the next push_back.
        for (auto it = out.writes.rbegin(); it != out.writes.rend(); ++it)
            if (it->who == who && it->item == item)
                return &*it;
        return nullptr;
    };
    for (const LoggedEvent &e : events) {
        if (e.kind != EventKind::Write)
            continue;
        // A copy, so that others gets the line with its prefix.
        QString text = e.text;
        const QString who = TakeWho(text);
        QRegularExpressionMatch m;
        if ((m = kSent.match(text)).hasMatch()) {
            LoadWrite w{e.wallMs, who, m.captured(1), m.captured(2), m.captured(3), {}, {}};
            // "，未发出（通讯未开）" after the value: it never went out.
            if (!m.captured(4).isEmpty())
                w.result = m.captured(4).mid(1);
            // For a write that went out the result is still empty here, until a later line fills
            // it.
            out.writes.push_back(w);
            continue;
        }
        if ((m = kRefused.match(text)).hasMatch()) {
            out.writes.push_back(
                {e.wallMs, who, m.captured(1), m.captured(2), {}, m.captured(3), {}});
            continue;
        }
        LoadWrite *w = nullptr;
        if ((m = kConfirmed.match(text)).hasMatch() && (w = open(who, m.captured(1)))) {
            w->result = QStringLiteral("已确认");
        } else if ((m = kEnded.match(text)).hasMatch() && (w = open(who, m.captured(1)))) {
            w->result = m.captured(2);
        } else if ((m = kReadBack.match(text)).hasMatch() && (w = open(who, m.captured(1)))) {
            w->result = QStringLiteral("已确认");
            w->readBack = m.captured(2);
        } else if ((m = kDiffers.match(text)).hasMatch() && (w = open(who, m.captured(1)))) {
            w->result = QStringLiteral("已确认");
            w->readBack = QStringLiteral("控制器显示 %1（不符）").arg(m.captured(2));
        } else if ((m = kNoRead.match(text)).hasMatch() && (w = open(who, m.captured(1)))) {
            w->result = QStringLiteral("已确认");
            w->readBack = m.captured(2).startsWith(QStringLiteral("无读取位置"))
                              ? QStringLiteral("未回读")
                              : m.captured(2);
        } else {
            out.others.push_back(e);
        }
    }
    return out;
}

} // namespace tc
