/*
 * Runs the RTU server on a real pseudo-terminal and talks to it as a panel would, through
 * LinePeer. The path is the same in most tests: the peer writes a request, the server finds the
 * frame, asks the controller model, shapes the reply with the current faults and sends it back.
 * The tests then check the bytes, their timing, or the server's own registers, counters, wire log
 * and history. Separate tests cover the link file of the pseudo-terminal and the silence that ends
 * a frame.
 */
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include "line_peer.h"
#include "support/reference_crc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using sim::Bytes;

// Reads 0x14 = 20 registers from register 0.
const Bytes kReadBlock0{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5};
// Reads 20 registers from 0x28 = 40, the block that holds the status word.
const Bytes kReadBlock2{0x01, 0x03, 0x00, 0x28, 0x00, 0x14, 0xC5, 0xCD};
// Writes 0x00FA = 250 to register 1, the set value.
const Bytes kWriteSv250{0x01, 0x06, 0x00, 0x01, 0x00, 0xFA, 0x58, 0x49};

// The process id keeps test programs that run at the same time out of each other's directory.
std::string TestDir() { return "/tmp/tcsim-test-" + std::to_string(::getpid()); }

// Skips station, function and byte count; registers follow with the high byte first. The index
// counts from the first register read: index 1 is bytes 5 and 6.
uint16_t Word(const Bytes &reply, int index) {
    return reply[3 + 2 * index] << 8 | reply[4 + 2 * index];
}

sim::ServerOptions StillProcess() {
    sim::ServerOptions o;
    o.tickMs = 60000; // no step during a test: the registers hold still
    return o;
}

// Holds the line for one test: the pseudo-terminal, the server on its master side and the peer on
// the linked path. By default the process stands still, so registers read over the line can be
// compared with the server's own.
class ServedLine : public ::testing::Test {
  protected:
    void SetUp() override { serve(StillProcess()); }
    void TearDown() override {
        // Taken down from the outside in: the peer, then the server that uses the link's
        // descriptor, then the link, which removes its symbolic link so that the directory is
        // empty for rmdir.
        peer.reset();
        server.reset();
        link.close();
        ::rmdir(TestDir().c_str());
    }

    // Also called from a test that needs other options, once the old peer, server and link are
    // gone. It returns void because a failed ASSERT leaves the function with a plain return.
    void serve(sim::ServerOptions options) {
        std::string error;
        ASSERT_TRUE(link.open(&error)) << error;
        ASSERT_TRUE(link.linkAt(TestDir() + "/tty", &error)) << error;
        server = std::make_unique<sim::RtuServer>(options);
        ASSERT_TRUE(server->start(link.masterFd()));
        peer = std::make_unique<LinePeer>(link.linkPath());
        ASSERT_TRUE(peer->isOpen());
    }

    // Starts from default settings each time, so a call replaces the earlier faults instead of
    // adding to them. The parameter is a plain function pointer, so the lambda cannot capture
    // anything.
    void setFaults(void (*change)(sim::FaultSettings &)) {
        sim::FaultSettings f;
        change(f);
        server->setFaults(f);
    }

    sim::PtyLink link;
    std::unique_ptr<sim::RtuServer> server;
    std::unique_ptr<LinePeer> peer;
};

TEST_F(ServedLine, RequestInOneWriteIsAnsweredWithTheRegisters) {
    const Bytes reply = peer->exchange(kReadBlock0);
    ASSERT_EQ(reply.size(), 45u);
    EXPECT_TRUE(ReferenceCrcGood(reply));
    const auto regs = server->registers();
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(Word(reply, k), regs[static_cast<size_t>(k)]) << k;
}

// A request for the station alone, CRC closed by the reference implementation.
Bytes Request(uint8_t station, uint8_t function, uint16_t first, uint16_t value) {
    // Fields of 16 bits go out with the high byte first, unlike the CRC that follows. `value` is
    // the register count for function 3 and the new value for function 6.
    Bytes frame{station,
                function,
                static_cast<uint8_t>(first >> 8),
                static_cast<uint8_t>(first),
                static_cast<uint8_t>(value >> 8),
                static_cast<uint8_t>(value)};
    return WithReferenceCrc(frame);
}

