// libmodbus's RTU master, an implementation independent of ours, against the simulator on its
// pseudo-terminal link.
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <unistd.h>

namespace {

// Brings up the whole path for each test: the pseudo-terminal, a link to it, the server on the
// master side, and libmodbus opening the link as its serial port. Requests and replies thus pass
// through the framing and CRC code of both sides.
class LibmodbusMaster : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(link.open(&error)) << error;
        ASSERT_TRUE(link.linkAt(dir + "/tty", &error)) << error;
        sim::ServerOptions options;
        options.tickMs = 60000; // registers hold still while compared
        server = std::make_unique<sim::RtuServer>(options);
        ASSERT_TRUE(server->start(link.masterFd()));
        ctx = modbus_new_rtu(link.linkPath().c_str(), 9600, 'N', 8, 2);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(modbus_set_slave(ctx, 1), 0);
        ASSERT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed ASSERT, and ctx may then still be
        // null.
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
        // The server works on the link's descriptor, so it goes first. Closing the link removes
        // the symbolic link, which leaves the directory empty for rmdir.
        server.reset();
        link.close();
        ::rmdir(dir.c_str());
    }

    // The process id keeps test programs that run at the same time apart.
    const std::string dir = "/tmp/tcsim-interop-" + std::to_string(::getpid());
    sim::PtyLink link;
    std::unique_ptr<sim::RtuServer> server;
    modbus_t *ctx = nullptr;
};

TEST_F(LibmodbusMaster, ReadsTheThreePollBlocks) {
    const auto regs = server->registers();
    // Three blocks of 20 cover registers 0 to 59 without a gap.
    for (int first : {0, 20, 40}) {
        uint16_t values[20] = {};
        ASSERT_EQ(modbus_read_registers(ctx, first, 20, values), 20)
            << first << ": " << modbus_strerror(errno);
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(values[k], regs[static_cast<size_t>(first + k)]) << first + k;
    }
}

TEST_F(LibmodbusMaster, WriteRegisterStores) {
    ASSERT_EQ(modbus_write_register(ctx, 26, 77), 1) << modbus_strerror(errno);
    EXPECT_EQ(server->registerValue(26), 77);
    // The full 16-bit word is stored as sent, with no limit applied; read as signed it is -1.
    ASSERT_EQ(modbus_write_register(ctx, 1, 0xFFFF), 1) << modbus_strerror(errno);
    uint16_t sv = 0;
    ASSERT_EQ(modbus_read_registers(ctx, 1, 1, &sv), 1);
    EXPECT_EQ(sv, 0xFFFF);
}

TEST_F(LibmodbusMaster, ExceptionsAreReportedAsSuch) {
    uint16_t values[10] = {};
    // libmodbus returns -1 for an exception reply and puts the code into errno. The first two
    // requests reach past the register map, the third uses function 4, which the simulator does
    // not serve.
    EXPECT_EQ(modbus_read_registers(ctx, 60, 10, values), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_write_register(ctx, 64, 1), -1);
    EXPECT_EQ(errno, EMBXILADD);
    uint16_t input = 0;
    EXPECT_EQ(modbus_read_input_registers(ctx, 0, 1, &input), -1);
    EXPECT_EQ(errno, EMBXILFUN);
    // The line is still in step afterwards.
    EXPECT_EQ(modbus_read_registers(ctx, 0, 1, values), 1);
}

} // namespace
