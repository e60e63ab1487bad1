// The tcsim program as a user or a script runs it: path on stdout, served until SIGTERM,
// faults switched through its standard input, link removed at the end.
#include "line_peer.h"
#include "support/reference_crc.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

const sim::Bytes kReadBlock0{0x01, 0x03, 0x00, 0x00, 0x00, 0x14, 0x45, 0xC5};

std::string ReadLine(int fd) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// Stops the child if a failed assertion leaves the test early.
struct ChildGuard {
    pid_t pid = 0;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Starts tcsim with the given options, its standard input and output on pipes: in is the end
// the test writes to, out the end it reads from. Returns the child's pid, or 0.
pid_t SpawnTcsim(const std::vector<std::string> &options, int &in, int &out) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> args = {TCSIM_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, TCSIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
    return pid;
}

TEST(TcsimProgram, PrintsItsPathServesTakesFaultsOnStdinAndCleansUpOnSigterm) {
    const std::string dir = "/tmp/tcsim-program-" + std::to_string(::getpid());
    const std::string link = dir + "/ttyTC0";
    int toChild = -1, fromChild = -1;
    const pid_t pid = SpawnTcsim({"--link", link, "--seed", "4"}, toChild, fromChild);
    ASSERT_NE(pid, 0);
    ChildGuard guard{pid};

    EXPECT_EQ(ReadLine(fromChild), link);
    {
        LinePeer peer(link);
        ASSERT_TRUE(peer.isOpen());
        const sim::Bytes reply = peer.exchange(kReadBlock0);
        EXPECT_EQ(reply.size(), 45u);
        EXPECT_TRUE(ReferenceCrcGood(reply));

        const std::string silent = "silent\n";
        ASSERT_EQ(::write(toChild, silent.data(), silent.size()),
                  static_cast<ssize_t>(silent.size()));
        std::this_thread::sleep_for(100ms);
        peer.send(kReadBlock0);
        EXPECT_TRUE(peer.receive(100ms, 300ms).bytes.empty());
    }

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link left behind";
    ::close(toChild);
    ::close(fromChild);
    ::rmdir(dir.c_str());
}

// With --unplug the pseudo-terminal goes away on schedule and comes back as a new pair at the
// same link path: a peer holding the old one reads end of line, the path vanishes, and after the
// pull a new open of the path is served again. 0.03 minutes is a period of 1.8 s, pulled from
// 1.2 s to 1.8 s.
TEST(TcsimProgram, UnplugDropsThePseudoTerminalAndBringsANewOneBackAtTheSamePath) {
    const std::string dir = "/tmp/tcsim-unplug-" + std::to_string(::getpid());
    const std::string link = dir + "/ttyTC0";
    int toChild = -1, fromChild = -1;
    const pid_t pid = SpawnTcsim({"--link", link, "--unplug", "0.6:0.03"}, toChild, fromChild);
    ASSERT_NE(pid, 0);
    ChildGuard guard{pid};
    ASSERT_EQ(ReadLine(fromChild), link);

    char before[256] = {};
    ASSERT_GT(::readlink(link.c_str(), before, sizeof before - 1), 0);
    LinePeer peer(link);
    ASSERT_TRUE(peer.isOpen());
    EXPECT_EQ(peer.exchange(kReadBlock0).size(), 45u);

    // Into the pull: the link is gone.
    bool gone = false;
    struct stat st {};
    for (int i = 0; i < 40 && !gone; ++i) {
        std::this_thread::sleep_for(50ms);
        gone = ::lstat(link.c_str(), &st) != 0;
    }
    ASSERT_TRUE(gone) << "the link stayed through the pull";
    peer.close();

    // Back: a path to a new pair, served as before.
    bool back = false;
    for (int i = 0; i < 40 && !back; ++i) {
        std::this_thread::sleep_for(50ms);
        back = ::lstat(link.c_str(), &st) == 0;
    }
    ASSERT_TRUE(back) << "the device did not come back";
    ASSERT_TRUE(peer.reopen());
    const sim::Bytes reply = peer.exchange(kReadBlock0);
    EXPECT_EQ(reply.size(), 45u);
    EXPECT_TRUE(ReferenceCrcGood(reply));

    peer.close();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    guard.pid = 0;
    ::close(toChild);
    ::close(fromChild);
    ::rmdir(dir.c_str());
}

} // namespace
