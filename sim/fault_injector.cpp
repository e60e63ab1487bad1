/*
 * Turns one finished reply into a list of timed chunks, and also drives random register changes in
 * the model. A reply passes through a fixed sequence: reasons to send nothing, changes to its
 * bytes, then splitting, delay and duplication, with the request echo put in front last. The
 * random choices share one generator, so a run repeats only with the same seed, settings and
 * sequence of calls. The schedule functions depend on elapsed time alone and draw nothing.
 */
#include "sim/fault_injector.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

void Append(std::string *note, const std::string &text) {
    if (!note)
        return;
    if (!note->empty())
        *note += ", ";
    *note += text;
}

// Replaces the last two bytes by the CRC of the others, so that only the altered field is wrong.
Bytes Reclose(Bytes frame) {
    // A frame too short to hold a CRC goes back unchanged, which keeps the subtraction below from
    // wrapping.
    if (frame.size() < 2)
        return frame;
    frame.resize(frame.size() - 2);
    return RtuSlave::Close(std::move(frame));
}

} // namespace

bool InOutage(const FaultSettings &settings, double elapsedSeconds) {
    // Silent during the last outageSeconds of every period: with 10 s every 60 s, from 50 s to
    // 60 s, from 110 s to 120 s and so on.
    if (settings.outageSeconds <= 0 || settings.outagePeriodSeconds <= 0)
        return false;
    // An outage as long as its period, or longer, puts the threshold at or below 0, so the line is
    // silent throughout.
    const double phase = std::fmod(elapsedSeconds, settings.outagePeriodSeconds);
    return phase >= settings.outagePeriodSeconds - settings.outageSeconds;
}

bool DeviceUnplugged(const FaultSettings &settings, double elapsedSeconds) {
    if (settings.unplugSeconds <= 0 || settings.unplugPeriodSeconds <= 0)
        return false;
    // With 5 s every 120 s, 236 s gives phase 116, past the threshold of 115, so the device is
    // pulled; 241 s gives 1 and it is back.
    const double phase = std::fmod(elapsedSeconds, settings.unplugPeriodSeconds);
    return phase >= settings.unplugPeriodSeconds - settings.unplugSeconds;
}

// Both ends are included. An empty or reversed range yields low without using up a random number.
int FaultInjector::between(int low, int high) {
    if (high <= low)
        return low;
    return std::uniform_int_distribution<int>(low, high)(m_rng);
}

FaultInjector::MixHit FaultInjector::drawMix(const FaultMix &mix) {
    if (!mix.any())
        return MixHit::None;
    // One draw is compared with running sums, so the faults exclude each other. For Soak() the
    // edges are 0.05, 0.07, 0.09, 0.10, 0.11 and 0.12: r = 0.08 means silence, and 0.12 or more
    // leaves the reply alone. If the sum exceeds 1, the entries at the end of the table lose their
    // share.
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(m_rng);
    const std::pair<double, MixHit> table[] = {
        {mix.flipBit,      MixHit::FlipBit     },
        {mix.truncate,     MixHit::Truncate    },
        {mix.silence,      MixHit::Silence     },
        {mix.late,         MixHit::Late        },
        {mix.duplicate,    MixHit::Duplicate   },
        {mix.wrongStation, MixHit::WrongStation},
    };
    double edge = 0;
    for (const auto &[p, hit] : table) {
        edge += p;
        if (r < edge)
            return hit;
    }
    return MixHit::None;
}

void FaultInjector::flipBit(Bytes &reply) {
    if (reply.empty())
        return;
    // Bits are numbered through the whole frame, CRC included: bit 19 is mask 0x08 in byte 2.
    const int bit = between(0, static_cast<int>(reply.size()) * 8 - 1);
    reply[static_cast<size_t>(bit / 8)] ^= static_cast<uint8_t>(1u << (bit % 8));
}

Bytes FaultInjector::garbage(int count) {
    Bytes out(static_cast<size_t>(std::max(0, count)));
    for (auto &b : out)
        b = static_cast<uint8_t>(between(0, 255));
    return out;
}

