#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A function-06 request: when tcsim framed it (its wire log's stamp) or when the panel handed
// it to the line, and its eight bytes in hex ("01 06 00 01 03 E8 D8 B4").
struct WriteFrame {
    int64_t us = 0;
    std::string bytes;
};

// The requests in tcsim's wire log ("<us> RX <bytes>  <note>" per framed request, TX lines for
// the replies, '#' a comment): how many were framed, and the function-06 ones among them.
// False when the file cannot be read.
bool ReadFramedWrites(const std::string &path, std::vector<WriteFrame> *writes, int *framesRead);

// Each framed write taken as one the panel sent: the same bytes, framed no earlier than sent
// and at most withinUs later; a write sent once is taken at most once. The framed writes that
// no sent write accounts for are the line's stray writes.
struct WriteMatch {
    int matched = 0;
    std::vector<WriteFrame> unmatched;
};
WriteMatch MatchFramedWrites(const std::vector<WriteFrame> &framed,
                             const std::vector<WriteFrame> &sent, int64_t withinUs);