// Puts stations 1, 2 and 4 on one line and leaves 3 free. A station number can be taken only once,
// whether by the first controller or by an added one.
TEST_F(ServedLine, ControllersOnOneLineAnswerEachForItselfAndAnAbsentStationIsSilent) {
    ASSERT_TRUE(server->addController(2, 7));
    ASSERT_TRUE(server->addController(4, 8));
    EXPECT_FALSE(server->addController(1, 9)) << "the first controller's station";
    EXPECT_FALSE(server->addController(4, 9)) << "taken";
    // 777 is neither the 1000 that SV starts with nor the 250 written below, so the reply shows
    // which controller it came from.
    server->withController(4, [](sim::ControllerModel *m) { m->set(sim::reg::kSV, 777); });

    const Bytes write = Request(2, 0x06, sim::reg::kSV, 250);
    EXPECT_EQ(peer->exchange(write), write);
    EXPECT_EQ(
        server->withController(2, [](sim::ControllerModel *m) { return m->value(sim::reg::kSV); }),
        250);
    EXPECT_NE(server->registerValue(sim::reg::kSV), 250) << "station 1 untouched";

    const Bytes reply4 = peer->exchange(Request(4, 0x03, 0, 20));
    ASSERT_EQ(reply4.size(), 45u);
    EXPECT_EQ(reply4[0], 4);
    EXPECT_EQ(Word(reply4, sim::reg::kSV), 777);
    peer->send(Request(3, 0x03, 0, 20));
    EXPECT_TRUE(peer->receive(100ms, 300ms).bytes.empty()) << "nobody at station 3";
    // A last read from station 1 shows that the unanswered request did not upset the line.
    EXPECT_EQ(peer->exchange(Request(1, 0x03, 0, 20)).size(), 45u);
}

TEST_F(ServedLine, WriteIsEchoedAndStored) {
    EXPECT_EQ(peer->exchange(kWriteSv250), kWriteSv250);
    EXPECT_EQ(server->registerValue(sim::reg::kSV), 250);
}

TEST_F(ServedLine, ARequestSplitByLessThanTheFrameSilenceIsStillOneRequest) {
    // 1200 baud: 3.5 characters of 11 bits are 32 ms, so a 1 ms pause (even stretched by a
    // busy machine) is inside the frame.
    server->setBaud(1200);
    // Two halves of 4 bytes; neither is a valid frame alone, so an answer proves that they were
    // joined.
    peer->send(Bytes(kReadBlock0.begin(), kReadBlock0.begin() + 4));
    std::this_thread::sleep_for(1ms);
    peer->send(Bytes(kReadBlock0.begin() + 4, kReadBlock0.end()));
    EXPECT_EQ(peer->receive().bytes.size(), 45u);
}

TEST_F(ServedLine, ARequestSplitByALongSilenceIsTwoBadFramesAndGetsNoAnswer) {
    peer->send(Bytes(kReadBlock0.begin(), kReadBlock0.begin() + 4));
    // At 9600 baud a frame ends after about 4 ms of silence, so 30 ms surely separates the halves.
    std::this_thread::sleep_for(30ms);
    peer->send(Bytes(kReadBlock0.begin() + 4, kReadBlock0.end()));
    EXPECT_TRUE(peer->receive(100ms, 300ms).bytes.empty());
    const auto c = server->counters();
    // Both halves count as received frames and as ignored ones: the server sees them but must not
    // answer.
    EXPECT_EQ(c.framesReceived, 2u);
    EXPECT_EQ(c.ignored, 2u);
}

// The server has to find the border between the frames without help from a pause.
TEST_F(ServedLine, TwoRequestsWithoutASilenceBetweenThemAreBothAnswered) {
    Bytes both = kWriteSv250;
    both.insert(both.end(), kReadBlock0.begin(), kReadBlock0.end());
    const Bytes reply = peer->exchange(both);
    ASSERT_EQ(reply.size(), 8u + 45u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), kWriteSv250);
    // The read is answered after the write has taken effect, so its register 1 already shows 250.
    EXPECT_EQ(Word(Bytes(reply.begin() + 8, reply.end()), 1), 250);
}

