/*
 * Listens to the signals of the panel core and the recorders and words each reportable fact as one
 * line for the EventLog. The handlers keep just enough state to tell a change from a repetition:
 * the last status word, the state of the line, the count of missed reads and the last state of
 * each record. A write is followed over up to three signals, sent, ended and read back; the first
 * stores its station under source and item, and the later two look it up there. An empty who
 * leaves the naming to the log's actor, while PanelActor() or the plant's name overrides it.
 */
#include "record/event_watcher.h"

#include "controller/status_word.h"
#include "core/panel_core.h"
#include "line/reply_check.h"
#include "modbus/number_text.h"
#include "record/event_log.h"
#include "record/station_recorders.h"

#include <QDateTime>

namespace tc {

namespace {

// Rounds to the nearest millisecond instead of cutting: 1499 µs gives 1 and 1500 µs gives 2.
QString Milliseconds(int64_t us) { return QString::number((us + 500) / 1000); }

// Text from outside (a port name or address as typed, a reason that quotes it) cut for a line
// of the log: at most chars characters, with the full length said.
QString CutForLog(const QString &text, qsizetype chars) {
    // A text of exactly chars characters passes unchanged. One of 300 with a limit of 256 keeps
    // its first 256 and gains "…（共 300 字符）", so the result is a little longer than the limit.
    if (text.size() <= chars)
        return text;
    return text.left(chars) + QStringLiteral("…（共 %1 字符）").arg(text.size());
}

// A device's bytes for a line of the log: the hex of the first 16, with the length said.
QString BytesForLog(const QByteArray &bytes) {
    const QString hex = QString::fromLatin1(bytes.left(16).toHex(' ').toUpper());
    // The count is of all the bytes, not of those shown: a reply of 20 bytes gives 16 in hex and
    // then 20 as its length.
    return bytes.size() <= 16 ? hex : hex + QStringLiteral(" …（共 %1 字节）").arg(bytes.size());
}

} // namespace

EventWatcher::EventWatcher(EventLog &log, QObject *parent) : QObject(parent), m_log(log) {}

// Asks the core at the moment of the call, so a line gets the station chosen when its event is
// handled. 0 is what EventStationField writes as "-".
uint8_t EventWatcher::panelStation() const {
    if (!m_core)
        return 0;
    const std::optional<uint8_t> station = m_core->line().station();
    return station ? *station : 0;
}

// The empty result is not a missing name: EventLog::append replaces it with the log's actor, the
// user at the panel or the local account.
QString EventWatcher::whoOf(WriteSource source) const {
    if (source != WriteSource::Plant && source != WriteSource::PlantProgram)
        return {};
    return m_plantActor ? m_plantActor() : QStringLiteral("MQTT");
}

// The source is part of the key so that an SV written by the plant and an SV written from the SET
// button keep separate stations. A second send of the same item from the same source replaces the
// first one's station.
QString EventWatcher::writeKey(WriteSource source, const QString &item) {
    return QString::number(static_cast<int>(source)) + QLatin1Char(':') + item;
}

// Keeps a pointer to the core for panelStation, so the core must live as long as this watcher
// handles events. Call it once for a core: a second call would connect the slots again and double
// each line.
void EventWatcher::listenTo(const PanelCore &core) {
    m_core = &core;
    connect(&core, &PanelCore::writeSent, this, &EventWatcher::onWriteSent);
    connect(&core, &PanelCore::writeEnded, this, &EventWatcher::onWriteEnded);
    connect(&core, &PanelCore::writeReadBack, this, &EventWatcher::onWriteReadBack);
    connect(&core, &PanelCore::blockStored, this, &EventWatcher::onBlockStored);
    connect(&core, &PanelCore::readUnanswered, this, &EventWatcher::onReadUnanswered);
    connect(&core, &PanelCore::portChanged, this, &EventWatcher::onPortChanged);
}

// The signal's reason is left aside and the detail is read from the recorder itself: the file path
// when it records, the stop reason otherwise. Passing this as the context ends the connection with
// the watcher.
void EventWatcher::listenTo(const Recorder &recorder) {
    connect(&recorder, &Recorder::stateChanged, this,
            [this, &recorder](RecorderState state, const QString &reason) {
                Q_UNUSED(reason);
                onRecorderState(state,
                                state == RecorderState::Recording ? recorder.currentFile()
                                                                  : recorder.stopReason(),
                                QDateTime::currentMSecsSinceEpoch());
            });
}

void EventWatcher::listenTo(const StationRecorders &records) {
    connect(&records, &StationRecorders::stateChanged, this,
            [this, &records](uint8_t station, RecorderState state, const QString &reason) {
                // A reference into the map, so the assignment below stores the new state for the
                // station's next signal. The old one has to be copied to was first, or a
                // resumption could not be told from a record that was already running.
                RecorderState &before = m_stationRecorderState[station];
                const RecorderState was = before;
                before = state;
                const int64_t now = QDateTime::currentMSecsSinceEpoch();
                if (state == RecorderState::Stopped)
                    m_log.append(EventKind::Record, now, station,
                                 QStringLiteral("站 %1 记录停止：%2").arg(station).arg(reason),
                                 PanelActor());
                else if (state == RecorderState::Recording && was == RecorderState::Stopped)
                    m_log.append(EventKind::Record, now, station,
                                 QStringLiteral("站 %1 记录恢复：%2")
                                     .arg(station)
                                     .arg(records.recorder(station)->currentFile()),
                                 PanelActor());
            });
}

namespace {

// RUN, STOP ... read as the program buttons' lines, whoever pressed them.
bool IsProgramCommand(WriteSource source) {
    return source == WriteSource::ProgramCommand || source == WriteSource::PlantProgram;
}

// Who made a write other than the operator at the panel, ahead of its line.
QString SourcePrefix(WriteSource source) {
    // The prefix and whoOf are chosen separately. A restore and the program window get a prefix
    // here but an empty who, so the line still names the operator; the plant's two sources get
    // both.
    switch (source) {
    case WriteSource::SetButton:
    case WriteSource::ProgramCommand:
        break;
    case WriteSource::Restore:
        return QStringLiteral("参数恢复：");
    case WriteSource::ProgramWindow:
        return QStringLiteral("程序窗口：");
    case WriteSource::Plant:
    case WriteSource::PlantProgram:
        return QStringLiteral("远程命令：");
    }
    return {};
}

} // namespace

void EventWatcher::onWriteSent(const WriteSentEvent &e) {
    const bool program = IsProgramCommand(e.source);
    // Stored before the checks for a refusal, so that a later end or read-back of this write finds
    // the station it was meant for even if the panel has moved to another one meanwhile.
    m_writeStation.insert(writeKey(e.source, e.item), e.station);
    // A refused write has its reason in e.refused, and its line shows that in place of the
    // register and the raw value. The return keeps it from also being logged as sent below.
    if (!e.refused.isEmpty() && program) {
        m_log.append(
            EventKind::Program, e.wallMs, e.station,
            SourcePrefix(e.source) +
                QStringLiteral("程序命令 %1（站 %2）%3").arg(e.item).arg(e.station).arg(e.refused),
            whoOf(e.source));
        return;
    }
    if (!e.refused.isEmpty()) {
        // Both texts go in with one arg call, which fills %3 and %4 in a single pass, so a "%4"
        // inside the shown value would not be replaced by the reason.
        m_log.append(EventKind::Write, e.wallMs, e.station,
                     SourcePrefix(e.source) + QStringLiteral("写入 %1（站 %2）：原值 %3，%4")
                                                  .arg(e.item)
                                                  .arg(e.station)
                                                  .arg(e.shownBefore, e.refused),
                     whoOf(e.source));
        return;
    }
    QString text;
    if (program)
        text = QStringLiteral("程序命令 %1（寄存器 %2，站 %3，值 %4）")
                   .arg(e.item)
                   .arg(e.reg)
                   .arg(e.station)
                   .arg(e.raw);
    else
        text = QStringLiteral("写入 %1（寄存器 %2，站 %3）：原值 %4，发送 %5（%6）")
                   .arg(e.item)
                   .arg(e.reg)
                   .arg(e.station)
                   .arg(e.shownBefore)
                   .arg(e.raw)
                   .arg(e.sentShown);
    // A write that did not reach the line is still logged with its values, and the reason is
    // added: station 0 means none was chosen, otherwise communication was off.
    if (!e.onLine)
        text += e.station == 0 ? QStringLiteral("，未发出（未选站号）")
                               : QStringLiteral("，未发出（通讯未开）");
    m_log.append(program ? EventKind::Program : EventKind::Write, e.wallMs, e.station,
                 SourcePrefix(e.source) + text, whoOf(e.source));
}

void EventWatcher::onWriteEnded(const WriteEndedEvent &e) {
    const bool program = IsProgramCommand(e.source);
    // An end without an item is named by its register number, so the line still says which write
    // it was.
    const QString name = (program ? QStringLiteral("程序命令 ") : QStringLiteral("写入 ")) +
                         (e.item.isEmpty() ? QStringLiteral("寄存器 %1").arg(e.reg) : e.item);
    QString text;
    switch (e.outcome) {
    case WriteOutcome::Confirmed:
        text = QStringLiteral("%1 已确认，用时 %2 ms").arg(name, Milliseconds(e.elapsedUs));
        break;
    case WriteOutcome::Refused:
        // An exception reply carries a code, printed as at least two hex digits, 2 as "02". For
        // another reply that does not fit, the check's result and the first bytes are logged
        // instead, so the cause can be read from the line.
        if (e.status == ReplyStatus::Exception)
            text = QStringLiteral("%1 被拒绝：异常码 %2")
                       .arg(name)
                       .arg(e.exceptionCode, 2, 16, QLatin1Char('0'));
        else
            text = QStringLiteral("%1 被拒绝：回答不符（%2，%3）")
                       .arg(name, QString::fromLatin1(ReplyStatusText(e.status)),
                            BytesForLog(e.reply));
        break;
    case WriteOutcome::Released:
        text =
            QStringLiteral("%1 无应答，已放弃（用时 %2 ms）").arg(name, Milliseconds(e.elapsedUs));
        break;
    case WriteOutcome::Cancelled:
        text = QStringLiteral("%1 未发出，已取消（%2）")
                   .arg(name, e.cancelReason == CancelReason::StationChanged
                                  ? QStringLiteral("站号已改变")
                              : e.cancelReason == CancelReason::CommunicationOff
                                  ? QStringLiteral("通讯已关闭")
                                  : QStringLiteral("串口已关闭"));
        break;
    }
    // The station of the send is preferred. The panel's present one stands in if no send with this
    // source and item was seen, for example one made before listenTo.
    m_log.append(program ? EventKind::Program : EventKind::Write, e.wallMs,
                 m_writeStation.value(writeKey(e.source, e.item), panelStation()),
                 SourcePrefix(e.source) + text, whoOf(e.source));
}

void EventWatcher::onWriteReadBack(const WriteReadBackEvent &e) {
    const bool program = IsProgramCommand(e.source);
    QString text;
    switch (e.outcome) {
    case ReadBackOutcome::Matches:
        text = QStringLiteral("写入 %1 已确认并回读为 %2").arg(e.item, e.readShown);
        break;
    case ReadBackOutcome::Differs:
        text = QStringLiteral(
                   "写入 %1 已确认，但控制器显示 %2（寄存器 %3 读得 %4，写入寄存器 %5 的值 %6）")
                   .arg(e.item, e.readShown)
                   .arg(e.readRegister)
                   .arg(e.readRaw)
                   .arg(e.writeRegister)
                   .arg(e.raw);
        break;
    case ReadBackOutcome::NoReadPosition:
        if (program)
            return; // a command has no value to read back; its confirmation said it all
        text = QStringLiteral("写入 %1 已确认，无读取位置，未回读").arg(e.item);
        break;
    case ReadBackOutcome::Failed:
        text = QStringLiteral("写入 %1 已确认，回读失败：%2").arg(e.item, e.failure);
        break;
    }
    m_log.append(EventKind::Write, e.wallMs,
                 m_writeStation.value(writeKey(e.source, e.item), panelStation()),
                 SourcePrefix(e.source) + text, whoOf(e.source));
}

void EventWatcher::onBlockStored(const BlockStoredEvent &e) {
    // Any stored block shows that the line answers, so this comes before the test for block 2. The
    // recovery line has to be written before m_missed is cleared, since it quotes the count.
    if (m_link == Link::Lost)
        m_log.append(EventKind::Comm, e.wallMs, panelStation(),
                     QStringLiteral("通讯恢复：中断期间 %1 次读取无应答").arg(m_missed),
                     PanelActor());
    m_link = Link::Good;
    m_missed = 0;
    if (e.block != 2)
        return;
    // The old word is copied before m_status is replaced; both the lamps and the error text below
    // are compared against that copy.
    const uint16_t before = m_status;
    const uint16_t now = e.image.StatusWord;
    m_status = now;
    // Each lamp is compared by its own mask, so one block can give several lines, while a lamp
    // that stays lit or dark gives none.
    for (const StatusLamp &lamp : kStatusLamps) {
        const bool was = before & lamp.mask;
        const bool is = now & lamp.mask;
        if (was != is)
            m_log.append(EventKind::Alarm, e.wallMs, panelStation(),
                         Latin1Text(lamp.caption) +
                             (is ? QStringLiteral(" 亮") : QStringLiteral(" 灭")),
                         PanelActor());
    }
    const std::string_view errorBefore = StatusErrorText(before);
    const std::string_view errorNow = StatusErrorText(now);
    // When one error text gives way to another, only the new one is logged; the line for a cleared
    // error is written just when no text is left.
    if (errorBefore != errorNow) {
        if (errorNow.empty())
            m_log.append(EventKind::Alarm, e.wallMs, panelStation(),
                         QStringLiteral("PV 错误 %1 消除").arg(Latin1Text(errorBefore)),
                         PanelActor());
        else
            m_log.append(EventKind::Alarm, e.wallMs, panelStation(),
                         QStringLiteral("PV 显示 %1").arg(Latin1Text(errorNow)), PanelActor());
    }
}

void EventWatcher::onReadUnanswered(const ReadUnansweredEvent &e) {
    if (e.purpose == RequestPurpose::OverviewRead)
        return; // the overview says when one of its stations falls silent, once
    if (e.purpose != RequestPurpose::Poll) {
        // A job's read: said once, with whose it was; the poll's count of silence is the
        // poll's alone.
        const QString whose = e.purpose == RequestPurpose::ReadBack ? QStringLiteral("回读")
                              : e.purpose == RequestPurpose::ProgramRead
                                  ? QStringLiteral("程序窗口读取")
                              : e.purpose == RequestPurpose::PlantRead ? QStringLiteral("发布读取")
                                                                       : QStringLiteral("参数读取");
        m_log.append(EventKind::Comm, e.wallMs, panelStation(),
                     QStringLiteral("%1无应答").arg(whose), PanelActor());
        return;
    }
    // The count is kept up to date even while the line is already lost. With missedInARow 1, 2 and
    // 3, the first read logs the loss, the other two only raise m_missed, and the next stored
    // block reports 3.
    m_missed = e.missedInARow;
    // From NotYet no loss is logged, because no reply has been stored since the port last changed;
    // from Lost it has been said already.
    if (m_link != Link::Good)
        return;
    m_link = Link::Lost;
    m_log.append(EventKind::Comm, e.wallMs, panelStation(),
                 QStringLiteral("通讯中断：%1 次读取无应答").arg(e.missedInARow), PanelActor());
}

void EventWatcher::onPortChanged(const PortEvent &e) {
    QString what;
    switch (e.change) {
    case PortChange::Opened:
        what = QStringLiteral("已打开");
        break;
    case PortChange::Closed:
        what = QStringLiteral("已关闭");
        break;
    case PortChange::Failed:
        what = QStringLiteral("打开失败：%1").arg(CutForLog(e.reason, 256));
        break;
    case PortChange::Vanished:
        what = QStringLiteral("已断开（设备消失）");
        break;
    case PortChange::Dropped:
        what = QStringLiteral("连接被串口服务器断开，正在重新连接");
        break;
    case PortChange::Restored:
        what = QStringLiteral("已重新连接");
        break;
    }
    // A new port starts a new line: the first replies on it are not a recovery. A device
    // server's dropped and restored connection is the same line: its loss and return of
    // communication are said as over a serial port.
    if (e.change != PortChange::Dropped && e.change != PortChange::Restored) {
        // Back to NotYet, so a loss on the old port cannot be reported as recovered by the first
        // reply on the new one.
        m_link = Link::NotYet;
        m_missed = 0;
    }
    // Opening and closing are the operator's; a device that vanished or a dropped connection
    // is the panel's to report.
    const bool operatorsOwn = e.change == PortChange::Opened || e.change == PortChange::Closed ||
                              e.change == PortChange::Failed;
    // The port belongs to no station, hence 0. A failed open counts as the operator's, since
    // opening was the operator's action, and the empty who lets the log fill in the name.
    m_log.append(EventKind::Port, e.wallMs, 0,
                 QStringLiteral("端口 %1 %2").arg(CutForLog(e.path, 64), what),
                 operatorsOwn ? QString() : PanelActor());
}

// A resumption is logged only when Recording follows Stopped directly. The first start from
// Waiting gives no line, and neither does a path from Stopped through Waiting to Recording.
// Stopped is not compared with the state before, so each such call writes a line.
void EventWatcher::onRecorderState(RecorderState state, const QString &detail, int64_t wallMs) {
    const RecorderState before = m_recorderState;
    m_recorderState = state;
    if (state == RecorderState::Stopped)
        m_log.append(EventKind::Record, wallMs, 0, QStringLiteral("记录停止：%1").arg(detail),
                     PanelActor());
    else if (state == RecorderState::Recording && before == RecorderState::Stopped)
        m_log.append(EventKind::Record, wallMs, 0, QStringLiteral("记录恢复：%1").arg(detail),
                     PanelActor());
}

} // namespace tc

#include "moc_event_watcher.cpp"
