#include "core/panel_core.h"

#include "modbus/frames.h"
#include "modbus/number_text.h"
#include "serial/line_clock.h"
#include "serial/port_names.h"
#include "serial/serial_link.h"
#include "write/write_targets.h"

#include <QDateTime>
#include <algorithm>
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

namespace {

WriteSource WriteSourceOf(const LineRequest &r) {
    switch (r.source) {
    case RequestSource::Operator:
        return r.purpose == RequestPurpose::ProgramCommand ? WriteSource::ProgramCommand
                                                           : WriteSource::SetButton;
    case RequestSource::ProgramWindow:
        return WriteSource::ProgramWindow;
    case RequestSource::Plant:
        return r.first == kProgramRegister ? WriteSource::PlantProgram : WriteSource::Plant;
    case RequestSource::Panel:
    case RequestSource::ParameterWindow:
    case RequestSource::Wizard:
    case RequestSource::Overview:
        break;
    }
    return WriteSource::Restore;
}

int PollBlockOf(const LineRequest &r) {
    return r.purpose == RequestPurpose::Poll ? r.first / kBlockRegisters : -1;
}

QByteArray ChunkBytes(const RequestFrame &frame, const LineOutcome &o) {
    if (!o.adapterEchoSkipped)
        return o.reply;
    return QByteArray(reinterpret_cast<const char *>(frame.data()),
                      static_cast<qsizetype>(frame.size())) +
           o.reply;
}

// What became of a write, from its request's outcome. One cancelled after it went out was not
// answered: it is given up, not unsent.
WriteOutcome WriteOutcomeOf(const LineOutcome &o) {
    switch (o.result) {
    case RequestResult::Answered:
        return WriteOutcome::Confirmed;
    case RequestResult::Refused:
    case RequestResult::Exception:
        return WriteOutcome::Refused;
    case RequestResult::NoAnswer:
        return WriteOutcome::Released;
    case RequestResult::Cancelled:
        break;
    }
    return o.sentUs ? WriteOutcome::Released : WriteOutcome::Cancelled;
}

// The read of a poll block (or, from SendReadRequest, of any first register and count).
LineRequest PollRequest(uint8_t station, uint16_t first, uint16_t count) {
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::Poll;
    request.source = RequestSource::Panel;
    request.station = station;
    request.first = first;
    request.count = count;
    return request;
}

bool EndedOnTheLine(const LineOutcome &o) {
    return o.result == RequestResult::Answered || o.result == RequestResult::Refused ||
           o.result == RequestResult::Exception;
}

} // namespace

PanelCore::PanelCore(SerialLink *link, QObject *parent)
    : QObject(parent), m_link(link), m_line(new LineMaster(link, this)) {
    std::memset(static_cast<void *>(&m_state), 0, sizeof m_state);
    m_line->setObjectName(QStringLiteral("LineMaster"));
    m_line->listenToLink();
    m_line->setTickHandler([this] { pollTick(); });
    m_line->setChunkHandler(
        [this](const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate, int ownBytes) {
            takeChunk(chunk, firstByteUs, fate, ownBytes);
        });
    connect(m_line, &LineMaster::requestSent, this, &PanelCore::requestSent);
    connect(m_line, &LineMaster::requestEnded, this, &PanelCore::requestEnded);
    connect(m_line, &LineMaster::chunksDropped, this, [this](quint64 chunks, quint64 bytes) {
        LineOverflowEvent event;
        event.lineUs = LineClockUs();
        event.wallMs = WallMs();
        event.chunks = chunks;
        event.bytes = bytes;
        emit lineOverflow(event);
    });
    connect(m_line, &LineMaster::panelLineChanged, this, [this](CancelReason reason) {
        // Another controller, perhaps another setting. With the port closed there is nothing
        // to doubt: opening it puts the decimal point in doubt anyway.
        if (reason == CancelReason::StationChanged && m_link && m_link->isOpen())
            m_state.DecimalPointInDoubt = 1;
        // A read-back of another station or after a gap proves nothing, and a late answer
        // of the last one is not this one's.
        m_readBacks.clear();
        ForgetLateDoubts(m_state);
    });
}

int PanelCore::writesWaiting() const {
    const std::optional<uint64_t> on = m_line->onLineId();
    int waiting = 0;
    for (const OperatorWrite &w : m_writes)
        if (!on || w.id != *on)
            ++waiting;
    return waiting;
}

