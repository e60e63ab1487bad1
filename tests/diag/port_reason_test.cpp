// The reason shown under "打开串口错误", from set facts: each case of the text.
#include "diag/port_reason.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using tc::OpenError;

// Stands in for the machine: each answer is a plain field, so a case sets just what it is about.
// Untouched, it describes a present node of group dialout and a user anna who belongs to that
// group neither in this login nor by listing.
class SetFacts : public tc::PortFacts {
  public:
    QList<tc::PresentDevice> devices;
    // Optional, so that a case can reset it to stand for a node that cannot be read. The mode is
    // octal.
    std::optional<tc::DeviceNode> device = tc::DeviceNode{"/dev/ttyUSB0", 20, "dialout", 0660};
    QString user = "anna";
    bool inLogin = false;
    bool listed = false;
    QList<tc::DeviceHolder> holding;
    // Mutable because holders() is const in the interface yet has to record its calls. Each call
    // adds two entries, the opened path and then the real one.
    mutable QStringList holderQueries;

    QList<tc::PresentDevice> presentDevices() const override { return devices; }
    std::optional<tc::DeviceNode> node(const QString &) const override { return device; }
    QString userName() const override { return user; }
    // True only for the gid of the device itself, so a question about another group gets no even
    // with the flag set. With the device reset, the answer is no as well.
    bool loginHasGroup(gid_t gid) const override { return inLogin && device && gid == device->gid; }
    bool userListedInGroup(gid_t gid) const override {
        return listed && device && gid == device->gid;
    }
    QList<tc::DeviceHolder> holders(const QString &opened, const QString &real) const override {
        holderQueries << opened << real;
        return holding;
    }
};

// Checks for substrings and not the whole text, so wording around the facts may change freely. The
// trace prints the full text with each failure, and no check stops the ones after it.
void ExpectParts(const QString &text, const QStringList &present, const QStringList &absent) {
    SCOPED_TRACE(text.toStdString());
    for (const QString &p : present)
        EXPECT_TRUE(text.contains(p)) << "missing: " << p.toStdString();
    for (const QString &a : absent)
        EXPECT_FALSE(text.contains(a)) << "should not say: " << a.toStdString();
}

// Built from the default group and user of SetFacts; change them together.
const QString kUsermod = "sudo usermod -aG dialout anna";
const QString kLogOutIn = "请注销后重新登录";

