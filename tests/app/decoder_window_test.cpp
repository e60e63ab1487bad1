// Received chunks through the window: what reaches Memo13, the link lamp, the Displays and the
// status lamps, and what the poll cycle makes of it.
#include "app/control_bindings.h"
#include "app/lamp.h"
#include "panel_window.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QStringList>
#include <string_view>

namespace {

using namespace window_test;
using monitor_test::Concat;
using monitor_test::kReadBlock0;
using tc::ChunkVerdict;
using tc::ReplyStatus;

enum class Lamp { Lit, Dark, Unchanged };

// The one event a spy caught.
template <class Event> Event Only(const QSignalSpy &spy) {
    EXPECT_EQ(spy.count(), 1);
    return spy.isEmpty() ? Event{} : spy.front().front().value<Event>();
}

// Block 0 as a controller reports it: PV 25.3, SV 0xFFFF, OUTL 12.3, T1 1.50, O1 -0.5,
// T2 0.05, O2 50.0.
AllRegisters Block0Values() {
    AllRegisters r{};
    r[0] = 253;
    r[1] = 0xFFFF;
    r[2] = 123;
    r[15] = 150;
    r[16] = 0xFFFB;
    r[18] = 5;
    r[19] = 500;
    return r;
}

Bytes Noise(size_t n, uint8_t byte) { return Bytes(n, byte); }

Bytes WithTrailing(Bytes frame, size_t total) {
    frame.resize(total, 0xA5);
    return frame;
}

TEST(DecoderWindow, TakesOnlyACompleteReplyFromTheChosenStation) {
    const Bytes good = BlockReply(Block0Values(), 0);
    Bytes altered = good;
    altered[20] ^= 0x01;
    const Bytes shortReply(good.begin(), good.end() - 1);
    Bytes byteCount38 = good;
    byteCount38[2] = 38;
    byteCount38 = WithReferenceCrc(Bytes(byteCount38.begin(), byteCount38.end() - 2));
    Bytes function4 = good;
    function4[1] = 0x04;
    function4 = WithReferenceCrc(Bytes(function4.begin(), function4.end() - 2));

    // What the core says of each chunk: its verdict and, where the read-reply check ran, the
    // check's status; a stored one is block 0.
    struct Row {
        const char *name;
        Bytes chunk;
        const char *memo13; // nullptr: unchanged
        Lamp lamp;
        bool stored;
        ChunkVerdict verdict;
        std::optional<ReplyStatus> status;
        bool echoSkipped = false;
    } rows[] = {
        {"valid reply", good, "259", Lamp::Lit, true, ChunkVerdict::Decoded, ReplyStatus::Ok},
        {"one data byte altered", altered, "259", Lamp::Dark, false, ChunkVerdict::Refused,
         ReplyStatus::BadCrc},
        {"44 bytes", shortReply, "259", Lamp::Dark, false, ChunkVerdict::Refused,
         ReplyStatus::TooShort},
        {"byte count 38", byteCount38, "259", Lamp::Dark, false, ChunkVerdict::Refused,
         ReplyStatus::BadByteCount},
        {"function 04", function4, "260", Lamp::Dark, false, ChunkVerdict::Refused,
         ReplyStatus::WrongFunction},
        {"another station", BlockReply(Block0Values(), 0, 2), "515", Lamp::Dark, false,
         ChunkVerdict::Refused, ReplyStatus::WrongStation},
        {"write echo, no write pending", WriteFrame(1, 250), "262", Lamp::Dark, false,
         ChunkVerdict::Refused, ReplyStatus::WrongFunction},
        {"exception reply", WithReferenceCrc({0x01, 0x83, 0x02}), "387", Lamp::Dark, false,
         ChunkVerdict::Refused, ReplyStatus::Exception},
        {"300 bytes of noise", Noise(300, 0x55), "21845", Lamp::Dark, false, ChunkVerdict::Refused,
         ReplyStatus::WrongStation},
        {"reply and more, 300 bytes", WithTrailing(good, 300), "259", Lamp::Lit, true,
         ChunkVerdict::Decoded, ReplyStatus::Ok},
        {"reply and more, 2048 bytes", WithTrailing(good, 2048), "259", Lamp::Lit, true,
         ChunkVerdict::Decoded, ReplyStatus::Ok},
        {"reply and more, 4096 bytes", WithTrailing(good, 4096), "259", Lamp::Lit, true,
         ChunkVerdict::Decoded, ReplyStatus::Ok},
        {"our request echoed ahead of the reply", Concat({kReadBlock0, good}), "259", Lamp::Lit,
         true, ChunkVerdict::Decoded, ReplyStatus::Ok, true},
        {"nothing but our request echoed", kReadBlock0, nullptr, Lamp::Unchanged, false,
         ChunkVerdict::OwnRequest, std::nullopt, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        QSignalSpy requests(f.Core, &tc::PanelCore::frameSent);
        f.Timer1Timer(); // the request for block 0
        const auto request = Only<tc::FrameSentEvent>(requests);
        QSignalSpy chunks(f.Core, &tc::PanelCore::chunkReceived);
        QSignalSpy blocks(f.Core, &tc::PanelCore::blockStored);
        const bool litBefore = row.lamp != Lamp::Lit;
        f.Image14->setVisible(litBefore);
        f.Image7->setVisible(!litBefore);
        const QString memo13Before = f.Memo13->text();
        const QString memo16Before = f.Memo16->text();
        const QString memo3Before = f.Memo3->text();
        const QString memo7Before = f.Memo7->text();

        p.receive(row.chunk);

        EXPECT_EQ(f.Memo13->text(), row.memo13 ? QString(row.memo13) : memo13Before);
        EXPECT_EQ(p.linkLit(), row.lamp == Lamp::Unchanged ? litBefore : row.lamp == Lamp::Lit);
        EXPECT_EQ(f.Core->state().WindowServed, row.stored ? 1 : 0);
        if (row.stored) {
            EXPECT_EQ(f.Memo12->text(), "65535");
            EXPECT_EQ(f.Memo16->text(), "1.50");
            EXPECT_EQ(f.Memo19->text(), "-0.5");
            EXPECT_EQ(f.Memo22->text(), "0.05");
            EXPECT_EQ(f.Memo25->text(), "50.0");
            EXPECT_EQ(f.Core->state().RegisterImage.PV, 253);
        } else {
            EXPECT_EQ(f.Memo16->text(), memo16Before);
            EXPECT_EQ(f.Core->state().RegisterImage.PV, 0);
        }
        // Block 0 carries PV and SV, but their Displays change with block 1 only.
        EXPECT_EQ(f.Memo3->text(), memo3Before);
        EXPECT_EQ(f.Memo7->text(), memo7Before);

        const auto chunk = Only<tc::ChunkEvent>(chunks);
        EXPECT_EQ(chunk.verdict, row.verdict);
        if (row.status) {
            EXPECT_EQ(chunk.status, *row.status);
        }
        EXPECT_EQ(chunk.bytes, QByteArray(reinterpret_cast<const char *>(row.chunk.data()),
                                          qsizetype(row.chunk.size())));
        EXPECT_EQ(chunk.adapterEchoSkipped, row.echoSkipped);
        EXPECT_EQ(chunk.exceptionCode, row.status == ReplyStatus::Exception ? 2 : 0);
        EXPECT_EQ(chunk.requestLineUs, std::optional<int64_t>(request.lineUs));
        EXPECT_EQ(chunk.block, row.stored ? 0 : -1);
        if (row.stored) {
            const auto stored = Only<tc::BlockStoredEvent>(blocks);
            EXPECT_EQ(stored.block, 0);
            EXPECT_EQ(stored.image.PV, 253);
            EXPECT_EQ(stored.image.T1, 150);
        } else {
            EXPECT_EQ(blocks.count(), 0);
        }

        // A refused chunk keeps the cycle on block 0; a decoded one moves it on.
        f.Timer1Timer();
        EXPECT_EQ(p.sent().back()[3], row.stored ? 20 : 0);
    }
}

TEST(DecoderWindow, EachBlockLandsOnItsDisplaysAndLamps) {
    Panel p;
    TForm1 &f = p.f();
    AllRegisters regs = Block0Values();
    regs[14] = 500;             // S1
    regs[20] = 0xFFF6;          // S3 -1.0
    regs[21] = 1234;            // T3
    regs[22] = 1000;            // O3
    regs[37] = 7;               // O8
    regs[47] = 0x8400 | 0x0003; // AT and PRO lamps, INIE and CJCE
    regs[50] = 2;               // RunGroup
    regs[51] = 0xFFFF;          // RunSegment, shown signed
    regs[54] = 0x0201;          // decimal point 1; the high byte is no part of it
    f.CheckBox2->click();

    ASSERT_EQ(p.tickAndAnswer(regs), 0);
    ASSERT_EQ(p.tickAndAnswer(regs), 1);
    // No decimal point known yet: whole numbers.
    EXPECT_EQ(f.Memo3->text(), "253");
    EXPECT_EQ(f.Memo7->text(), "-1");
    EXPECT_EQ(f.Memo14->text(), "500");
    EXPECT_EQ(f.Memo26->text(), "-10");
    EXPECT_EQ(f.Memo28->text(), "12.34");
    EXPECT_EQ(f.Memo31->text(), "100.0");
    EXPECT_EQ(f.Memo59->text(), "0.7");

    ASSERT_EQ(p.tickAndAnswer(regs), 2);
    EXPECT_EQ(f.Memo3->text(), "CJCE");
    EXPECT_EQ(f.Memo62->text(), "2");
    EXPECT_EQ(f.Memo63->text(), "-1");
    const struct {
        QLabel *lit, *dark;
        bool on;
    } lamps[] = {
        {f.Image13, f.Image4,  true },
        {f.Image15, f.Image5,  false},
        {f.Image27, f.Image6,  false},
        {f.Image29, f.Image8,  false},
        {f.Image30, f.Image10, false},
        {f.Image31, f.Image11, true },
    };
    for (const auto &l : lamps) {
        SCOPED_TRACE(l.lit->objectName().toStdString());
        EXPECT_EQ(l.lit->isHidden(), !l.on);
        EXPECT_EQ(l.dark->isHidden(), l.on);
    }

    // The decimal point takes effect with the next block 1.
    ASSERT_EQ(p.tickAndAnswer(regs), 0);
    EXPECT_EQ(f.Memo3->text(), "CJCE");
    ASSERT_EQ(p.tickAndAnswer(regs), 1);
    EXPECT_EQ(f.Memo3->text(), "25.3");
    EXPECT_EQ(f.Memo7->text(), "-0.1");
    EXPECT_EQ(f.Memo14->text(), "50.0");
    EXPECT_EQ(f.Memo26->text(), "-1.0");

    // With the error bits clear, block 2 leaves the process value standing; the lamps follow.
    regs[47] = 0x0800;
    ASSERT_EQ(p.tickAndAnswer(regs), 2);
    EXPECT_EQ(f.Memo3->text(), "25.3");
    EXPECT_FALSE(f.Image15->isHidden());
    EXPECT_TRUE(f.Image13->isHidden());
}

// Every bit of the status word set: the six status lamps light, and the lamps that no bit
// drives (OUT1, OUT2, the second row, the program lamps) stay dark.
TEST(DecoderWindow, StatusWordAllOnesLightsOnlyTheSixStatusLamps) {
    Panel p;
    TForm1 &f = p.f();
    AllRegisters regs{};
    regs[47] = 0xFFFF;
    f.CheckBox2->click();
    f.Core->state().PollWindow = 2;
    ASSERT_EQ(p.tickAndAnswer(regs), 2);
    ASSERT_EQ(f.Memo3->text(), "RAMF");
    const QStringList statusLamps = {"AT", "AL1", "AL2", "AL3", "MAN", "PRO"};
    for (const LampPair &lamp : kLampPairs) {
        const QString name = QString::fromLatin1(lamp.name.data(), qsizetype(lamp.name.size()));
        if (name == "Port" || name == "Link")
            continue;
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(LampShowsLit(f.*lamp.lit, f.*lamp.dark), statusLamps.contains(name));
    }
}

// A reply whose first byte came before the request for the block now polled answers the
// request before it: it is not stored, though the controller does answer.
TEST(DecoderWindow, ALateReplyIsNotStored) {
    Panel p;
    TForm1 &f = p.f();
    f.CheckBox2->click();
    ASSERT_EQ(p.tickAndAnswer(Block0Values()), 0);
    const int64_t betweenRequests = tc::LineClockUs();
    f.Timer1Timer(); // asks block 1
    f.Image14->hide();
    f.Image7->show();

    AllRegisters later = Block0Values();
    later[15] = 999;
    const Bytes late = BlockReply(later, 0);
    f.Comm1ReceiveData(f.Comm1, late.data(), static_cast<uint16_t>(late.size()), betweenRequests);
    EXPECT_EQ(f.Memo16->text(), "1.50");
    EXPECT_EQ(f.Core->state().RegisterImage.T1, 150);
    EXPECT_EQ(f.Core->state().WindowServed, 0);
    EXPECT_TRUE(p.linkLit());

    // The read of block 1 is still on the line, within its response timeout.
    const size_t sent = p.sent().size();
    f.Timer1Timer();
    EXPECT_EQ(p.sent().size(), sent);
}

// While a write waits for its echo, the next chunk that began after it ends the wait whatever
// it holds but a sound read reply; only the exact echo of that write keeps the link lamp.
TEST(DecoderWindow, AnyChunkEndsAPendingWriteOnlyItsEchoKeepsTheLamp) {
    // lampKept: the echo confirms the write; anything else refuses it, but a sound read
    // reply, which is a read's late answer: not stored, and the write waits on for its echo.
    struct Row {
        const char *name;
        Bytes chunk;
        bool lampKept;
        bool ends = true;
    } rows[] = {
        {"the echo", WriteFrame(48, 1), true},
        {"an echo of another value", WriteFrame(48, 2), false},
        {"noise", Noise(8, 0xAA), false},
        {"a read reply", BlockReply(Block0Values(), 0), true, false},
        {"an exception reply", WithReferenceCrc({0x01, 0x86, 0x02}), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Panel p;
        TForm1 &f = p.f();
        f.CheckBox2->click();
        f.Image14->show();
        f.Image7->hide();
        f.Button1->click(); // the line is free: the write goes out at once
        ASSERT_EQ(f.Core->state().WritePending, 1);
        const QString memo13 = f.Memo13->text();
        QSignalSpy chunks(f.Core, &tc::PanelCore::chunkReceived);
        QSignalSpy ended(f.Core, &tc::PanelCore::writeEnded);
        QSignalSpy blocks(f.Core, &tc::PanelCore::blockStored);

        p.receive(row.chunk);
        if (!row.ends) {
            EXPECT_EQ(Only<tc::ChunkEvent>(chunks).verdict, ChunkVerdict::LateReply);
            EXPECT_EQ(ended.count(), 0);
            EXPECT_EQ(blocks.count(), 0);
            EXPECT_EQ(f.Core->state().WritePending, 1);
            EXPECT_TRUE(p.linkLit());
            continue;
        }
        EXPECT_EQ(Only<tc::ChunkEvent>(chunks).verdict,
                  row.lampKept ? ChunkVerdict::WriteEcho : ChunkVerdict::BadWriteEcho);
        const auto end = Only<tc::WriteEndedEvent>(ended);
        EXPECT_EQ(end.outcome,
                  row.lampKept ? tc::WriteOutcome::Confirmed : tc::WriteOutcome::Refused);
        EXPECT_EQ(end.reg, 48);
        EXPECT_EQ(end.raw, 1);
        EXPECT_EQ(blocks.count(), 0);
        EXPECT_EQ(f.Core->state().WritePending, 0);
        EXPECT_EQ(p.linkLit(), row.lampKept);
        EXPECT_EQ(f.Memo13->text(), memo13);
        EXPECT_EQ(f.Core->state().RegisterImage.T1, 0);
        EXPECT_EQ(f.Core->state().WindowServed, 0);

        f.Timer1Timer();
        EXPECT_EQ(p.sent().back(), monitor_test::kReadBlock0);
    }
}

} // namespace