// The request of an operator's write: its command to its station, released after
// kWriteReleaseUs without an echo.
LineRequest PanelCore::WriteRequestOf(const OperatorWrite &write) {
    LineRequest request;
    request.kind = RequestKind::Write;
    request.purpose = write.event.source == WriteSource::ProgramCommand
                          ? RequestPurpose::ProgramCommand
                          : RequestPurpose::OperatorWrite;
    request.source = RequestSource::Operator;
    request.station = write.event.station;
    request.first = write.command.Register;
    request.value = CommandValue(write.command);
    request.item = write.event.item;
    request.timeoutUs = kWriteReleaseUs;
    return request;
}

PanelCore::OperatorWrite *PanelCore::findWrite(uint64_t id) {
    for (OperatorWrite &w : m_writes)
        if (w.id == id)
            return &w;
    return nullptr;
}

PollAction PanelCore::pollTick() {
    const int64_t nowUs = LineClockUs();
    // The poll read on the line whose time is over is given up now; the line master's own
    // timer would do so a little later.
    const std::optional<uint64_t> on = m_line->onLineId();
    if (on && *on == m_pollId)
        m_line->giveUpIfOverdue(*on, nowUs);
    // A write waiting for the line is not released: its wait begins when it goes out. A write
    // on the line keeps its own wait (WritePendingSinceUs, from when it went out), so that one
    // that gets no echo is released on time and the writes behind it go out.
    const bool writeOnLine = on && findWrite(*on);
    if (!m_writes.empty() && !writeOnLine) {
        m_state.WritePending = 1;
        m_state.WritePendingSinceUs = nowUs;
    }
    // A controller silent this long may have been reconfigured or replaced meanwhile.
    if (m_line->communication() && m_lastStoredUs > 0 &&
        nowUs - m_lastStoredUs >= kDecimalPointForgetUs)
        m_state.DecimalPointInDoubt = 1;
    const PollAction action = PollTick(m_state, m_line->communication(), nowUs, m_pollId != 0);
    if (action.writeReleased && writeOnLine)
        m_line->giveUp(*on);
    if (action.link != LinkLamp::Unchanged)
        emit linkLamp(action.link);
    if (action.send)
        queuePollRead(action.block);
    return action;
}

void PanelCore::queuePollRead(int block) {
    const std::optional<uint8_t> station = m_line->station();
    if (!station) {
        // Nothing goes out, but the pause is kept so that the rhythm never depends on the text.
        m_line->pause(m_line->pauses().afterReadMs);
        return;
    }
    const LineRequest request =
        PollRequest(*station, kBlockFirstRegister[block], kPollRegisterCount);
    const uint64_t id = m_line->nextRequestId();
    m_lastPoll = {id, block, request, false};
    m_pollId =
        m_line->submit(request, [this, block](const LineOutcome &o) { pollReadEnded(block, o); });
    if (!m_line->pending(m_pollId))
        m_pollId = 0;
}

void PanelCore::sendRead(uint8_t firstRegister, uint8_t count) {
    const std::optional<uint8_t> station = m_line->station();
    if (!station) {
        m_line->pause(m_line->pauses().afterReadMs);
        return;
    }
    const LineRequest request = PollRequest(*station, firstRegister, count);
    const int block = firstRegister / kBlockRegisters;
    m_lastPoll = {m_line->nextRequestId(), block, request, false};
    m_pollId =
        m_line->sendNow(request, [this, block](const LineOutcome &o) { pollReadEnded(block, o); });
}

void PanelCore::sendWrite() {
    const WriteCommandRecord &command = m_state.WriteCommand;
    const std::optional<uint8_t> station = m_line->station();
    if (!station || !m_link) {
        // Nothing goes out, but the pause is kept, as after every write.
        m_line->pause(m_line->pauses().afterWriteMs);
        return;
    }
    OperatorWrite write;
    write.command = command;
    write.event.source = WriteSource::SetButton;
    write.event.raw = CommandValue(command);
    write.event.reg = command.Register;
    write.event.station = *station;
    write.request = WriteRequestOf(write);
    const uint64_t id = write.id = m_line->nextRequestId();
    const LineRequest request = write.request;
    m_writes.push_back(std::move(write));
    m_line->sendNow(request, [this, id](const LineOutcome &o) { operatorWriteEnded(id, o); });
}

