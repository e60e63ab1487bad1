#pragma once
#include "core/panel_events.h"
#include "monitor/poll_cycle.h"
#include "monitor/response_decoder.h"
#include "monitor/shared_state.h"
#include "panel/control_ids.h"
#include "write/set_press.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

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

    // One Timer1 tick (PollTick at LineClockUs()): emits writeEnded for a write it releases
    // and readUnanswered for a read it gives up, and returns what the window is to do.
    PollAction pollTick(bool communicationTicked);

    // A received chunk in two steps, so that the window shows what it says before anyone hears
    // of it: takeChunk decodes it into the state (HandleChunk) and returns what to show;
    // announceChunk, called with the same chunk after the window has shown it, emits
    // chunkReceived, then writeEnded when it ended a pending write, then blockStored when a
    // block was stored.
    DecodeOutcome takeChunk(const uint8_t *bytes, uint16_t length, std::optional<uint8_t> station,
                            int64_t firstByteUs, const QLocale &locale);
    void announceChunk(const uint8_t *bytes, uint16_t length, const DecodeOutcome &out,
                       std::optional<uint8_t> station, int64_t firstByteUs);

    // The two requests for station (none: the station text names no controller, and nothing
    // goes out). Each is logged, handed to the link and announced with frameSent, then the
    // user-interface thread pauses as the poll rhythm wants, whether it went out or not.
    void sendRead(std::optional<uint8_t> station, uint8_t firstRegister, uint8_t count);
    void sendWrite(std::optional<uint8_t> station);

    // A SET press on the button of target, given what the window shows (the caption, the
    // Display, the Editor, the menu's selector, "通讯"; in.decimalPoint is the core's to fill).
    // Decides it, remembers the Editor's decimal point at a first press, applies and sends the
    // write and announces it with writeSent, and returns what the window is to show.
    SetPressOutcome pressSet(SetTarget target, SetPressInput in, std::optional<uint8_t> station,
                             const QLocale &locale);
    // A program command button: the write of its value, applied, sent and announced.
    void pressProgram(ProgramCommandId command, bool communicationTicked,
                      std::optional<uint8_t> station);

    // The port's change, announced with the link's device path.
    void notePort(PortChange change, const QString &reason = {});

  signals:
    void frameSent(const tc::FrameSentEvent &event);
    void chunkReceived(const tc::ChunkEvent &event);
    void blockStored(const tc::BlockStoredEvent &event);
    void readUnanswered(const tc::ReadUnansweredEvent &event);
    void writeSent(const tc::WriteSentEvent &event);
    void writeEnded(const tc::WriteEndedEvent &event);
    void portChanged(const tc::PortEvent &event);

  private:
    // Applies a write decision to the state and sends its frame; the write's fact goes out
    // after its frame is on the line, so that no listener delays it.
    void applyWrite(const WriteDecision &decision, WriteSentEvent event,
                    std::optional<uint8_t> station);
    void transmit(const RequestFrame &frame);

    SerialLink *m_link;
    SharedState m_state;
    // The write pending when the chunk now being handled came in, for its announcement.
    bool m_chunkEndsWrite = false;
    std::optional<LoggedRequest> m_writeBeforeChunk;
};

} // namespace tc
