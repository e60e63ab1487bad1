/*
 * Checks two functions of the serial line model, each with a table. AsReceived() gives the bytes a
 * master gets when its line settings may differ from the controller's, and MasterFormat() works
 * out the master's format from the little that is known of it. A byte that breaks on parity or on
 * the stop bit arrives as 0x00, and at another baud rate nothing arrives.
 */
#include "sim/line_model.h"

#include <gtest/gtest.h>

namespace {

using sim::Bytes;
using sim::LineSide;

// 0x01 and 0x07 have an odd number of ones, 0x03 and 0x00 an even one.
const Bytes kReply{0x01, 0x03, 0x07, 0x00};

// One reply sent with the controller's settings and read with the master's.
struct Case {
    const char *name;
    LineSide controller;
    LineSide master;
    Bytes received;
};

const Case kCases[] = {
    {"same setting: intact",                  {9600, "8_N_2"},  {9600, "8_N_2"},  kReply                  },
 // Even parity bit 0 where the master wants a stop bit of 1: the even-count bytes break.
    {"8_E_1 read as 8_N_2",                   {9600, "8_E_1"},  {9600, "8_N_2"},  {0x01, 0x00, 0x07, 0x00}},
    {"8_N_2 read as 8_E_1",                   {9600, "8_N_2"},  {9600, "8_E_1"},  {0x01, 0x00, 0x07, 0x00}},
 // Odd parity bit 0 on odd-count bytes.
    {"8_N_2 read as 8_O_1",                   {9600, "8_N_2"},  {9600, "8_O_1"},  {0x00, 0x03, 0x00, 0x00}},
    {"8_E_1 read as 8_O_1: every byte",
     {19200, "8_E_1"},
     {19200, "8_O_1"},
     {0x00, 0x00, 0x00, 0x00}                                                                             },
    {"another baud rate: nothing",            {19200, "8_E_1"}, {9600, "8_E_1"},  {}                      },
    {"another baud rate and format: nothing", {9600, "8_N_2"},  {38400, "8_O_1"}, {}                      },
};

// A broken byte keeps its place, so the length stays 4. The reply's own last byte is 0x00 and
// looks the same broken or intact; the first three bytes carry the check.
TEST(LineModel, ReplyAsTheMastersReceiverDeliversIt) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim::AsReceived(kReply, c.controller, c.master), c.received);
    }
}

TEST(LineModel, MasterFormatFromStopBitsAndTheSwitch) {
    struct Row {
        const char *own;
        bool twoStopBits;
        bool otherFormat;
        const char *master;
    };
    // Two stop bits mean 8_N_2 whatever the controller uses. One stop bit means a parity format:
    // the controller's own if it has one, else 8_E_1. The switch then picks a different format:
    // even and odd change places, and 8_N_2 becomes 8_E_1.
    const Row rows[] = {
        {"8_N_2", true,  false, "8_N_2"},
        {"8_N_2", false, false, "8_E_1"},
        {"8_E_1", false, false, "8_E_1"},
        {"8_O_1", false, false, "8_O_1"},
        {"8_E_1", true,  false, "8_N_2"},
        {"8_E_1", false, true,  "8_O_1"},
        {"8_O_1", false, true,  "8_E_1"},
        {"8_N_2", true,  true,  "8_E_1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.own) + (r.twoStopBits ? " 2 stop" : " 1 stop") +
                     (r.otherFormat ? " other" : ""));
        EXPECT_EQ(sim::MasterFormat(r.own, r.twoStopBits, r.otherFormat), r.master);
    }
}

} // namespace
