#include "core/panel_core.h"

#include "monitor/reply_check.h"
#include "serial/line_clock.h"

#include <QDateTime>
#include <cstring>
#include <type_traits>

namespace tc {

namespace {

int64_t WallMs() { return QDateTime::currentMSecsSinceEpoch(); }

uint16_t CommandValue(const WriteCommandRecord &command) {
    return static_cast<uint16_t>(command.ValueHi << 8 | command.ValueLo);
}

} // namespace

static_assert(std::is_trivially_copyable_v<SharedState>, "cleared byte by byte");

PanelCore::PanelCore(QObject *parent) : QObject(parent) {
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

} // namespace tc
