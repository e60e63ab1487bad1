#pragma once
#include "core/line_master.h"
#include "core/panel_events.h"
#include "monitor/poll_cycle.h"
#include "monitor/response_decoder.h"
#include "monitor/shared_state.h"
#include "panel/control_ids.h"
#include "write/set_press.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace tc {

class SerialLink;

// The seam between the line and the views. It holds the state the poll cycle, the decoder and
// the write handlers share, and emits every fact of the poll cycle, the replies, the write
// path and the port as data; the window is one listener, the trend, the
// record, the event log and the traffic monitor are others and need nothing from the window.
// Every signal is emitted on the user-interface thread, after the fact (a write's signal
// comes after its frame is on the line), so a listener never delays the line.
class PanelCore : public QObject {
    Q_OBJECT
  public:
    // The state starts with every byte zero, padding included. Requests go out on link, which
    // the caller owns and keeps alive as long as the core; with none they go nowhere.
    explicit PanelCore(SerialLink *link, QObject *parent = nullptr);

    // Touched only on the user-interface thread, so it needs no lock.
    SharedState &state() { return m_state; }
    const SharedState &state() const { return m_state; }

    // The line's owner: pacing, station, "通讯", pauses and the queue of requests. The poll
    // reads and the operator's writes below are its users as much as any queued request.
    LineMaster &line() { return *m_line; }

    // One Timer1 tick (PollTick at LineClockUs(), with the line master's "通讯"): emits
    // writeEnded for a write it releases and readUnanswered for a read it gives up, sends a
    // write that waited for that read, and returns what the window is to do. Sends no read
    // while a request of the queue is on the line.
    PollAction pollTick();

    // A received chunk in two steps, so that the window shows what it says before anyone hears
    // of it: takeChunk decodes it into the state (HandleChunk) and returns what changed;
    // announceChunk, called with the same chunk after the window has shown it, emits
    // chunkReceived, then writeEnded when it ended a pending write, then blockStored when a
    // block was stored.
    DecodeOutcome takeChunk(const uint8_t *bytes, uint16_t length, std::optional<uint8_t> station,
                            int64_t firstByteUs);
    void announceChunk(const uint8_t *bytes, uint16_t length, const DecodeOutcome &out,
                       std::optional<uint8_t> station, int64_t firstByteUs);

    // The two requests for the line master's station (none: the station text names no
    // controller, and nothing goes out). Each is logged, handed to the link and announced with
    // frameSent, then the line pauses (5 ms after a read, 40 ms after a write) as the poll
    // rhythm wants, whether it went out or not. sendWrite sends WriteCommand.
    void sendRead(uint8_t firstRegister, uint8_t count);
    void sendWrite();

    // A SET press on the button of target, given what the window shows (the caption, the
    // Display, the Editor, the menu's selector, "通讯"; in.decimalPoint is the core's to fill).
    // Decides it, remembers the Editor's decimal point at a first press, applies and sends the
    // write and announces it with writeSent, and returns what the window is to show.
    // A write made while another request is on the line waits for it to be answered or given
    // up, then goes out; writes go out in the order pressed, each after the previous one's
    // echo or release.
    SetPressOutcome pressSet(SetTarget target, SetPressInput in, const QLocale &locale);
    // A program command button: the write of its value, applied, sent and announced.
    void pressProgram(ProgramCommandId command);

    // The port's change, announced with the link's device path.
    void notePort(PortChange change, const QString &reason = {});

    // Whether the controller's decimal point is known (see SharedState::DecimalPointInDoubt).
    bool decimalPointKnown() const { return !m_state.DecimalPointInDoubt; }

    // Whether a read or write of the poll cycle or the operator is on the line.
    bool onLine() const;
    // Writes pressed that wait for the line.
    int writesWaiting() const { return static_cast<int>(m_waiting.size()); }

  signals:
    void frameSent(const tc::FrameSentEvent &event);
    void chunkReceived(const tc::ChunkEvent &event);
    void blockStored(const tc::BlockStoredEvent &event);
    void readUnanswered(const tc::ReadUnansweredEvent &event);
    void writeSent(const tc::WriteSentEvent &event);
    void writeEnded(const tc::WriteEndedEvent &event);
    void writeReadBack(const tc::WriteReadBackEvent &event);
    void portChanged(const tc::PortEvent &event);

  private:
    // A write the operator made: its command, what announces it, and where it is read back.
    struct OperatorWrite {
        WriteCommandRecord command{};
        WriteSentEvent event;
        int factor = 1;     // the Display's divisor, for the read-back's text
        int readBlock = -1; // the read position: block, register index and kind, if any
        int readIndex = 0;
        bool readLowByte = false;
        int64_t confirmedUs = 0;
    };

    // Applies a write decision to the state and sends its frame, now or when the line is free;
    // the write's fact goes out after its frame is on the line, so that no listener delays it.
    void applyWrite(const WriteDecision &decision, OperatorWrite write);
    void putOnLine(OperatorWrite write);
    void sendWaitingWrite();
    void cancelWaitingWrites(CancelReason reason);
    void endWrite(WriteOutcome outcome, int64_t nowUs, const QByteArray &reply, ReplyStatus status,
                  uint8_t exceptionCode, int64_t firstByteUs);
    void checkReadBacks(int block, int64_t requestSentUs, const QLocale &locale);
    void transmit(const RequestFrame &frame);

    SerialLink *m_link;
    LineMaster *m_line;
    SharedState m_state;
    // The operator write on the line (sent, echo not yet in), and those waiting for the line.
    std::optional<OperatorWrite> m_onLine;
    std::deque<OperatorWrite> m_waiting;
    // Confirmed writes whose read position has not been read since.
    std::vector<OperatorWrite> m_readBacks;
    // The write on the line when the chunk now being handled came in, for its announcement.
    std::optional<OperatorWrite> m_writeBeforeChunk;
    // LineClockUs() of the last stored reply (0: none since the port opened).
    int64_t m_lastStoredUs = 0;
    // Per SET button: its Editor was opened while the decimal point was in doubt.
    std::array<bool, kSetButtonCount> m_editorInDoubt{};
};

} // namespace tc
