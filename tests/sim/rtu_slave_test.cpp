/*
 * Sends complete request frames to a simulated slave and checks the reply bytes, the outcome it
 * reports and the registers of the model behind it. The fixture gives every test a new model and a
 * slave at station 1 on top of it, so a write sent through the slave can be looked up in the model
 * and a read compared with it. Some frames are spelled out with their CRC, the others get it from
 * the reference helpers, which the first test pins to literal values.
 */
#include "sim/rtu_slave.h"

#include "support/reference_crc.h"

#include <gtest/gtest.h>

namespace {

using sim::Bytes;

// 0x4B37 is the published CRC-16/MODBUS result for the digits 1 to 9. The frames also fix the byte
// order: the low byte goes first, so a CRC of 0xC545 ends the frame as 45 C5.
TEST(ReferenceCrc, MatchesTheStandardCheckValueAndTheCodecFrames) {
    EXPECT_EQ(ReferenceCrc({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0x4B37);
    EXPECT_EQ(WithReferenceCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x14}),
              (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5}));
    EXPECT_EQ(WithReferenceCrc({0x01, 0x83, 0x02}), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
}

class RtuSlaveTest : public ::testing::Test {
  protected:
    // Must stay above slave: members are initialised in the order they are declared, and slave is
    // given the model.
    sim::ControllerModel model{7};
    sim::RtuSlave slave{model, 1};
};

// The value of first has to agree with the start address in bytes 2 and 3 of request, e.g. 0x0028
// goes with 40.
struct ReadCase {
    Bytes request;
    int first;
};

TEST_F(RtuSlaveTest, ReadsOfTheThreePollBlocksReturnTheModelsRegisters) {
    const ReadCase cases[] = {
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5}, 0 },
        {{0x01, 0x03, 0x00, 0x14, 0x00, 0x14, 0x05, 0xC1}, 20},
        {{0x01, 0x03, 0x00, 0x28, 0x00, 0x14, 0xC5, 0xCD}, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const auto reply = slave.handle(c.request);
        // Stops the test here when there is no reply, since the lines below dereference it.
        ASSERT_TRUE(reply);
        // Station, function and byte count, then 20 registers of two bytes, then the CRC: 3 + 40 +
        // 2 = 45.
        ASSERT_EQ(reply->size(), 45u);
        EXPECT_EQ((*reply)[0], 1);
        EXPECT_EQ((*reply)[1], 3);
        EXPECT_EQ((*reply)[2], 40);
        EXPECT_TRUE(ReferenceCrcGood(*reply));
        // Registers travel high byte first. The last one, k = 19, sits in bytes 41 and 42, just
        // before the CRC.
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ((*reply)[3 + 2 * k] << 8 | (*reply)[4 + 2 * k], model.value(c.first + k))
                << "register " << c.first + k;
        EXPECT_EQ(slave.lastOutcome(), sim::RequestOutcome::Answered);
    }
}