TEST_F(ServedLine, ExceptionRepliesGoOnTheLine) {
    // Five registers from 60 reach up to 64, which is outside the map. The reply is the function
    // with its top bit set, 0x83, and code 2; its CRC is spelled out.
    EXPECT_EQ(peer->exchange(WithReferenceCrc({1, 3, 0, 60, 0, 5})),
              (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
}

// The master's side set as a panel would, the model reading it from the pseudo-terminal as
// tcsim does: a controller at 19200 8_E_1.
TEST_F(ServedLine, LineModelAnswersOnlyAtItsOwnBaudRateAndGarblesAnotherFormat) {
    // Changes the terminal settings on the slave side while the peer has it open; the server
    // learns of them through the callback given to setMasterLine().
    auto setMaster = [this](speed_t speed, bool twoStopBits) {
        termios tio{};
        ASSERT_EQ(::tcgetattr(link.slaveFd(), &tio), 0);
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        tio.c_cflag = twoStopBits ? (tio.c_cflag | CSTOPB) : (tio.c_cflag & ~CSTOPB);
        ASSERT_EQ(::tcsetattr(link.slaveFd(), TCSANOW, &tio), 0);
    };
    // The fixture's controller is at 9600 8_N_2: serve again as one at 19200 8_E_1.
    sim::ServerOptions options = StillProcess();
    options.baud = 19200;
    options.format = "8_E_1";
    // The link stays open and is used again; only the peer and the server are replaced.
    peer.reset();
    server.reset();
    server = std::make_unique<sim::RtuServer>(options);
    // Two stop bits are taken as 8_N_2 and one as the controller's own 8_E_1. Set before start(),
    // so the line model holds from the first request on.
    server->setMasterLine([this]() -> std::optional<sim::LineSide> {
        return sim::LineSide{link.slaveBaud(),
                             sim::MasterFormat("8_E_1", link.slaveTwoStopBits(), false)};
    });
    ASSERT_TRUE(server->start(link.masterFd()));
    peer = std::make_unique<LinePeer>(link.linkPath());

    // Has to come after the peer is opened, because LinePeer sets the speed itself.
    setMaster(B9600, true);
    peer->send(kReadBlock0);
    EXPECT_TRUE(peer->receive(100ms, 300ms).bytes.empty()) << "9600 baud: nothing";

    setMaster(B19200, true); // 8_N_2 against 8_E_1
    const Bytes garbled = peer->exchange(kReadBlock0);
    // The length is unchanged: broken bytes arrive as 0x00 and are not dropped.
    ASSERT_EQ(garbled.size(), 45u);
    EXPECT_FALSE(ReferenceCrcGood(garbled));
    EXPECT_EQ(garbled[0], 0x01); // one 1: its parity bit is 1, read as a good stop bit
    EXPECT_EQ(garbled[1], 0x00); // 03 has two: parity bit 0, a framing error
    EXPECT_EQ(garbled[2], 0x00); // 40 (0x28) has two as well

    setMaster(B19200, false);
    EXPECT_TRUE(ReferenceCrcGood(peer->exchange(kReadBlock0))) << "19200 8_E_1: answered";
    const auto log = server->wireLog();
    ASSERT_FALSE(log.empty());
    // The oldest entry is the request at the wrong speed, and its note names the baud rate as the
    // reason for the silence.
    EXPECT_NE(log.front().note.find("9600 baud"), std::string::npos) << log.front().note;
}

TEST_F(ServedLine, PanelClosingAndReopeningThePortKeepsBeingServed) {
    for (int i = 0; i < 3; ++i) {
        peer->close();
        // Leaves the port closed for a moment, so the server really goes through a time without a
        // peer.
        std::this_thread::sleep_for(30ms);
        ASSERT_TRUE(peer->reopen());
        EXPECT_EQ(peer->exchange(kReadBlock0).size(), 45u) << "open " << i;
    }
}

TEST_F(ServedLine, SilentAnswersNothingUntilCleared) {
    setFaults([](sim::FaultSettings &f) { f.silent = true; });
    peer->send(kReadBlock0);
    EXPECT_TRUE(peer->receive(100ms, 300ms).bytes.empty());
    server->clearFaults();
    EXPECT_EQ(peer->exchange(kReadBlock0).size(), 45u);
}

TEST_F(ServedLine, CorruptNextSpoilsOneReplyOnly) {
    // The count is used up by the first reply, so the second is sound without clearing the faults.
    setFaults([](sim::FaultSettings &f) { f.corruptNext = 1; });
    const Bytes bad = peer->exchange(kReadBlock0);
    ASSERT_EQ(bad.size(), 45u);
    EXPECT_FALSE(ReferenceCrcGood(bad));
    EXPECT_TRUE(ReferenceCrcGood(peer->exchange(kReadBlock0)));
}

TEST_F(ServedLine, LateReplyComesAfterItsDelay) {
    setFaults([](sim::FaultSettings &f) { f.lateMs = 300; });
    const auto sent = peer->send(kReadBlock0);
    const auto got = peer->receive();
    ASSERT_EQ(got.bytes.size(), 45u);
    // 10 ms of slack under the 300 ms asked for.
    EXPECT_GE(got.readTimes.front() - sent, 290ms);
}

// With the line's real timing a reply goes out when its last byte would have arrived over the
// wire: a read of 20 registers (8 bytes out, 45 back) at 9600 baud with a 5 ms turnaround
// 65.7 ms after the request, a write's echo (8 and 8) 23.3 ms, at 19200 baud about half; without
// it the pseudo-terminal carries the reply within a few ms.
TEST_F(ServedLine, RealTimingAnswersWhenTheLastByteWouldHaveArrived) {
    struct Case {
        uint32_t baud;
        bool real;
        const Bytes *request;
        // The limits are about 20 ms apart: the lower one proves that the reply was held back, the
        // upper one leaves room for a busy machine.
        std::chrono::microseconds atLeast, below;
    };
    const Case cases[] = {
        {9600,  true,  &kReadBlock0, 65'700us, 85ms},
        {9600,  true,  &kWriteSv250, 23'300us, 43ms},
        {19200, true,  &kReadBlock0, 32'800us, 52ms},
        {9600,  false, &kReadBlock0, 0us,      20ms},
    };
    // A character is 11 bits on the wire: 45 of them are 495 bits, 51562.5 us at 9600 baud, cut to
    // whole microseconds.
    EXPECT_EQ(sim::WireTime(45, 9600), 51'562us);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + (c.real ? " real" : " at once"));
        server->setBaud(c.baud);
        server->setRealTiming(c.real, 5ms);
        const auto sent = peer->send(*c.request);
        const auto got = peer->receive(50ms);
        // Without this check an empty answer would go on to readTimes.front(), which needs at
        // least one read.
        ASSERT_EQ(got.bytes.size(), c.request == &kReadBlock0 ? 45u : 8u);
        EXPECT_GE(got.readTimes.front() - sent, c.atLeast);
        EXPECT_LT(got.readTimes.front() - sent, c.below);
    }
}

TEST_F(ServedLine, SplitReplyArrivesInPiecesWithItsGap) {
    setFaults([](sim::FaultSettings &f) {
        f.splitPieces = 3;
        f.splitGapMs = 60;
    });
    server->clearWireLog();
    // The limit of 10 ms is shorter than the quiet time and ends the call.
    const auto got = peer->receive(200ms, 10ms); // nothing pending
    EXPECT_TRUE(got.bytes.empty());
    peer->send(kReadBlock0);
    // The quiet time must be longer than the 60 ms gap, or receive() would stop after the first
    // piece.
    const auto reply = peer->receive(200ms, 2000ms);
    ASSERT_EQ(reply.bytes.size(), 45u);
    EXPECT_TRUE(ReferenceCrcGood(reply.bytes));
    ASSERT_GE(reply.readTimes.size(), 3u);
    // Two gaps make 120 ms; the peer may read the first piece late, so 90 ms is enough here. The
    // exact check uses the server's own times below.
    EXPECT_GE(reply.readTimes.back() - reply.readTimes.front(), 90ms);

    std::vector<sim::WireEntry> sent;
    // Picks out the sent entries: each piece is logged on its own, with its time.
    for (const auto &e : server->wireLog())
        if (e.direction == sim::Direction::Sent)
            sent.push_back(e);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_GE(sent[1].time - sent[0].time, 60ms); // a gap is never shorter than asked
    EXPECT_GE(sent[2].time - sent[1].time, 60ms);
}

TEST_F(ServedLine, OversizedChunkAndNoEchoAndErrorBits) {
    // Each of the three parts sets one fault and thereby ends the one before.
    setFaults([](sim::FaultSettings &f) { f.oversizedBytes = 600; });
    EXPECT_EQ(peer->exchange(kReadBlock0).size(), 600u);

    setFaults([](sim::FaultSettings &f) { f.noWriteEcho = true; });
    peer->send(kWriteSv250);
    EXPECT_TRUE(peer->receive(100ms, 300ms).bytes.empty());
    EXPECT_EQ(server->registerValue(sim::reg::kSV), 250); // applied all the same

    setFaults([](sim::FaultSettings &f) { f.statusErrorBits = sim::status::kRAMF; });
    const Bytes reply = peer->exchange(kReadBlock2);
    ASSERT_EQ(reply.size(), 45u);
    // The block starts at register 40, so the index into the reply is the register number less 40.
    EXPECT_TRUE(Word(reply, sim::reg::kStatusWord - 40) & sim::status::kRAMF);
}

TEST_F(ServedLine, WireLogHoldsRequestsAndRepliesInOrder) {
    server->clearWireLog();
    peer->exchange(kReadBlock0);
    // Three bytes are too short for a frame, which gives the log a bad one.
    peer->send(Bytes{1, 2, 3});
    // Nothing comes back; the wait gives the server time to see the silence that ends the frame
    // and to log it.
    peer->receive(50ms, 200ms);
    const auto log = server->wireLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0].direction, sim::Direction::Received);
    EXPECT_EQ(log[0].bytes, kReadBlock0);
    EXPECT_EQ(log[0].note, "answered");
    EXPECT_EQ(log[1].direction, sim::Direction::Sent);
    EXPECT_EQ(log[1].bytes.size(), 45u);
    EXPECT_LE(log[0].time, log[1].time);
    EXPECT_EQ(log[2].note, "bad frame");
    // Direction, bytes in hex, two spaces and the note.
    EXPECT_EQ(sim::FormatWireEntry(log[0]), "RX 01 03 00 00 00 14 45 C5  answered");
    server->clearWireLog();
    EXPECT_TRUE(server->wireLog().empty());
}

TEST_F(ServedLine, HistoryRecordsEveryValueARegisterTook) {
    server->enableHistory();
    const auto start = server->history();
    // The history opens with one entry per register in address order, so start[26] is register 26.
    ASSERT_EQ(start.size(), static_cast<size_t>(sim::kRegisterCount)); // the values at enabling
    // Values change in three ways here: directly, by a write on the line and through the model.
    // The history has to catch each of them.
    server->setRegister(26, 5);
    peer->exchange(kWriteSv250);
    server->withModel([](sim::ControllerModel &m) { m.set(26, 6); });
    EXPECT_EQ(server->withModel([](sim::ControllerModel &m) { return m.value(26); }), 6);
    std::vector<uint16_t> reg26;
    std::vector<uint16_t> reg1;
    for (const auto &e : server->history()) {
        if (e.address == 26)
            reg26.push_back(e.value);
        if (e.address == 1)
            reg1.push_back(e.value);
    }
    // The first value comes from the snapshot, the others follow in the order they were set.
    EXPECT_EQ(reg26, (std::vector<uint16_t>{start[26].value, 5, 6}));
    EXPECT_EQ(reg1, (std::vector<uint16_t>{1000, 250}));
    const auto all = server->history();
    // Compares neighbours only, which is enough to show that the times never go back.
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LE(all[i - 1].time, all[i].time);
}

TEST_F(ServedLine, ProcessAndRandomWalkRunOnTheServersClock) {
    // The fixture's server has a tick of 60 s, so everything is taken down and served again with a
    // tick of 10 ms.
    peer.reset();
    server.reset();
    link.close();
    sim::ServerOptions o;
    o.tickMs = 10;
    o.timeScale = 600;
    serve(o);
    server->enableHistory(5000);
    setFaults([](sim::FaultSettings &f) { f.randomWalkPerSecond = 100; });
    // Function 6 on register 48 with value 1; the echo is 8 bytes long.
    EXPECT_EQ(peer->exchange(WithReferenceCrc({1, 6, 0, 48, 0, 1})).size(), 8u); // RUN
    // At 100 changes a second about 40 are due in this time; the check for more than 15 leaves
    // room for a slow machine.
    std::this_thread::sleep_for(400ms);
    const auto regs = server->registers();
    EXPECT_TRUE(regs[sim::reg::kStatusWord] & sim::status::kLampPRO);
    EXPECT_NE(regs[sim::reg::kPV], 250);
    const auto history = server->history();
    ASSERT_GT(history.size(), static_cast<size_t>(sim::kRegisterCount));
    int walked = 0; // after the snapshot taken at enabling
    // Skips the snapshot, one entry per register. SV is left out because the running program ramps
    // it, so its changes do not prove a random walk.
    for (size_t i = sim::kRegisterCount; i < history.size(); ++i)
        walked += sim::RangeOf(history[i].address).walks && history[i].address != sim::reg::kSV;
    EXPECT_GT(walked, 15);
}

TEST(PtyLink, ReplacesAStaleLinkRefusesOtherFilesAndRemovesItsLink) {
    const std::string dir = TestDir() + "-link";
    const std::string path = dir + "/nested/tty";
    ::mkdir(dir.c_str(), 0755);
    ::mkdir((dir + "/nested").c_str(), 0755);
    ::unlink(path.c_str());
    // A link whose target is of no use here, as an earlier run might leave behind; linkAt() must
    // replace it.
    ASSERT_EQ(::symlink("/dev/pts/99999", path.c_str()), 0);

    sim::PtyLink link;
    std::string error;
    ASSERT_TRUE(link.open(&error)) << error;
    ASSERT_TRUE(link.linkAt(path, &error)) << error;
    char target[256] = {};
    // readlink() writes no terminating zero. The zeroed buffer, with its last byte kept back,
    // supplies it.
    ASSERT_GT(::readlink(path.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), link.slavePath());
    EXPECT_EQ(link.slaveBaud(), 9600u);
    link.close();
    struct stat st {};
    // lstat() looks at the link itself. stat() would follow it to the closed terminal and could
    // fail even with the link still there.
    EXPECT_NE(::lstat(path.c_str(), &st), 0);

    // An ordinary file at the path must be refused, and its content must survive the attempt.
    std::ofstream(path) << "not a link";
    sim::PtyLink other;
    ASSERT_TRUE(other.open(&error));
    EXPECT_FALSE(other.linkAt(path, &error));
    EXPECT_NE(error.find("not a symbolic link"), std::string::npos);
    std::ifstream kept(path);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not a link");
    ::unlink(path.c_str());
    ::rmdir((dir + "/nested").c_str());
    ::rmdir(dir.c_str());
}

TEST(FrameSilence, ThreeAndAHalfCharactersAtLeastTwoMilliseconds) {
    // 3.5 characters of 11 bits are 38.5 bits: 4010 us at 9600 baud and twice that at 4800.
    EXPECT_EQ(sim::FrameSilence(9600), std::chrono::microseconds(4010));
    EXPECT_EQ(sim::FrameSilence(4800), std::chrono::microseconds(8020));
    // The formula alone would give about 1003 us at 38400 baud, so the lower limit of 2 ms
    // applies.
    EXPECT_EQ(sim::FrameSilence(38400), std::chrono::microseconds(2000));
}

} // namespace
