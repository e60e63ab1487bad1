/*
 * Checks how the log of sent requests pairs a reply with its request: a lookup by the time of the
 * reply's first byte gives the newest request sent before that moment, or nothing. The log holds a
 * fixed number of requests, so early times find nothing once it has wrapped.
 */
#include "monitor/request_log.h"

#include <gtest/gtest.h>

namespace {

// The tag sits in the fourth byte so that frames can be told apart; the last two bytes stay zero,
// as these tests only compare frames.
tc::RequestFrame Frame(uint8_t tag) { return {1, 3, 0, tag, 0, 20, 0, 0}; }

TEST(RequestLog, AnswersWithTheNewestRequestHandedOverBeforeTheFirstByte) {
    tc::RequestLog log;
    EXPECT_FALSE(log.Lookup(1000));
    log.NoteRead(1000, 0, Frame(0));
    log.NoteRead(2000, 1, Frame(20));
    log.NoteWrite(3000, {1, 6, 0, 1, 0, 250, 0x58, 0x49});

    EXPECT_FALSE(log.Lookup(1000)) << "a reply cannot begin as its request goes out";
    EXPECT_EQ(log.Lookup(1001)->block, 0);
    // At 2000 the read sent at 2000 does not count yet, so the one from 1000 is found.
    EXPECT_EQ(log.Lookup(2000)->block, 0);
    EXPECT_EQ(log.Lookup(2500)->block, 1);
    EXPECT_EQ(log.Lookup(2500)->kind, tc::RequestKind::Read);
    EXPECT_EQ(log.Lookup(9000)->kind, tc::RequestKind::Write);
}

TEST(RequestLog, KeepsTheLastSentAndTheLastWrite) {
    tc::RequestLog log;
    EXPECT_FALSE(log.LastSent());
    EXPECT_FALSE(log.LastWrite());
    const tc::RequestFrame write{1, 6, 0, 1, 0, 250, 0x58, 0x49};
    log.NoteWrite(100, write);
    log.NoteRead(200, 2, Frame(40));
    EXPECT_EQ(log.LastSent()->frame, Frame(40));
    EXPECT_EQ(log.LastWrite()->frame, write);
    EXPECT_EQ(log.LastWrite()->sentUs, 100);
}

TEST(RequestLog, ForgetsTheOldestOnceFull) {
    tc::RequestLog log;
    for (int i = 0; i < tc::RequestLog::kCapacity + 2; ++i)
        log.NoteRead(1000 * (i + 1), i % 3, Frame(static_cast<uint8_t>(i)));
    // Requests 0 and 1 (at 1000 and 2000 us) are gone; request 2 went out at 3000.
    EXPECT_FALSE(log.Lookup(2500));
    EXPECT_EQ(log.Lookup(3500)->frame, Frame(2));
    EXPECT_EQ(log.Lookup(1'000'000)->frame, Frame(tc::RequestLog::kCapacity + 1));
}

} // namespace