void PanelCore::pollReadEnded(int block, const LineOutcome &outcome) {
    m_pollId = 0;
    if (outcome.sentUs != 0 && outcome.frame != RequestFrame{})
        m_lastPoll.frame = outcome.frame;
    if (outcome.result == RequestResult::NoAnswer && m_line->lastSentId() == m_lastPoll.id)
        m_lastPoll.unanswered = true;
    if (outcome.result == RequestResult::Cancelled)
        return;
    if (outcome.result == RequestResult::NoAnswer) {
        TakePollReply(m_state, block, outcome); // its answer may still come late
        ++m_state.ReadsMissed;
        ReadUnansweredEvent missed;
        missed.lineUs = LineClockUs();
        missed.wallMs = WallMs();
        missed.block = block;
        missed.requestLineUs = outcome.sentUs;
        missed.missedInARow = m_state.ReadsMissed;
        emit readUnanswered(missed);
        return;
    }
    const DecodeOutcome out = TakePollReply(m_state, block, outcome);
    emit chunkDecoded(out);
    announceChunk(m_lastPoll.request, outcome, out);
    if (GatewayFoundNoController(outcome))
        gatewayLeftReadUnanswered(block, outcome);
    if (out.verdict == ChunkVerdict::Decoded && out.block >= 0) {
        const int64_t nowUs = LineClockUs();
        BlockStoredEvent stored;
        stored.lineUs = nowUs;
        stored.wallMs = WallMs();
        stored.block = out.block;
        stored.image = m_state.RegisterImage;
        stored.decimalPointKnown = decimalPointKnown();
        m_lastStoredUs = nowUs;
        emit blockStored(stored);
        checkReadBacks(out.block, outcome.sentUs, QLocale());
    }
}

// A Modbus TCP gateway that answers 0A (no path to the station) or 0B (the station did not
// respond) speaks for a controller that left the read unanswered: the read counts as missed,
// as it would have on a serial line, so the event log says the loss of communication in the
// same words over every link.
bool PanelCore::GatewayFoundNoController(const LineOutcome &outcome) {
    return outcome.result == RequestResult::Exception &&
           (outcome.exceptionCode == 0x0A || outcome.exceptionCode == 0x0B);
}

void PanelCore::gatewayLeftReadUnanswered(int block, const LineOutcome &outcome) {
    ++m_state.ReadsMissed;
    ReadUnansweredEvent missed;
    missed.lineUs = LineClockUs();
    missed.wallMs = WallMs();
    missed.block = block;
    missed.requestLineUs = outcome.sentUs;
    missed.missedInARow = m_state.ReadsMissed;
    emit readUnanswered(missed);
}

void PanelCore::takeChunk(const QByteArray &chunk, int64_t firstByteUs, ChunkFate fate,
                          int ownBytes) {
    const QByteArray reply = fate == ChunkFate::OwnRequest ? chunk : chunk.mid(ownBytes);
    // A chunk that began after the last poll read went out, with nothing sent since, can only
    // be that read's late answer: it is taken as that read's block, unless it may be the late
    // answer of a read of another block (TakePollReply).
    if (fate != ChunkFate::OwnRequest && !m_line->requestOnLine() && m_lastPoll.unanswered &&
        m_line->lastSentId() == m_lastPoll.id && firstByteUs > m_line->lastSentUs()) {
        LineOutcome late =
            CheckAnswer(m_lastPoll.request, reinterpret_cast<const uint8_t *>(reply.constData()),
                        static_cast<size_t>(reply.size()));
        if (late.result == RequestResult::Answered) {
            late.sentUs = m_line->lastSentUs();
            late.firstByteUs = firstByteUs;
            late.reply = reply;
            late.adapterEchoSkipped = ownBytes > 0;
            late.frame = m_lastPoll.frame;
            const uint64_t poll = m_pollId;
            m_lastPoll.unanswered = false; // one answer: a second is a duplicate
            pollReadEnded(m_lastPoll.block, late);
            m_pollId = poll;
            return;
        }
    }
    const DecodeOutcome out =
        TakeUnclaimedChunk(m_state, reinterpret_cast<const uint8_t *>(reply.constData()),
                           static_cast<size_t>(reply.size()), m_line->station(), fate);
    if (out.verdict != ChunkVerdict::OwnRequest)
        emit chunkDecoded(out);
    ChunkEvent event;
    // The gap is counted from the request it came after: the one on the line, or the last.
    const int64_t afterUs = m_line->requestOnLine() ? m_line->onLineSentUs() : m_line->lastSentUs();
    if (afterUs != 0 && firstByteUs > afterUs)
        event.requestLineUs = afterUs;
    event.firstByteUs = firstByteUs;
    event.wallMs = WallMs();
    event.bytes = chunk;
    event.verdict = out.verdict;
    event.status = out.status;
    event.adapterEchoSkipped = out.adapterEchoSkipped || ownBytes > 0;
    event.stray = fate == ChunkFate::Unclaimed;
    if (out.status == ReplyStatus::Exception && reply.size() > 2)
        event.exceptionCode = static_cast<uint8_t>(reply[2]);
    emit chunkReceived(event);
}