TEST_F(RtuSlaveTest, ReadHoldsTheDefaultsWithDecimalPointOne) {
    const auto reply = slave.handle(WithReferenceCrc({1, 3, 0, 54, 0, 1}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, WithReferenceCrc({1, 3, 2, 0, 1}));
    EXPECT_EQ(model.value(sim::reg::kSV), 1000);
    EXPECT_EQ(model.value(sim::reg::kPV), 250);
}

TEST_F(RtuSlaveTest, ReadAcceptsAnyStartAndCountInsideTheRegisters) {
    // All 64 registers at once, the last one alone, and a block that starts off the poll
    // boundaries. Only the first entry spells out std::pair; the braced ones after it take their
    // type from it.
    for (auto [first, count] : {
             std::pair{0,  64},
             {63, 1 },
             {7,  13}
    }) {
        const auto reply = slave.handle(WithReferenceCrc(
            {1, 3, 0, static_cast<uint8_t>(first), 0, static_cast<uint8_t>(count)}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->size(), 5u + 2u * static_cast<size_t>(count));
        EXPECT_EQ((*reply)[2], 2 * count);
    }
}

TEST_F(RtuSlaveTest, WriteOfTheSetValueIsEchoedAndStored) {
    // 0x00FA is 250, which differs from the default of 1000, so the check on the model cannot pass
    // without the write.
    const Bytes request{0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49};
    EXPECT_EQ(slave.handle(request), request);
    EXPECT_EQ(model.value(sim::reg::kSV), 250);
}

TEST_F(RtuSlaveTest, RunCommandIsEchoedAndStartsTheProgram) {
    // Writes 1 to register 0x30, which is 48.
    const Bytes request{0x01, 0x06, 0x00, 0x30, 0x00, 0x01, 0x48, 0x05};
    EXPECT_EQ(slave.handle(request), request);
    EXPECT_TRUE(model.programRunning());
    EXPECT_TRUE(model.value(sim::reg::kStatusWord) & sim::status::kLampPRO);
    EXPECT_EQ(model.value(sim::reg::kRunSegment), 1);
}

TEST_F(RtuSlaveTest, WritesToRegistersThePanelWritesAreStoredAsGiven) {
    // The two bytes of 0x1234 differ, so a swap of high and low would show.
    for (int address : {26, 37, 46, 63}) {
        const Bytes request =
            WithReferenceCrc({1, 6, 0, static_cast<uint8_t>(address), 0x12, 0x34});
        EXPECT_EQ(slave.handle(request), request);
        EXPECT_EQ(model.value(address), 0x1234) << address;
    }
}

TEST_F(RtuSlaveTest, FramesItMustNotAnswerGetNoReply) {
    struct Case {
        const char *what;
        Bytes request;
        sim::RequestOutcome outcome;
    };
    // The correct frame ends in C5; a single flipped bit makes it C4.
    Bytes badCrc{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC4};
    // Station 2 with function 4 shows that the address is judged before the function: at station 1
    // the same function draws an exception reply.
    const Case cases[] = {
        {"bad CRC",                badCrc,                                sim::RequestOutcome::BadFrame    },
        {"too short",              {0x01, 0x03},                          sim::RequestOutcome::BadFrame    },
        {"station 2",              WithReferenceCrc({2, 3, 0, 0, 0, 20}), sim::RequestOutcome::OtherStation},
        {"station 2 bad function", WithReferenceCrc({2, 4, 0, 0, 0, 1}),
         sim::RequestOutcome::OtherStation                                                                 },
        {"broadcast read",         WithReferenceCrc({0, 3, 0, 0, 0, 20}), sim::RequestOutcome::Broadcast   },
    };
    // Compared after the loop, because an unanswered frame of these kinds must not change a
    // register either.
    const auto before = model.registers();
    for (const auto &c : cases) {
        EXPECT_FALSE(slave.handle(c.request)) << c.what;
        EXPECT_EQ(slave.lastOutcome(), c.outcome) << c.what;
    }
    EXPECT_EQ(model.registers(), before);
}

TEST_F(RtuSlaveTest, BroadcastWriteIsAppliedButNotAnswered) {
    // Station 0 addresses every slave, so the value 0x012C = 300 is stored while the line stays
    // quiet.
    EXPECT_FALSE(slave.handle(WithReferenceCrc({0, 6, 0, 1, 0x01, 0x2C})));
    EXPECT_EQ(slave.lastOutcome(), sim::RequestOutcome::Broadcast);
    EXPECT_EQ(model.value(sim::reg::kSV), 300);
}

TEST_F(RtuSlaveTest, ServesTheStationItIsSetTo) {
    slave.setStation(17);
    // The old station number must stop working once the new one is set.
    EXPECT_FALSE(slave.handle(WithReferenceCrc({1, 3, 0, 0, 0, 1})));
    const auto reply = slave.handle(WithReferenceCrc({17, 3, 0, 0, 0, 1}));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 17);
}

TEST_F(RtuSlaveTest, ExceptionRepliesHaveTheirExactBytes) {
    struct Case {
        const char *what;
        Bytes request;
        Bytes reply;
    };
    // An exception repeats the function with 0x80 added, then the code: 1 for the function, 2 for
    // the address, 3 for the count or length. Reading 5 registers from 60 would end at 64, one
    // past the last. A count of 126 gives 3 and not 2, so the count is checked before the range.
    // Address bytes 1, 0 mean 256; a slave that looked at the low byte alone would answer from
    // register 0.
    const Case cases[] = {
  // Exact bytes of an exception from station 1 for function 3, code 02.
        {"read past the end",
         WithReferenceCrc({1, 3, 0, 60, 0, 5}),
         {0x01, 0x83, 0x02, 0xC0, 0xF1}                                                                       },
        {"read start beyond", WithReferenceCrc({1, 3, 0, 64, 0, 1}),
         WithReferenceCrc({1, 0x83, 2})                                                                       },
        {"read high address", WithReferenceCrc({1, 3, 1, 0, 0, 1}),             WithReferenceCrc({1, 0x83, 2})},
        {"read count 0",      WithReferenceCrc({1, 3, 0, 0, 0, 0}),             WithReferenceCrc({1, 0x83, 3})},
        {"read count 126",    WithReferenceCrc({1, 3, 0, 0, 0, 126}),           WithReferenceCrc({1, 0x83, 3})},
        {"read of 9 bytes",   WithReferenceCrc({1, 3, 0, 0, 0, 1, 0}),
         WithReferenceCrc({1, 0x83, 3})                                                                       },
        {"write address 64",  WithReferenceCrc({1, 6, 0, 64, 0, 1}),            WithReferenceCrc({1, 0x86, 2})},
        {"function 04",       WithReferenceCrc({1, 4, 0, 0, 0, 1}),             WithReferenceCrc({1, 0x84, 1})},
        {"function 16",       WithReferenceCrc({1, 0x10, 0, 1, 0, 1, 2, 0, 5}),
         WithReferenceCrc({1, 0x90, 1})                                                                       },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(slave.handle(c.request), c.reply) << c.what;
        EXPECT_EQ(slave.lastOutcome(), sim::RequestOutcome::Exception) << c.what;
    }
}

} // namespace