TEST(PortReason, PermissionSaysWhatTheUserLacksFromTheGroupFacts) {
    struct Case {
        const char *what;
        bool inLogin;
        bool listed;
        QStringList present;
        QStringList absent;
    };
    // The first row demands the whole command, while the others forbid the bare word "usermod", so
    // that no variant of that advice slips through once the user is listed or already has the
    // group.
    const Case cases[] = {
        {"not in the group at all",
         false, false,
         {"/dev/ttyUSB0", "dialout", kUsermod},
         {kLogOutIn}           },
        {"listed in the group, this login older than that",
         false, true,
         {"/dev/ttyUSB0", "dialout", "anna", kLogOutIn},
         {"usermod"}           },
 // The login has the group, so the mode is what keeps the user out.
        {"in the group in this login",
         true,  true,
         {"/dev/ttyUSB0", "dialout", "0600"},
         {"usermod", kLogOutIn}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetFacts facts;
        // Replaces the default 0660 in every case, since the last row looks for "0600" in the
        // text.
        facts.device->mode = 0600;
        facts.inLogin = c.inLogin;
        facts.listed = c.listed;
        const QString text =
            tc::DescribeOpenFailure("/dev/ttyUSB0", OpenError::PermissionDenied, EACCES, facts);
        ExpectParts(text, c.present, c.absent);
        // Two line breaks at most, which makes three lines.
        EXPECT_LE(text.count('\n'), 2) << "kept to a few lines";
    }
}

TEST(PortReason, PermissionTakesTheGroupFromTheDeviceNeverAdvisesRootAndSaysWhenItCannotRead) {
    SetFacts facts;
    // Neither group nor user matches the defaults, so a command with a fixed "dialout" or "anna"
    // in it would fail here.
    facts.device = tc::DeviceNode{"/dev/ttyACM3", 5, "uucp", 0660};
    facts.user = "op";
    ExpectParts(tc::DescribeOpenFailure("/dev/ttyACM3", OpenError::PermissionDenied, EACCES, facts),
                {"uucp", "sudo usermod -aG uucp op"}, {"dialout"});

    // With root as the owning group the text must still name root and mention dialout, but offer
    // no command that adds the user to a group.
    facts.device = tc::DeviceNode{"/dev/ttyACM3", 0, "root", 0600};
    ExpectParts(tc::DescribeOpenFailure("/dev/ttyACM3", OpenError::PermissionDenied, EACCES, facts),
                {"/dev/ttyACM3", "root", "dialout"}, {"usermod"});

    // Without a node there is no group to reason from, so the text falls back on the system's
    // wording. That wording is fetched with strerror at run time, as it can differ between systems
    // and locales.
    facts.device.reset();
    ExpectParts(tc::DescribeOpenFailure("/dev/ttyACM3", OpenError::PermissionDenied, EACCES, facts),
                {"/dev/ttyACM3", QString::fromLocal8Bit(std::strerror(EACCES))}, {"usermod"});
}

TEST(PortReason, BusyNamesTheHoldersAndTheUsualFixForKnownOnes) {
    const QString stopMm = "sudo systemctl stop ModemManager";
    const QString removeBrltty = "sudo apt remove brltty";
    struct Case {
        QList<tc::DeviceHolder> holders;
        QStringList present;
        QStringList absent;
    };
    // The first row has no known holder, and only there is the fuser command expected, as a way to
    // find one. The last row mixes two known programs with an unknown one: all three are named,
    // and both fixes appear.
    const Case cases[] = {
        {{},                                                    {"/dev/ttyUSB0", "sudo fuser -v /dev/ttyUSB0"}, {stopMm, removeBrltty}         },
        {{{4242, "minicom"}},                                   {"minicom", "4242"},                            {stopMm, removeBrltty, "fuser"}},
        {{{812, "ModemManager"}},                               {"ModemManager", "812", stopMm},                {removeBrltty}                 },
        {{{77, "brltty"}},                                      {"brltty", "77", removeBrltty},                 {stopMm}                       },
        {{{77, "brltty"}, {812, "ModemManager"}, {900, "cat"}},
         {"brltty", "77", "ModemManager", "812", "cat", "900", removeBrltty, stopMm},
         {"fuser"}                                                                                                                             },
    };
    for (const Case &c : cases) {
        SetFacts facts;
        facts.holding = c.holders;
        ExpectParts(tc::DescribeOpenFailure("/dev/ttyUSB0", OpenError::Busy, EBUSY, facts),
                    c.present, c.absent);
    }
}

// A device opened through a link is held under its real path; both go to the holder search.
TEST(PortReason, BusyLooksForHoldersUnderThePathAsOpenedAndItsRealPath) {
    SetFacts facts;
    facts.device = tc::DeviceNode{"/dev/pts/7", 5, "tty", 0620};
    tc::DescribeOpenFailure("/tmp/tcsim/ttyTC0", OpenError::Busy, EBUSY, facts);
    // Comparing the whole list also proves that the holders were asked for exactly once, with the
    // opened path first.
    EXPECT_EQ(facts.holderQueries, QStringList({"/tmp/tcsim/ttyTC0", "/dev/pts/7"}));
}

TEST(PortReason, NotFoundListsTheMachinesDevicesAdaptersFirstAndAtMostFour) {
    SetFacts facts;
    ExpectParts(tc::DescribeOpenFailure("/dev/ttyUSB1", OpenError::NotFound, ENOENT, facts),
                {"/dev/ttyUSB1", "不存在", "本机现在没有串口设备"}, {});

    // The six plain ports go in before the adapter, so the adapter can lead the text only if the
    // function reorders them. Of seven devices four are shown, ttyUSB0 and ttyS0 to ttyS2, which
    // leaves the 3 in the closing remark.
    for (int i = 0; i < 6; ++i)
        facts.devices.append(tc::PresentDevice{QString("/dev/ttyS%1").arg(i), {}});
    facts.devices.append(
        tc::PresentDevice{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"});
    const QString text =
        tc::DescribeOpenFailure("/dev/ttyUSB1", OpenError::NotFound, ENOENT, facts);
    ExpectParts(text,
                {"/dev/ttyUSB0  /dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/ttyS0",
                 "/dev/ttyS2", "另有 3 个"},
                {"/dev/ttyS3", "本机现在没有"});
    EXPECT_LT(text.indexOf("/dev/ttyUSB0"), text.indexOf("/dev/ttyS0"));
}

TEST(PortReason, NotFoundSaysWhenTheNodeIsThereWithoutItsDeviceOrNoNameWasGiven) {
    SetFacts facts;
    facts.devices.append(tc::PresentDevice{"/dev/ttyS0", {}});
    // ENXIO arrives as the same NotFound as ENOENT, so only the error number tells the two apart:
    // here the text must not claim that the path does not exist.
    ExpectParts(tc::DescribeOpenFailure("/dev/ttyS9", OpenError::NotFound, ENXIO, facts),
                {"/dev/ttyS9", QString::fromLocal8Bit(std::strerror(ENXIO)), "/dev/ttyS0"},
                {"不存在"});
    ExpectParts(tc::DescribeOpenFailure("", OpenError::NotFound, ENOENT, facts),
                {"没有填写端口名", "/dev/ttyS0"}, {});
}

TEST(PortReason, AnyOtherFailureGivesTheSystemsErrorText) {
    SetFacts facts;
    for (const int e : {EIO, ENOTTY, EINVAL}) {
        ExpectParts(tc::DescribeOpenFailure("/dev/ttyS3", OpenError::SetupFailed, e, facts),
                    {"/dev/ttyS3", QString::fromLocal8Bit(std::strerror(e))}, {});
    }
    // Error number 0 gives no system error to quote, yet a failed setup must still say something.
    // Only OpenError::None yields an empty text.
    EXPECT_FALSE(tc::DescribeOpenFailure("/dev/ttyS3", OpenError::SetupFailed, 0, facts).isEmpty());
    EXPECT_TRUE(tc::DescribeOpenFailure("/dev/ttyS3", OpenError::None, 0, facts).isEmpty());
}

} // namespace