// The chunk that ended a request, for the traffic monitor and the counters.
void PanelCore::announceChunk(const LineRequest &request, const LineOutcome &outcome,
                              const DecodeOutcome &out) {
    ChunkEvent chunk;
    chunk.firstByteUs = outcome.firstByteUs;
    chunk.wallMs = WallMs();
    chunk.bytes = ChunkBytes(outcome.frame, outcome);
    chunk.verdict = out.verdict;
    chunk.status = out.status;
    chunk.block = out.block;
    chunk.adapterEchoSkipped = outcome.adapterEchoSkipped;
    chunk.requestLineUs = outcome.sentUs;
    chunk.purpose = request.purpose;
    chunk.source = request.source;
    if (outcome.result == RequestResult::Exception)
        chunk.exceptionCode = outcome.exceptionCode;
    emit chunkReceived(chunk);
}

void PanelCore::requestSent(const LineRequest &request, const RequestFrame &frame, int64_t sentUs) {
    FrameSentEvent sent;
    sent.lineUs = sentUs;
    sent.wallMs = WallMs();
    sent.kind = request.kind;
    sent.block = request.kind == RequestKind::Read ? PollBlockOf(request) : 0;
    sent.station = request.station;
    sent.frame = frame;
    sent.purpose = request.purpose;
    sent.source = request.source;
    if (m_link) {
        sent.transport = m_link->transportName();
        sent.wire = m_link->lastWireFrame();
    }
    emit frameSent(sent);
    if (request.kind != RequestKind::Write)
        return;
    if (IsPanelSource(request.source)) {
        const std::optional<uint64_t> id = m_line->onLineId();
        OperatorWrite *write = id ? findWrite(*id) : nullptr;
        if (!write)
            return;
        // The write's wait for its echo, and its release, count from now.
        MarkWritePending(m_state, sentUs);
        write->event.lineUs = sentUs;
        write->event.wallMs = sent.wallMs;
        write->event.onLine = true;
        write->event.frame = frame;
        emit writeSent(write->event);
        return;
    }
    WriteSentEvent event;
    event.lineUs = sentUs;
    event.wallMs = sent.wallMs;
    event.source = WriteSourceOf(request);
    event.item = request.item;
    event.reg = static_cast<uint8_t>(request.first);
    event.station = request.station;
    event.shownBefore = request.shownBefore;
    event.raw = request.value;
    event.sentShown = request.sentShown;
    event.onLine = true;
    event.frame = frame;
    emit writeSent(event);
}

// Every job's request is announced here (the panel's own in their done callbacks, after the
// window has shown what they brought).
void PanelCore::requestEnded(const LineRequest &request, const LineOutcome &outcome) {
    if (IsPanelSource(request.source))
        return;
    if (EndedOnTheLine(outcome)) {
        DecodeOutcome out;
        out.status = StatusOf(outcome);
        if (request.kind == RequestKind::Write)
            out.verdict = outcome.result == RequestResult::Answered ? ChunkVerdict::WriteEcho
                                                                    : ChunkVerdict::BadWriteEcho;
        else
            out.verdict = outcome.result == RequestResult::Answered ? ChunkVerdict::JobReply
                                                                    : ChunkVerdict::Refused;
        announceChunk(request, outcome, out);
    } else if (outcome.result == RequestResult::NoAnswer && request.kind == RequestKind::Read) {
        ReadUnansweredEvent missed;
        missed.lineUs = LineClockUs();
        missed.wallMs = WallMs();
        missed.block = -1;
        missed.requestLineUs = outcome.sentUs;
        missed.purpose = request.purpose;
        missed.source = request.source;
        emit readUnanswered(missed);
    }
    if (outcome.retrying)
        return; // asked again after its back-off: not its end yet
    if (request.kind == RequestKind::Write)
        jobWriteEnded(request, outcome);
    else if (request.purpose == RequestPurpose::ReadBack && request.expected)
        jobReadBack(request, outcome);
}