std::vector<TimedChunk> FaultInjector::shape(const Bytes &request, Bytes reply,
                                             FaultSettings &settings, double elapsedSeconds,
                                             std::string *note) {
    // The echo is added after shaping, so splitting, damage and duplication apply to the reply
    // only.
    std::vector<TimedChunk> chunks =
        shapeReply(request, std::move(reply), settings, elapsedSeconds, note);
    if (settings.echoRequest) {
        // The adapter puts the request back at once; the reply keeps its own delay after it,
        // so a reply at once follows the echo without a gap and the two arrive as one chunk.
        chunks.insert(chunks.begin(), TimedChunk{0, request});
        Append(note, "request echoed");
    }
    return chunks;
}

std::vector<TimedChunk> FaultInjector::shapeReply(const Bytes &request, Bytes reply,
                                                  FaultSettings &settings, double elapsedSeconds,
                                                  std::string *note) {
    // These early returns come before the first draw and before corruptNext is counted, so a
    // suppressed reply advances neither.
    if (settings.silent) {
        Append(note, "silent");
        return {};
    }
    if (InOutage(settings, elapsedSeconds)) {
        Append(note, "outage");
        return {};
    }
    if (settings.noWriteEcho && request.size() > 1 && request[1] == 0x06) {
        Append(note, "no echo");
        return {};
    }

    // Byte 1 is the function code, and 0x03 is a read. With code 2 the reply becomes station,
    // 0x83, 0x02 and a new CRC. A request the slave left unanswered stays unanswered.
    if (settings.exceptionCode > 0 && request.size() > 1 && request[1] == 0x03 && !reply.empty()) {
        reply = RtuSlave::Close({reply[0], static_cast<uint8_t>(request[1] | 0x80),
                                 static_cast<uint8_t>(settings.exceptionCode)});
        Append(note, "exception " + std::to_string(settings.exceptionCode));
    }

    const MixHit hit = drawMix(settings.mix);
    if (hit == MixHit::Silence) {
        Append(note, "mix silence");
        return {};
    }

    // Station 1 answers as 2, and 255 wraps to 0. The CRC is rebuilt so that the master has to
    // notice the station itself.
    if ((settings.wrongStation || hit == MixHit::WrongStation) && !reply.empty()) {
        reply[0] = static_cast<uint8_t>(reply[0] + 1);
        reply = Reclose(std::move(reply));
        Append(note, "wrong station");
    }
    if (settings.wrongFunction && reply.size() > 1) {
        reply[1] = static_cast<uint8_t>(reply[1] + 1);
        reply = Reclose(std::move(reply));
        Append(note, "wrong function");
    }
    // A read of one register carries 2 data bytes; its count goes out as 4 while the data stays
    // the same length.
    if (settings.wrongByteCount && reply.size() > 2) {
        reply[2] = static_cast<uint8_t>(reply[2] + 2);
        reply = Reclose(std::move(reply));
        Append(note, "wrong byte count");
    }
    // The cut comes after the CRC repairs above, so it is not made good again: 7 bytes become 3.
    if (settings.truncated || hit == MixHit::Truncate) {
        reply.resize(reply.size() / 2);
        Append(note, "truncated");
    }
    bool flip = hit == MixHit::FlipBit;
    // The counter lives in the caller's settings and takes precedence over the fraction, which is
    // not drawn while the counter runs. Several reasons to flip still change just one bit.
    if (settings.corruptNext > 0) {
        --settings.corruptNext;
        flip = true;
    } else if (settings.corruptFraction > 0 &&
               std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < settings.corruptFraction) {
        flip = true;
    }
    // Flipping after the cut and before padding or garbage puts the wrong bit among the reply
    // bytes that are really sent.
    if (flip) {
        flipBit(reply);
        Append(note, "bit flipped");
    }
    if (settings.oversizedBytes > static_cast<int>(reply.size())) {
        const Bytes pad = garbage(settings.oversizedBytes - static_cast<int>(reply.size()));
        reply.insert(reply.end(), pad.begin(), pad.end());
        Append(note, "oversized " + std::to_string(reply.size()));
    }
    switch (settings.garbage) {
    case GarbagePlacement::Instead:
        reply = garbage(settings.garbageBytes);
        Append(note, "garbage instead");
        break;
    case GarbagePlacement::Before: {
        Bytes g = garbage(settings.garbageBytes);
        reply.insert(reply.begin(), g.begin(), g.end());
        Append(note, "garbage before");
        break;
    }
    case GarbagePlacement::After: {
        const Bytes g = garbage(settings.garbageBytes);
        reply.insert(reply.end(), g.begin(), g.end());
        Append(note, "garbage after");
        break;
    }
    case GarbagePlacement::None:
        break;
    }

    std::vector<TimedChunk> chunks;
    // Capping at the reply size keeps a piece from being empty.
    const int pieces = std::min<int>(settings.splitPieces, static_cast<int>(reply.size()));
    if (pieces >= 2) {
        const size_t size = reply.size();
        for (int i = 0; i < pieces; ++i) {
            // Multiplying before dividing spreads the remainder without gaps or overlap: 7 bytes
            // in 3 pieces are cut at 0, 2, 4 and 7.
            const size_t from = size * static_cast<size_t>(i) / static_cast<size_t>(pieces);
            const size_t to = size * static_cast<size_t>(i + 1) / static_cast<size_t>(pieces);
            chunks.push_back(
                {i == 0 ? 0 : settings.splitGapMs, Bytes(reply.begin() + static_cast<long>(from),
                                                         reply.begin() + static_cast<long>(to))});
        }
        Append(note, "split " + std::to_string(pieces) + " x " +
                         std::to_string(settings.splitGapMs) + " ms");
    } else {
        // Even an empty reply makes one chunk here, so chunks.front() below is valid.
        chunks.push_back({0, std::move(reply)});
    }

    int delay = 0;
    // With lateMs 800 and lateMaxMs 0 the delay is exactly 800. A late hit from the mix replaces
    // this delay instead of adding to it.
    if (settings.lateMs > 0 || settings.lateMaxMs > 0)
        delay = between(settings.lateMs, settings.lateMaxMs);
    if (hit == MixHit::Late)
        delay = between(settings.mixLateMinMs, settings.mixLateMaxMs);
    if (delay > 0) {
        // Delays count from the previous chunk, so delaying the first one shifts the whole reply.
        chunks.front().delayMs += delay;
        Append(note, "late " + std::to_string(delay) + " ms");
    }
    if (settings.duplicate || hit == MixHit::Duplicate) {
        // The count is taken first because the loop appends to the same vector.
        const size_t n = chunks.size();
        for (size_t i = 0; i < n; ++i) {
            TimedChunk copy = chunks[i];
            // The copy drops the original's lateness and starts duplicateGapMs after its last
            // chunk; the gaps between split pieces are kept.
            if (i == 0)
                copy.delayMs = settings.duplicateGapMs;
            chunks.push_back(std::move(copy));
        }
        Append(note, "duplicate");
    }
    return chunks;
}

void FaultInjector::walk(ControllerModel &model, double dtSeconds, double perSecond) {
    if (perSecond <= 0 || dtSeconds <= 0)
        return;
    std::vector<int> walkable;
    for (int a = 0; a < kRegisterCount; ++a)
        if (RangeOf(a).walks)
            walkable.push_back(a);
    // Fractions of a change carry over between calls: at 4 a second and steps of 0.125 s, each
    // step adds 0.5 and every second step changes a register.
    m_walkDebt += perSecond * dtSeconds;
    while (m_walkDebt >= 1.0) {
        m_walkDebt -= 1.0;
        const int address =
            walkable[static_cast<size_t>(between(0, static_cast<int>(walkable.size()) - 1))];
        const RegisterRange &range = RangeOf(address);
        // The cast keeps a negative value as its 16-bit two's complement, which is how the model
        // reads signed registers.
        model.set(address, static_cast<uint16_t>(between(range.min, range.max)));
    }
}

} // namespace sim
