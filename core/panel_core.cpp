#include "core/panel_core.h"

#include "modbus/frames.h"
#include "modbus/number_text.h"
#include "modbus/text_routines.h"
#include "monitor/reply_check.h"
#include "serial/line_clock.h"
#include "serial/port_names.h"
#include "serial/serial_link.h"
#include "write/write_targets.h"

#include <QDateTime>
#include <QThread>
#include <cstring>
#include <type_traits>

namespace tc {

namespace {

int64_t WallMs() { return QDateTime::currentMSecsSinceEpoch(); }

uint16_t CommandValue(const WriteCommandRecord &command) {
    return static_cast<uint16_t>(command.ValueHi << 8 | command.ValueLo);
}

QString ItemName(const WriteTarget &target, const QString &menuText) {
    switch (target.kind) {
    case TargetKind::SetValue:
        return QStringLiteral("SV");
    case TargetKind::S:
        return QStringLiteral("S%1").arg(target.segment);
    case TargetKind::T:
        return QStringLiteral("T%1").arg(target.segment);
    case TargetKind::O:
        return QStringLiteral("O%1").arg(target.segment);
    case TargetKind::Menu:
        break;
    }
    return menuText;
}

// A register value as the Display shows it at a given factor: 255 at 10 -> "25.5".
QString ValueAsShown(uint16_t raw, int factor, const QLocale &locale) {
    const auto value = static_cast<int16_t>(raw);
    if (factor == 100)
        return TwoDecimalsText(value / 100.0, locale);
    if (factor == 10)
        return OneDecimalText(value / 10.0, locale);
    return WholeNumberText(value, locale);
}

} // namespace

static_assert(std::is_trivially_copyable_v<SharedState>, "cleared byte by byte");

PanelCore::PanelCore(SerialLink *link, QObject *parent) : QObject(parent), m_link(link) {
    std::memset(static_cast<void *>(&m_state), 0, sizeof m_state);
}

PollAction PanelCore::pollTick(bool communicationTicked) {
    const PollAction action = PollTick(m_state, communicationTicked, LineClockUs());
    if (action.writeReleased) {
        WriteEndedEvent ended;
        ended.lineUs = LineClockUs();
        ended.wallMs = WallMs();
        ended.outcome = WriteOutcome::Released;
        ended.reg = m_state.WriteCommand.Register;
        ended.raw = CommandValue(m_state.WriteCommand);
        if (const auto sent = m_state.Requests.LastWrite())
            ended.elapsedUs = ended.lineUs - sent->sentUs;
        emit writeEnded(ended);
    }
    if (action.unanswered) {
        ReadUnansweredEvent missed;
        missed.lineUs = LineClockUs();
        missed.wallMs = WallMs();
        missed.block = action.unanswered->block;
        missed.requestLineUs = action.unanswered->requestSentUs;
        missed.missedInARow = action.unanswered->missedInARow;
        emit readUnanswered(missed);
    }
    return action;
}

DecodeOutcome PanelCore::takeChunk(const uint8_t *bytes, uint16_t length,
                                   std::optional<uint8_t> station, int64_t firstByteUs,
                                   const QLocale &locale) {
    m_writeBeforeChunk = m_state.Requests.LastWrite();
    m_chunkEndsWrite = m_state.WritePending != 0;
    const ChunkContext context{station, firstByteUs, &m_state.Requests};
    return HandleChunk(m_state, bytes, length, context, locale);
}

void PanelCore::announceChunk(const uint8_t *bytes, uint16_t length, const DecodeOutcome &out,
                              std::optional<uint8_t> station, int64_t firstByteUs) {
    const int64_t nowUs = LineClockUs();
    const int64_t wallMs = WallMs();
    ChunkEvent chunk;
    chunk.firstByteUs = firstByteUs;
    chunk.wallMs = wallMs;
    chunk.bytes = QByteArray(reinterpret_cast<const char *>(bytes), length);
    chunk.verdict = out.verdict;
    chunk.status = out.status;
    chunk.block = out.block;
    chunk.adapterEchoSkipped = out.adapterEchoSkipped;
    chunk.requestLineUs = out.requestSentUs;
    const int at = out.adapterEchoSkipped ? 8 : 0;
    if (out.status == ReplyStatus::Exception && length > at + 2)
        chunk.exceptionCode = bytes[at + 2];
    emit chunkReceived(chunk);

    if (m_chunkEndsWrite &&
        (out.verdict == ChunkVerdict::WriteEcho || out.verdict == ChunkVerdict::BadWriteEcho)) {
        WriteEndedEvent ended;
        ended.lineUs = nowUs;
        ended.wallMs = wallMs;
        ended.outcome = out.verdict == ChunkVerdict::WriteEcho ? WriteOutcome::Confirmed
                                                               : WriteOutcome::Refused;
        ended.reg = m_state.WriteCommand.Register;
        ended.raw = CommandValue(m_state.WriteCommand);
        if (m_writeBeforeChunk)
            ended.elapsedUs = firstByteUs - m_writeBeforeChunk->sentUs;
        ended.reply = chunk.bytes.mid(at);
        if (ended.outcome == WriteOutcome::Refused) {
            const QByteArray &r = ended.reply;
            const auto *p = reinterpret_cast<const uint8_t *>(r.constData());
            ended.status = CheckReadReply(p, static_cast<size_t>(r.size()), station.value_or(0));
            if (r.size() >= 3 && (p[1] & 0x80))
                ended.exceptionCode = p[2];
        }
        emit writeEnded(ended);
    }
    if (out.verdict == ChunkVerdict::Decoded && out.block >= 0) {
        BlockStoredEvent stored;
        stored.lineUs = nowUs;
        stored.wallMs = wallMs;
        stored.block = out.block;
        stored.image = m_state.RegisterImage;
        emit blockStored(stored);
    }
    m_chunkEndsWrite = false;
    m_writeBeforeChunk.reset();
}

// Renders the frame as text and back into bytes, the way every request goes out, and hands
// the 8 bytes (zero bytes included) to the link, which copies them.
void PanelCore::transmit(const RequestFrame &frame) {
    if (!m_link)
        return;
    const QByteArray bytes = HexTextToBytes(FrameToHexText(frame));
    m_link->transmit(reinterpret_cast<const uint8_t *>(bytes.constData()),
                     static_cast<uint16_t>(bytes.size()));
}

// A request is logged before it is handed over, so that its time is never later than its
// answer's.
void PanelCore::sendRead(std::optional<uint8_t> station, uint8_t firstRegister, uint8_t count) {
    if (station) {
        const RequestFrame frame = BuildReadFrame(*station, firstRegister, count);
        const int64_t sentUs = LineClockUs();
        const int block = firstRegister / kBlockRegisters;
        m_state.Requests.NoteRead(sentUs, block, frame);
        transmit(frame);
        emit frameSent({sentUs, WallMs(), RequestKind::Read, block, *station, frame});
    }
    // After every read, sent or not, so that the poll rhythm never depends on the station text.
    QThread::msleep(kReadPauseMs);
}

void PanelCore::sendWrite(std::optional<uint8_t> station) {
    const WriteCommandRecord &command = m_state.WriteCommand;
    if (station) {
        const RequestFrame frame =
            BuildWriteFrame(*station, command.Register, command.ValueHi, command.ValueLo);
        const int64_t sentUs = LineClockUs();
        m_state.Requests.NoteWrite(sentUs, frame);
        transmit(frame);
        emit frameSent({sentUs, WallMs(), RequestKind::Write, 0, *station, frame});
    }
    // After every write, sent or not, so that the next tick keeps the same distance from it.
    QThread::msleep(kWritePauseMs);
}

void PanelCore::applyWrite(const WriteDecision &decision, WriteSentEvent event,
                           std::optional<uint8_t> station) {
    ApplyWrite(decision, m_state, LineClockUs());
    if (decision.send)
        sendWrite(station);
    if (!decision.setWritePending)
        return;
    const WriteCommandRecord &command = m_state.WriteCommand;
    const std::optional<LoggedRequest> sent = m_state.Requests.LastWrite();
    event.lineUs = LineClockUs();
    event.wallMs = WallMs();
    event.reg = command.Register;
    event.raw = CommandValue(command);
    event.station = station.value_or(0);
    event.onLine = decision.send && sent && m_state.WritePendingSinceUs <= sent->sentUs;
    if (event.onLine)
        event.frame = sent->frame;
    emit writeSent(event);
}

SetPressOutcome PanelCore::pressSet(SetTarget id, SetPressInput in, std::optional<uint8_t> station,
                                    const QLocale &locale) {
    const WriteTarget &target = FindWriteTarget(id);
    // A first press loads the Display, written with the copies' decimal point; a second press
    // reads the Editor with the decimal point remembered at its first press.
    uint8_t &editorDecimalPoint = m_state.EditorDecimalPoint[&target - kWriteTargets];
    const bool firstPress = in.caption == kCaptionSet;
    in.decimalPoint = firstPress ? m_state.RegisterImage.ScaledDecimalPoint : editorDecimalPoint;

    const SetPressOutcome out = DecideSetPress(target, in, locale);
    if (firstPress)
        editorDecimalPoint = out.editorDecimalPoint;
    WriteSentEvent event;
    event.source = WriteSource::SetButton;
    event.item = ItemName(target, in.menuText);
    event.shownBefore = in.displayText;
    if (out.write.writeCommand)
        event.sentShown = ValueAsShown(CommandValue(*out.write.writeCommand), out.factor, locale);
    applyWrite(out.write, event, station);
    return out;
}

void PanelCore::pressProgram(ProgramCommandId id, bool communicationTicked,
                             std::optional<uint8_t> station) {
    const ProgramCommand &command = FindProgramCommand(id);
    WriteSentEvent event;
    event.source = WriteSource::ProgramCommand;
    event.item =
        QString::fromLatin1(command.caption.data(), static_cast<qsizetype>(command.caption.size()));
    applyWrite(DecideProgramPress(command, communicationTicked), event, station);
}

void PanelCore::notePort(PortChange change, const QString &reason) {
    PortEvent event;
    event.lineUs = LineClockUs();
    event.wallMs = WallMs();
    event.change = change;
    event.path = m_link ? DevicePathForPortName(m_link->commName()) : QString();
    event.reason = reason;
    emit portChanged(event);
}

} // namespace tc