void PanelCore::jobWriteEnded(const LineRequest &request, const LineOutcome &outcome) {
    WriteEndedEvent ended;
    ended.lineUs = LineClockUs();
    ended.wallMs = WallMs();
    ended.source = WriteSourceOf(request);
    ended.item = request.item;
    ended.reg = static_cast<uint8_t>(request.first);
    ended.raw = request.value;
    ended.elapsedUs = (outcome.firstByteUs ? outcome.firstByteUs : ended.lineUs) - outcome.sentUs;
    ended.reply = outcome.reply;
    ended.status = StatusOf(outcome);
    ended.exceptionCode = outcome.exceptionCode;
    ended.cancelReason = outcome.cancelReason;
    ended.outcome = WriteOutcomeOf(outcome);
    if (ended.outcome == WriteOutcome::Confirmed)
        m_jobWriteRegisters[request.item] = request.first;
    if (outcome.sentUs == 0)
        ended.elapsedUs = 0;
    emit writeEnded(ended);
}

void PanelCore::jobReadBack(const LineRequest &request, const LineOutcome &outcome) {
    WriteReadBackEvent back;
    back.lineUs = LineClockUs();
    back.wallMs = WallMs();
    back.source = WriteSourceOf(request);
    back.item = request.item;
    const auto reg = m_jobWriteRegisters.find(request.item);
    back.writeRegister = static_cast<uint8_t>(reg != m_jobWriteRegisters.end() ? reg->second : 0);
    back.readRegister = request.first;
    back.raw = *request.expected;
    if (outcome.result != RequestResult::Answered || outcome.registers.empty()) {
        back.outcome = ReadBackOutcome::Failed;
        back.failure = OutcomeText(outcome);
        emit writeReadBack(back);
        return;
    }
    back.readRaw = outcome.registers.front();
    const uint16_t read = request.expectLowByte ? (back.readRaw & 0xFF) : back.readRaw;
    const uint16_t written = request.expectLowByte ? (back.raw & 0xFF) : back.raw;
    back.outcome = read == written ? ReadBackOutcome::Matches : ReadBackOutcome::Differs;
    back.readShown = ValueAsShown(read, request.shownFactor, QLocale());
    emit writeReadBack(back);
}

void PanelCore::operatorWriteEnded(uint64_t id, const LineOutcome &outcome) {
    auto it = std::find_if(m_writes.begin(), m_writes.end(),
                           [id](const OperatorWrite &w) { return w.id == id; });
    if (it == m_writes.end())
        return;
    const OperatorWrite write = std::move(*it);
    m_writes.erase(it);
    if (m_writes.empty()) {
        m_state.WritePending = 0;
        m_state.WritePendingSinceUs = 0;
    }
    const WriteOutcome ended = WriteOutcomeOf(outcome);
    if (EndedOnTheLine(outcome)) {
        DecodeOutcome out;
        out.verdict =
            ended == WriteOutcome::Confirmed ? ChunkVerdict::WriteEcho : ChunkVerdict::BadWriteEcho;
        out.status = StatusOf(outcome);
        // Anything but the exact echo darkens the link lamp, as a failed reply would.
        if (ended != WriteOutcome::Confirmed) {
            out.link = LinkLamp::Dark;
            emit chunkDecoded(out);
        }
        announceChunk(write.request, outcome, out);
    }
    endWrite(write, ended, outcome);
}

