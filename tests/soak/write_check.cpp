/*
 * Reads a wire log into function-06 writes, then pairs those with the writes that were sent. The
 * pairing compares hex text, not numbers, so both lists must use the same letter case and single
 * spaces. Framed writes left over are handed back as unmatched.
 */
#include "write_check.h"

#include <fstream>
#include <sstream>

bool ReadFramedWrites(const std::string &path, std::vector<WriteFrame> *writes, int *framesRead) {
    std::ifstream in(path);
    if (!in)
        return false;
    writes->clear();
    *framesRead = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long us = 0;
        std::string direction, station, function;
        if (line.empty() || line[0] == '#' || !(fields >> us >> direction >> station >> function) ||
            direction != "RX")
            continue;
        ++*framesRead;
        if (function != "06")
            continue;
        WriteFrame w{us, station + ' ' + function};
        std::string byte;
        // Station and function are already in, so six more fields complete the eight bytes and the
        // trailing note stays out.
        for (int i = 2; i < 8 && fields >> byte; ++i)
            w.bytes += ' ' + byte;
        writes->push_back(std::move(w));
    }
    return true;
}

WriteMatch MatchFramedWrites(const std::vector<WriteFrame> &framed,
                             const std::vector<WriteFrame> &sent, int64_t withinUs) {
    WriteMatch match;
    std::vector<bool> taken(sent.size(), false);
    for (const WriteFrame &w : framed) {
        size_t i = 0;
        // A send already taken is skipped: with equal sends at 1'000'000 and 1'510'000, the second
        // frame, at 1'520'000, gets the later one.
        while (i < sent.size() && (taken[i] || sent[i].bytes != w.bytes || w.us < sent[i].us ||
                                   w.us - sent[i].us > withinUs))
            ++i;
        if (i < sent.size()) {
            taken[i] = true;
            ++match.matched;
        } else {
            match.unmatched.push_back(w);
        }
    }
    return match;
}
