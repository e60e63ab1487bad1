#pragma once
#include "controller/response_decoder.h"
#include "controller/shared_state.h"
#include "core/panel_events.h"
#include "line/line_master.h"
#include "line/poll_cycle.h"
#include "panel/control_ids.h"
#include "users/user_roles.h"
#include "write/set_press.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tc {

class SerialLink;

// What the panel says when a SET of a number that follows the controller's decimal point is
// pressed before that decimal point has been read: nothing is written.
inline QString DecimalPointUnknownText() {
    return QStringLiteral("控制器的小数点尚未读出，未写入");
}

// The action of the role table a SET button's write is: SV WriteSetValue, a menu's item
// WriteParameters, a segment's S, T or O WriteSegments.
UserAction ActionOfSetTarget(SetTarget target);

// The seam between the line and the views. It holds the state the poll cycle, the decoder and
// the write handlers share, runs the poll cycle on the line master (its tick, its reads, the
// operator's writes, each an ordinary request), and emits every fact of the line as data: the
// window is one listener, the trend, the record, the event log and the traffic monitor are
// others and need nothing from the window. Every request of the line master, whoever asked
// for it (a backup, a restore, the program window), is announced here once, so no window
// reports its own frames or writes.
// Every signal is emitted on the user-interface thread, after the fact (a write's signal
// comes after its frame is on the line), so a listener never delays the line.
class PanelCore : public QObject {
    Q_OBJECT
  public:
    // The state starts with every byte zero, padding included. Requests go out on link, which
    // the caller owns and keeps alive as long as the core; with none they go nowhere. The line
    // master listens to the link itself.
    explicit PanelCore(SerialLink *link, QObject *parent = nullptr);

    // Touched only on the user-interface thread, so it needs no lock.
    SharedState &state() { return m_state; }
    const SharedState &state() const { return m_state; }

    // The line's owner: pacing, station, "通讯", pauses and the queue of requests.
    LineMaster &line() { return *m_line; }
    const LineMaster &line() const { return *m_line; }
    SerialLink *link() const { return m_link; }

    // The poll tick the line master runs at every Timer1 timeout, in the line's turn: gives up
    // the poll read or write on the line whose time is over (readUnanswered, writeEnded),
    // runs PollTick, emits linkLamp when the lamp goes dark, and queues the read PollTick asks
    // for. Returns what PollTick decided.
    PollAction pollTick();

    // The window's two request handlers (SendReadRequest, SendWriteRequest), for the line
    // master's station (none: the station text names no controller, and nothing goes out).
    // Each is handed to the line at once and announced with frameSent, then the line pauses
    // (5 ms after a read, 40 ms after a write), whether it went out or not. sendWrite sends
    // WriteCommand.
    void sendRead(uint8_t firstRegister, uint8_t count);
    void sendWrite();

    // A SET press on the button of target, given what the window shows (the caption, the
    // Display, the Editor, the menu's selector, "通讯"; in.decimalPoint is the core's to fill).
    // Decides it, remembers the Editor's decimal point at a first press, applies the write and
    // queues it on the line, and returns what the window is to show. Writes go out in the order
    // pressed, each after the request on the line has ended.
    SetPressOutcome pressSet(SetTarget target, SetPressInput in, const QLocale &locale);
    // A program command button: the write of its value, applied and queued. Returns why not,
    // when the user may not (then nothing is written and the refusal is announced), else empty.
    QString pressProgram(ProgramCommandId command);

    // Whether the user at the panel may do an action (empty) or why not ("需要工程师权限（…）");
    // unset, everybody may (users off). pressSet and pressProgram ask it first: a refused press
    // writes nothing, touches no state, and is announced as a write not made (writeSent with
    // refused "未发出：…"); pressSet's outcome carries the reason as its message.
    using AccessCheck = std::function<QString(UserAction action)>;
    void setAccessCheck(AccessCheck check) { m_access = std::move(check); }

    // The port's change, announced with the link's device path.
    void notePort(PortChange change, const QString &reason = {});