void PanelCore::endWrite(const OperatorWrite &writeIn, WriteOutcome outcome,
                         const LineOutcome &line) {
    OperatorWrite write = writeIn;
    const int64_t nowUs = LineClockUs();
    WriteEndedEvent ended;
    ended.lineUs = nowUs;
    ended.wallMs = WallMs();
    ended.outcome = outcome;
    ended.source = write.event.source;
    ended.item = write.event.item;
    ended.reg = write.command.Register;
    ended.raw = CommandValue(write.command);
    ended.elapsedUs = line.sentUs ? (line.firstByteUs ? line.firstByteUs : nowUs) - line.sentUs : 0;
    ended.reply = line.reply;
    ended.status = outcome == WriteOutcome::Refused ? StatusOf(line) : ReplyStatus::TooShort;
    ended.exceptionCode = line.exceptionCode;
    ended.cancelReason = line.cancelReason;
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

void PanelCore::applyWrite(const WriteDecision &decision, OperatorWrite write) {
    ApplyWrite(decision, m_state, LineClockUs());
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
    write.request = WriteRequestOf(write);
    const LineRequest request = write.request;
    // The id is known before the line master can end the request: a done that comes at once
    // (the port closed) finds its write.
    m_writes.push_back(std::move(write));
    OperatorWrite &queued = m_writes.back();
    const uint64_t expectedId = m_line->nextRequestId();
    queued.id = expectedId;
    m_line->submit(request,
                   [this, expectedId](const LineOutcome &o) { operatorWriteEnded(expectedId, o); });
}

QString PanelCore::refusedPress(UserAction action, const QString &item,
                                const QString &shownBefore) {
    const QString why = m_access ? m_access(action) : QString();
    if (why.isEmpty())
        return why;
    WriteSentEvent refused;
    refused.lineUs = LineClockUs();
    refused.wallMs = WallMs();
    refused.source =
        action == UserAction::ProgramButtons ? WriteSource::ProgramCommand : WriteSource::SetButton;
    refused.item = item;
    refused.station = m_line->station().value_or(0);
    refused.shownBefore = shownBefore;
    refused.refused = QStringLiteral("未发出：") + why;
    emit writeSent(refused);
    return why;
}

UserAction ActionOfSetTarget(SetTarget id) {
    switch (FindWriteTarget(id).kind) {
    case TargetKind::SetValue:
        return UserAction::WriteSetValue;
    case TargetKind::Menu:
        return UserAction::WriteParameters;
    case TargetKind::S:
    case TargetKind::T:
    case TargetKind::O:
        break;
    }
    return UserAction::WriteSegments;
}

SetPressOutcome PanelCore::pressSet(SetTarget id, SetPressInput in, const QLocale &locale) {

    const WriteTarget &target = FindWriteTarget(id);
    if (const QString why =
            refusedPress(ActionOfSetTarget(id), ItemName(target, in.menuText), in.displayText);
        !why.isEmpty()) {
        // Refused at either press: the Editor closes with the text kept, the caption is SET.
        SetPressOutcome none;
        none.caption = kCaptionSet.toString();
        none.editorText = in.editorText;
        none.message = why;
        return none;
    }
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
        // A number whose factor follows a decimal point not yet read is never written: nothing
        // goes out, the operator and the event log are told so, and the Editor keeps the text,
        // as after a text that is not a number.
        SetPressOutcome none;
        none.caption = kCaptionSet.toString();
        none.editorVisible = true;
        none.editorText = in.editorText;
        none.message = DecimalPointUnknownText();
        WriteSentEvent refused;
        refused.lineUs = LineClockUs();
        refused.wallMs = WallMs();
        refused.source = WriteSource::SetButton;
        refused.item = ItemName(target, in.menuText);
        refused.station = m_line->station().value_or(0);
        refused.shownBefore = in.displayText;
        refused.refused = QStringLiteral("未发出：小数点未知");
        emit writeSent(refused);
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

QString PanelCore::pressProgram(ProgramCommandId id) {
    const ProgramCommand &command = FindProgramCommand(id);
    const QString caption =
        QString::fromLatin1(command.caption.data(), static_cast<qsizetype>(command.caption.size()));
    if (QString why = refusedPress(UserAction::ProgramButtons, caption, {}); !why.isEmpty())
        return why;
    OperatorWrite write;
    write.event.source = WriteSource::ProgramCommand;
    write.event.item =
        QString::fromLatin1(command.caption.data(), static_cast<qsizetype>(command.caption.size()));
    applyWrite(DecideProgramPress(command, m_line->communication()), std::move(write));
    return {};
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
        ForgetLateDoubts(m_state);
    }
    if (change != PortChange::Opened && change != PortChange::Restored)
        m_line->cancelAll(CancelReason::PortClosed);
    emit portChanged(event);
}

} // namespace tc

#include "moc_panel_core.cpp"
