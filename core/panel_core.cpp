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

// Where the item a write edits is read from: the read map's entry of its field, through the
// scaled copy when the field is one. None for an item no reply holds.
struct ReadPosition {
    int block = -1;
    int index = 0;
    bool lowByte = false;
};

ReadPosition ReadPositionOf(const FieldRef &field) {
    int16_t TRegisterImage::*raw = field.raw;
    if (field.scaled)
        for (const ScaledCopy &c : kScaledCopies)
            if (c.scaled == field.scaled)
                raw = c.raw;
    for (const ReadMapEntry &e : kReadMap) {
        if ((raw && e.kind == FieldKind::Raw && e.raw == raw) ||
            (field.byte && e.kind == FieldKind::LowByte && e.byte == field.byte))
            return {e.block, e.index, e.kind == FieldKind::LowByte};
    }
    return {};
}

FieldRef FieldOf(const WriteTarget &target, const QString &menuText) {
    switch (target.kind) {
    case TargetKind::SetValue:
        return Raw(&TRegisterImage::SV);
    case TargetKind::S:
        return Raw(kSegments[target.segment - 1].S);
    case TargetKind::T:
        return Raw(kSegments[target.segment - 1].T);
    case TargetKind::O:
        return Raw(kSegments[target.segment - 1].O);
    case TargetKind::Menu:
        break;
    }
    if (const MenuItem *item = FindMenuItem(target.menu, menuText.toStdU16String()))
        return item->field;
    return {};
}

// Whether the factor of a target's number follows the decimal point (the set value, S, and
// the menu items shown in the decimal-point form).
bool FollowsDecimalPoint(const WriteTarget &target, const QString &menuText) {
    if (target.kind != TargetKind::Menu)
        return FixedTargetFactor(target.kind, 0) != FixedTargetFactor(target.kind, 1);
    const MenuItem *item = FindMenuItem(target.menu, menuText.toStdU16String());
    return item && MenuItemFactor(*item, 0) != MenuItemFactor(*item, 1);
}

} // namespace

static_assert(std::is_trivially_copyable_v<SharedState>, "cleared byte by byte");