    // Whether the controller's decimal point is known (see SharedState::DecimalPointInDoubt).
    bool decimalPointKnown() const { return !m_state.DecimalPointInDoubt; }

    // Operator writes queued behind the request on the line.
    int writesWaiting() const;

  signals:
    // What a received chunk changed, for the window to show; emitted before any other signal
    // of that chunk, so that the window shows what it says before anyone hears of it.
    void chunkDecoded(const tc::DecodeOutcome &outcome);
    // A poll tick turned the link lamp dark (communication off, a write pending).
    void linkLamp(tc::LinkLamp lamp);

    void frameSent(const tc::FrameSentEvent &event);
    void chunkReceived(const tc::ChunkEvent &event);
    void blockStored(const tc::BlockStoredEvent &event);
    void readUnanswered(const tc::ReadUnansweredEvent &event);
    void writeSent(const tc::WriteSentEvent &event);
    void writeEnded(const tc::WriteEndedEvent &event);
    void writeReadBack(const tc::WriteReadBackEvent &event);
    void portChanged(const tc::PortEvent &event);
    void lineOverflow(const tc::LineOverflowEvent &event);

  private:
    // A write the operator made: its request, what announces it, and where it is read back.
    struct OperatorWrite {
        uint64_t id = 0;
        LineRequest request; // as handed to the line master
        WriteCommandRecord command{};
        WriteSentEvent event;
        int factor = 1;     // the Display's divisor, for the read-back's text
        int readBlock = -1; // the read position: block, register index and kind, if any
        int readIndex = 0;
        bool readLowByte = false;
        int64_t confirmedUs = 0;
    };

    void queuePollRead(int block);
    void pollReadEnded(int block, const LineOutcome &outcome);
    static bool GatewayFoundNoController(const LineOutcome &outcome);
    void gatewayLeftReadUnanswered(int block, const LineOutcome &outcome);
    void takeChunk(const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate, int ownBytes);
    bool lateAnswerOfAnother(int block, const LineOutcome &outcome);
    void announceChunk(const LineRequest &request, const LineOutcome &outcome,
                       const DecodeOutcome &out);
    void applyWrite(const WriteDecision &decision, OperatorWrite write);
    void operatorWriteEnded(uint64_t id, const LineOutcome &outcome);
    void endWrite(const OperatorWrite &write, WriteOutcome outcome, const LineOutcome &line);
    void checkReadBacks(int block, int64_t requestSentUs, const QLocale &locale);
    void requestSent(const LineRequest &request, const RequestFrame &frame, int64_t sentUs);
    void requestEnded(const LineRequest &request, const LineOutcome &outcome);
    void jobWriteEnded(const LineRequest &request, const LineOutcome &outcome);
    void jobReadBack(const LineRequest &request, const LineOutcome &outcome);
    OperatorWrite *findWrite(uint64_t id);
    static LineRequest WriteRequestOf(const OperatorWrite &write);

    // A press the user may not make: announced, nothing written; the reason, or empty.
    QString refusedPress(UserAction action, const QString &item, const QString &shownBefore);

    SerialLink *m_link;
    AccessCheck m_access;
    LineMaster *m_line;
    SharedState m_state;
    // The poll read queued or on the line (0: none), and the last one handed over.
    uint64_t m_pollId = 0;
    struct LastPoll {
        uint64_t id = 0;
        int block = 0;
        LineRequest request;
        bool unanswered = false; // it ended without an answer: one may still come late
        RequestFrame frame{};    // as it went out
    } m_lastPoll;
    // Operator writes queued or on the line, in the order pressed.
    std::deque<OperatorWrite> m_writes;
    // Confirmed writes whose read position has not been read since.
    std::vector<OperatorWrite> m_readBacks;
    // A job's write register by item, for its read-back's event.
    std::map<QString, uint16_t> m_jobWriteRegisters;
    // LineClockUs() of the last stored reply (0: none since the port opened).
    int64_t m_lastStoredUs = 0;
    // Per SET button: its Editor was opened while the decimal point was in doubt.
    std::array<bool, kSetButtonCount> m_editorInDoubt{};
};

} // namespace tc
