#pragma once
#include "core/panel_events.h"
#include "record/recorder.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>

namespace tc {

class EventLog;
class PanelCore;
class StationRecorders;

// Turns the panel core's facts into the lines of the event log:
//   writeSent    "写入 SV（寄存器 1，站 1）：原值 25.0，发送 300（30.0）"
//                "程序命令 RUN（寄存器 46，站 1，值 1）"
//   writeEnded   "写入 SV 已确认，用时 112 ms" / "写入 SV 被拒绝：异常码 02" /
//                "写入 SV 无应答，已放弃（用时 1500 ms）"
//   block 2      "AL1 亮", "AL1 灭", "PV 显示 RAMF", "PV 错误 RAMF 消除": each change of a
//                status lamp or of the error text against what the panel showed before
//                (at start every lamp dark and no error text);
//   reads        "通讯中断：1 次读取无应答" at the first unanswered read after a stored
//                reply, "通讯恢复：中断期间 3 次读取无应答" at the next stored reply;
//   port         "端口 /dev/ttyUSB0 已打开" / "已关闭" / "打开失败：…" / "已断开（设备消失）";
//   recorder     "记录停止：磁盘已满（…）", "记录恢复：/…/record-2026-12-15.csv";
//   a station's record  "站 3 记录停止：…", "站 3 记录恢复：/…/record-2026-12-15-station-3.csv".
// Each line carries the station it concerns: a write the station it was sent to (its end and
// read-back that of its send), the reads, lamps and error texts the station of the panel's
// reads at the time, a station's record that station; the port and the panel's own record
// file none.
// Each line names who made it: the operator's actions the user at the panel (the log's actor),
// the plant's writes the plant (plantActor: "MQTT（client id）"), lamps, the line's silence, a
// vanished device and the record the panel itself.
// It only listens: the signals come after the frame is on the line, so no line costs the
// write path anything.
class EventWatcher : public QObject {
    Q_OBJECT
  public:
    EventWatcher(EventLog &log, QObject *parent = nullptr);

    void listenTo(const PanelCore &core);
    void listenTo(const Recorder &recorder);
    void listenTo(const StationRecorders &records);
    // Who the plant's writes are made by ("MQTT（tcpanel-…）"); "MQTT" when unset.
    void setPlantActor(std::function<QString()> actor) { m_plantActor = std::move(actor); }

    void onWriteSent(const WriteSentEvent &event);
    void onWriteEnded(const WriteEndedEvent &event);
    void onWriteReadBack(const WriteReadBackEvent &event);
    void onBlockStored(const BlockStoredEvent &event);
    void onReadUnanswered(const ReadUnansweredEvent &event);
    void onPortChanged(const PortEvent &event);
    void onRecorderState(RecorderState state, const QString &reason, int64_t wallMs);

  private:
    enum class Link { NotYet, Good, Lost };

    // The station of the panel's reads now (0: none chosen, or no core listened to).
    uint8_t panelStation() const;
    static QString writeKey(WriteSource source, const QString &item);
    // Empty (the operator) for the panel's own writes, the plant for the plant's.
    QString whoOf(WriteSource source) const;

    EventLog &m_log;
    std::function<QString()> m_plantActor;
    const PanelCore *m_core = nullptr;
    // The station each write (by source and item) was last sent to, for its end and read-back.
    QHash<QString, uint8_t> m_writeStation;
    std::map<uint8_t, RecorderState> m_stationRecorderState;
    uint16_t m_status = 0; // lamps and error text as last shown
    Link m_link = Link::NotYet;
    int m_missed = 0;
    RecorderState m_recorderState = RecorderState::Waiting;
};

} // namespace tc