PanelCore::PanelCore(SerialLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_line(new LineMaster(link, this)) {
    std::memset(static_cast<void *>(&m_state), 0, sizeof m_state);
    m_line->setObjectName(QStringLiteral("LineMaster"));
    m_line->setLineBusy([this] { return onLine(); });
    connect(m_line, &LineMaster::panelLineChanged, this, [this](CancelReason reason) {
        // Another controller, perhaps another setting. With the port closed there is nothing
        // to doubt: opening it puts the decimal point in doubt anyway.
        if (reason == CancelReason::StationChanged && m_link && m_link->isOpen())
            m_state.DecimalPointInDoubt = 1;
        cancelWaitingWrites(reason);
    });
}

// A write waiting for the line goes to the station it was made for, or nowhere.
void PanelCore::cancelWaitingWrites(CancelReason reason) {
    while (!m_waiting.empty()) {
        OperatorWrite write = std::move(m_waiting.front());
        m_waiting.pop_front();
        WriteEndedEvent ended;
        ended.lineUs = LineClockUs();
        ended.wallMs = WallMs();
        ended.outcome = WriteOutcome::Cancelled;
        ended.source = write.event.source;
        ended.item = write.event.item;
        ended.reg = write.command.Register;
        ended.raw = CommandValue(write.command);
        ended.cancelReason = reason;
        emit writeEnded(ended);
    }
    // A read-back of another station or after a gap proves nothing.
    m_readBacks.clear();
}

bool PanelCore::onLine() const {
    return m_onLine.has_value() || m_state.Requests.ReadInFlight().has_value();
}

PollAction PanelCore::pollTick() {
    const int64_t nowUs = LineClockUs();
    // A write waiting for the line is not released: its wait begins when it goes out. A write
    // on the line keeps its own wait, so that one that gets no echo is released on time and
    // the writes behind it go out.
    if (!m_waiting.empty() && !m_onLine)
        m_state.WritePendingSinceUs = nowUs;
    // A controller silent this long may have been reconfigured or replaced meanwhile.
    if (m_line->communication() && m_lastStoredUs > 0 &&
        nowUs - m_lastStoredUs >= kDecimalPointForgetUs)
        m_state.DecimalPointInDoubt = 1;
    PollAction action = PollTick(m_state, m_line->communication(), nowUs);
    if (action.writeReleased && m_onLine) {
        endWrite(WriteOutcome::Released, nowUs, {}, ReplyStatus::TooShort, 0, 0);
    } else if (action.writeReleased) {
        // A write that never went out (communication off, no station) has said so already.
        m_onLine.reset();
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
    // A request of the queue on the line: the poll read waits for the next tick. A write
    // waiting its turn goes before the next read, so that reads a silent station never answers
    // cannot hold it back for ever.
    if (action.send && (m_line->requestOnLine() || !m_waiting.empty()))
        action.send = false;
    if (!action.send)
        sendWaitingWrite();
    return action;
}

DecodeOutcome PanelCore::takeChunk(const uint8_t *bytes, uint16_t length,
                                   std::optional<uint8_t> station, int64_t firstByteUs) {
    m_writeBeforeChunk = m_onLine;
    const ChunkContext context{station, firstByteUs, &m_state.Requests};
    return HandleChunk(m_state, bytes, length, context);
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

    if (m_writeBeforeChunk &&
        (out.verdict == ChunkVerdict::WriteEcho || out.verdict == ChunkVerdict::BadWriteEcho)) {
        const QByteArray reply = chunk.bytes.mid(at);
        ReplyStatus status = ReplyStatus::TooShort;
        uint8_t exceptionCode = 0;
        if (out.verdict == ChunkVerdict::BadWriteEcho) {
            const auto *p = reinterpret_cast<const uint8_t *>(reply.constData());
            status = CheckReadReply(p, static_cast<size_t>(reply.size()), station.value_or(0));
            if (reply.size() >= 3 && (p[1] & 0x80))
                exceptionCode = p[2];
        }
        endWrite(out.verdict == ChunkVerdict::WriteEcho ? WriteOutcome::Confirmed
                                                        : WriteOutcome::Refused,
                 nowUs, reply, status, exceptionCode, firstByteUs);
    }
    if (out.verdict == ChunkVerdict::Decoded && out.block >= 0) {
        BlockStoredEvent stored;
        stored.lineUs = nowUs;
        stored.wallMs = wallMs;
        stored.block = out.block;
        stored.image = m_state.RegisterImage;
        stored.decimalPointKnown = decimalPointKnown();
        m_lastStoredUs = nowUs;
        emit blockStored(stored);
        checkReadBacks(out.block, out.requestSentUs.value_or(0), QLocale());
    }
    m_writeBeforeChunk.reset();
    sendWaitingWrite();
}

void PanelCore::endWrite(WriteOutcome outcome, int64_t nowUs, const QByteArray &reply,
                         ReplyStatus status, uint8_t exceptionCode, int64_t firstByteUs) {
    if (!m_onLine)
        return;
    OperatorWrite write = std::move(*m_onLine);
    m_onLine.reset();
    WriteEndedEvent ended;
    ended.lineUs = nowUs;
    ended.wallMs = WallMs();
    ended.outcome = outcome;
    ended.source = write.event.source;
    ended.item = write.event.item;
    ended.reg = write.command.Register;
    ended.raw = CommandValue(write.command);
    ended.elapsedUs = (firstByteUs ? firstByteUs : nowUs) - write.event.lineUs;
    ended.reply = reply;
    ended.status = status;
    ended.exceptionCode = exceptionCode;
    emit writeEnded(ended);
    if (outcome != WriteOutcome::Confirmed)
        return;
    if (write.readBlock < 0) {
        WriteReadBackEvent back;
        back.lineUs = nowUs;
        back.wallMs = ended.wallMs;
        back.source = write.event.source;
        back.item = write.event.item;
        back.outcome = ReadBackOutcome::NoReadPosition;
        back.writeRegister = write.command.Register;
        back.raw = ended.raw;
        emit writeReadBack(back);
        return;
    }
    write.confirmedUs = nowUs;
    m_readBacks.push_back(std::move(write));
}

// The first read of the write's block handed to the line after its echo was confirmed shows
// what the controller made of it.
void PanelCore::checkReadBacks(int block, int64_t requestSentUs, const QLocale &locale) {
    for (auto it = m_readBacks.begin(); it != m_readBacks.end();) {
        if (it->readBlock != block || requestSentUs < it->confirmedUs) {
            ++it;
            continue;
        }
        const TRegisterImage &image = m_state.RegisterImage;
        uint16_t readRaw = 0;
        for (const ReadMapEntry &e : kReadMap) {
            if (e.block != block || e.index != it->readIndex)
                continue;
            if (e.kind == FieldKind::Raw)
                readRaw = static_cast<uint16_t>(image.*e.raw);
            else if (e.kind == FieldKind::LowByte)
                readRaw = image.*e.byte;
            else
                readRaw = image.*e.status;
        }
        WriteReadBackEvent back;
        back.lineUs = LineClockUs();
        back.wallMs = WallMs();
        back.source = it->event.source;
        back.item = it->event.item;
        back.writeRegister = it->command.Register;
        back.readRegister = kBlockFirstRegister[block] + it->readIndex;
        back.raw = CommandValue(it->command);
        back.readRaw = readRaw;
        const uint16_t written = it->readLowByte ? (back.raw & 0xFF) : back.raw;
        back.outcome = readRaw == written ? ReadBackOutcome::Matches : ReadBackOutcome::Differs;
        back.readShown = ValueAsShown(readRaw, it->factor, locale);
        it = m_readBacks.erase(it);
        emit writeReadBack(back);
    }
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
void PanelCore::sendRead(uint8_t firstRegister, uint8_t count) {
    if (const std::optional<uint8_t> station = m_line->station()) {
        const RequestFrame frame = BuildReadFrame(*station, firstRegister, count);
        const int64_t sentUs = LineClockUs();
        const int block = firstRegister / kBlockRegisters;
        m_state.Requests.NoteRead(sentUs, block, frame);
        transmit(frame);
        emit frameSent({sentUs, WallMs(), RequestKind::Read, block, *station, frame});
    }
    // After every read, sent or not, so that the poll rhythm never depends on the station text.
    m_line->pause(m_line->pauses().afterReadMs);
}

void PanelCore::sendWrite() {
    const WriteCommandRecord &command = m_state.WriteCommand;
    if (const std::optional<uint8_t> station = m_line->station()) {
        const RequestFrame frame =
            BuildWriteFrame(*station, command.Register, command.ValueHi, command.ValueLo);
        const int64_t sentUs = LineClockUs();
        m_state.Requests.NoteWrite(sentUs, frame);
        transmit(frame);
        emit frameSent({sentUs, WallMs(), RequestKind::Write, 0, *station, frame});
    }
    // After every write, sent or not, so that the next tick keeps the same distance from it.
    m_line->pause(m_line->pauses().afterWriteMs);
}

void PanelCore::applyWrite(const WriteDecision &decision, OperatorWrite write) {
    // The write on the line keeps its own wait: its echo is taken, and its release counted,
    // from when it went out, whatever is pressed meanwhile.
    const int64_t onLineSinceUs = m_state.WritePendingSinceUs;
    ApplyWrite(decision, m_state, LineClockUs());
    if (m_onLine && m_state.WritePending)
        m_state.WritePendingSinceUs = onLineSinceUs;
    if (!decision.writeCommand)
        return; // nothing was made: nothing to send or to announce
    write.command = m_state.WriteCommand;
    write.event.raw = CommandValue(write.command);
    write.event.reg = write.command.Register;
    write.event.station = m_line->station().value_or(0);
    if (!decision.send || !m_line->station()) {
        // Made but not sent: communication off or no station. Said once, now.
        write.event.lineUs = LineClockUs();
        write.event.wallMs = WallMs();
        write.event.onLine = false;
        emit writeSent(write.event);
        return;
    }
    if (onLine() || m_line->requestOnLine() || !m_waiting.empty()) {
        m_waiting.push_back(std::move(write));
        return;
    }
    putOnLine(std::move(write));
}

void PanelCore::sendWaitingWrite() {
    if (m_waiting.empty() || onLine() || m_line->requestOnLine())
        return;
    OperatorWrite write = std::move(m_waiting.front());
    m_waiting.pop_front();
    putOnLine(std::move(write));
}

void PanelCore::putOnLine(OperatorWrite write) {
    m_state.WriteCommand = write.command;
    MarkWritePending(m_state, LineClockUs());
    sendWrite();
    const std::optional<LoggedRequest> sent = m_state.Requests.LastWrite();
    write.event.lineUs = sent ? sent->sentUs : LineClockUs();
    write.event.wallMs = WallMs();
    write.event.onLine = sent.has_value();
    if (sent)
        write.event.frame = sent->frame;
    const WriteSentEvent event = write.event;
    m_onLine = std::move(write);
    emit writeSent(event);
}

SetPressOutcome PanelCore::pressSet(SetTarget id, SetPressInput in, const QLocale &locale) {
    const WriteTarget &target = FindWriteTarget(id);
    // A first press loads the Display, written with the copies' decimal point; a second press
    // reads the Editor with the decimal point remembered at its first press.
    uint8_t &editorDecimalPoint = m_state.EditorDecimalPoint[&target - kWriteTargets];
    const bool firstPress = in.caption == kCaptionSet;
    in.decimalPoint = firstPress ? m_state.RegisterImage.ScaledDecimalPoint : editorDecimalPoint;
    in.communicationTicked = m_line->communication();
    const size_t slot = static_cast<size_t>(&target - kWriteTargets);
    if (firstPress) {
        m_editorInDoubt[slot] = m_state.DecimalPointInDoubt != 0;
    } else if ((m_editorInDoubt[slot] || m_state.DecimalPointInDoubt) &&
               FollowsDecimalPoint(target, in.menuText)) {
        // A number whose factor follows a decimal point not yet read is never written: the
        // Editor closes and nothing goes out.
        SetPressOutcome none;
        none.caption = kCaptionSet.toString();
        none.editorVisible = false;
        none.editorText = in.editorText;
        return none;
    }

    const SetPressOutcome out = DecideSetPress(target, in, locale);
    if (firstPress)
        editorDecimalPoint = out.editorDecimalPoint;
    OperatorWrite write;
    write.event.source = WriteSource::SetButton;
    write.event.item = ItemName(target, in.menuText);
    write.event.shownBefore = in.displayText;
    write.factor = out.factor;
    if (out.write.writeCommand) {
        write.event.sentShown =
            ValueAsShown(CommandValue(*out.write.writeCommand), out.factor, locale);
        const ReadPosition at = ReadPositionOf(FieldOf(target, in.menuText));
        write.readBlock = at.block;
        write.readIndex = at.index;
        write.readLowByte = at.lowByte;
    }
    applyWrite(out.write, std::move(write));
    return out;
}

void PanelCore::pressProgram(ProgramCommandId id) {
    const ProgramCommand &command = FindProgramCommand(id);
    OperatorWrite write;
    write.event.source = WriteSource::ProgramCommand;
    write.event.item =
        QString::fromLatin1(command.caption.data(), static_cast<qsizetype>(command.caption.size()));
    applyWrite(DecideProgramPress(command, m_line->communication()), std::move(write));
}

void PanelCore::notePort(PortChange change, const QString &reason) {
    PortEvent event;
    event.lineUs = LineClockUs();
    event.wallMs = WallMs();
    event.change = change;
    event.path = m_link ? DevicePathForPortName(m_link->commName()) : QString();
    event.reason = reason;
    if (change != PortChange::Failed) {
        m_state.DecimalPointInDoubt = 1;
        m_lastStoredUs = 0;
    }
    if (change != PortChange::Opened) {
        m_line->cancelAll(CancelReason::PortClosed);
        cancelWaitingWrites(CancelReason::PortClosed);
    }
    emit portChanged(event);
}

} // namespace tc

#include "moc_panel_core.cpp"
