// The core's write path without a window: what goes to the link, and the facts announced about
// it, in the order a listener sees them.
#include "core/panel_core.h"
#include "support/fake_link.h"
#include "support/reference_crc.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FrameBytes(const tc::RequestFrame &frame) { return Bytes(frame.begin(), frame.end()); }

class CoreWrites : public ::testing::Test {
  protected:
    // Every fact in the order it was emitted: 'f' frameSent, 'w' writeSent.
    void SetUp() override {
        QObject::connect(&core, &tc::PanelCore::frameSent, [this] { order += 'f'; });
        QObject::connect(&core, &tc::PanelCore::writeSent, [this] { order += 'w'; });
    }

    FakeLink link;
    tc::PanelCore core{&link};
    QSignalSpy sent{&core, &tc::PanelCore::writeSent};
    std::string order;
};

struct ProgramCase {
    const char *name;
    bool ticked;
    std::optional<uint8_t> station;
    bool onLine;
};

class ProgramPress : public CoreWrites, public ::testing::WithParamInterface<ProgramCase> {};

// A program command reaches the line only with "通讯" ticked and a station chosen; either
// way its fact follows, saying whether it went out, and never before its frame.
TEST_P(ProgramPress, SendsWhenItCanAndAnnouncesTheWriteAfterItsFrame) {
    const ProgramCase &c = GetParam();
    core.line().setCommunication(c.ticked);
    core.line().setStation(c.station);
    core.pressProgram(tc::ProgramCommandId::Run);

    ASSERT_EQ(sent.count(), 1);
    const auto event = sent.at(0).at(0).value<tc::WriteSentEvent>();
    EXPECT_EQ(event.source, tc::WriteSource::ProgramCommand);
    EXPECT_EQ(event.item, "RUN");
    EXPECT_EQ(event.reg, 48);
    EXPECT_EQ(event.raw, 1);
    EXPECT_EQ(event.onLine, c.onLine);
    EXPECT_EQ(event.station, c.station.value_or(0));
    if (c.onLine) {
        const Bytes expected = WithReferenceCrc({*c.station, 0x06, 0x00, 48, 0x00, 0x01});
        ASSERT_EQ(link.sent.size(), 1u);
        EXPECT_EQ(link.sent[0], expected);
        EXPECT_EQ(FrameBytes(event.frame), expected);
        EXPECT_EQ(order, "fw");
    } else {
        EXPECT_TRUE(link.sent.empty());
        EXPECT_EQ(order, "w");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramPress,
                         ::testing::Values(ProgramCase{"TickedStation3", true, uint8_t{3}, true},
                                           ProgramCase{"NotTicked", false, uint8_t{3}, false},
                                           ProgramCase{"NoStation", true, std::nullopt, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The Editor opened on "25.0" keeps that decimal point for its ENTER even when a reply moved the
// controller's to 0 in between: "30.5" goes out as 305, and the fact tells what was shown.
TEST_F(CoreWrites, SetPressWritesWithTheDecimalPointTheEditorWasOpenedWith) {
    core.state().RegisterImage.ScaledDecimalPoint = 1;
    tc::SetPressInput in;
    in.caption = "SET";
    in.displayText = "25.0";
    core.line().setCommunication(true);
    core.line().setStation(1);
    const tc::SetPressOutcome first = core.pressSet(tc::SetTarget::Sv, in, QLocale::c());
    EXPECT_EQ(first.caption, "ENTER");
    EXPECT_EQ(first.editorText, "25.0");
    EXPECT_EQ(sent.count(), 0);

    core.state().RegisterImage.ScaledDecimalPoint = 0;
    in.caption = first.caption;
    in.editorText = "30.5";
    const tc::SetPressOutcome second = core.pressSet(tc::SetTarget::Sv, in, QLocale::c());
    EXPECT_EQ(second.caption, "SET");
    const Bytes expected = WithReferenceCrc({0x01, 0x06, 0x00, 0x01, 0x01, 0x31});
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], expected);
    ASSERT_EQ(sent.count(), 1);
    const auto event = sent.at(0).at(0).value<tc::WriteSentEvent>();
    EXPECT_EQ(event.item, "SV");
    EXPECT_EQ(event.shownBefore, "25.0");
    EXPECT_EQ(event.raw, 305);
    EXPECT_EQ(event.sentShown, "30.5");
    EXPECT_TRUE(event.onLine);
    EXPECT_EQ(order, "fw");
}

// A set value typed while the controller's decimal point is not yet read is not written, and
// that is said: a message for the operator and a fact for the event log, nothing on the line.
// An item whose factor does not follow the decimal point (T1) goes out as ever.
TEST_F(CoreWrites, ASetValueWithTheDecimalPointInDoubtIsRefusedAndSaidSo) {
    core.line().setCommunication(true);
    core.line().setStation(1);
    core.state().DecimalPointInDoubt = 1;
    const auto press = [this](tc::SetTarget target, const QString &typed) {
        tc::SetPressInput in;
        in.caption = "SET";
        in.displayText = "25";
        const tc::SetPressOutcome first = core.pressSet(target, in, QLocale::c());
        in.caption = first.caption;
        in.editorText = typed;
        return core.pressSet(target, in, QLocale::c());
    };
    const tc::SetPressOutcome sv = press(tc::SetTarget::Sv, "30");
    EXPECT_EQ(sv.caption, "SET");
    EXPECT_TRUE(sv.editorVisible);
    EXPECT_EQ(sv.editorText, "30");
    ASSERT_TRUE(sv.message);
    EXPECT_EQ(*sv.message, tc::DecimalPointUnknownText());
    EXPECT_TRUE(link.sent.empty());
    ASSERT_EQ(sent.count(), 1);
    const auto event = sent.at(0).at(0).value<tc::WriteSentEvent>();
    EXPECT_EQ(event.item, "SV");
    EXPECT_EQ(event.shownBefore, "25");
    EXPECT_FALSE(event.onLine);
    EXPECT_EQ(event.refused, "未发出：小数点未知");

    const tc::SetPressOutcome t1 = press(tc::SetTarget::T1, "1.50");
    EXPECT_FALSE(t1.message);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0], WithReferenceCrc({0x01, 0x06, 0x00, 15, 0x00, 150}));
}

TEST_F(CoreWrites, PortFactsNameTheLinksDevice) {
    link.setCommName("/dev/ttyUSB0");
    QSignalSpy port(&core, &tc::PanelCore::portChanged);
    core.notePort(tc::PortChange::Failed, "busy");
    ASSERT_EQ(port.count(), 1);
    const auto event = port.at(0).at(0).value<tc::PortEvent>();
    EXPECT_EQ(event.change, tc::PortChange::Failed);
    EXPECT_EQ(event.path, "/dev/ttyUSB0");
    EXPECT_EQ(event.reason, "busy");
}

} // namespace
