// Every state of an alarm under every event, as one table: the state and condition after it,
// or a refusal that leaves it as it was.
#include "alarm/alarm_state.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using tc::AlarmEvent;
using tc::AlarmState;
using tc::AlarmStatus;
using E = AlarmEvent;
using S = AlarmState;

// One step: the status before, the event, and the status expected after it. A refused row repeats
// before in after, since a refusal changes nothing.
struct Row {
    AlarmStatus before;
    AlarmEvent event;
    AlarmStatus after;
    bool refused;
};

// A status is the state together with the condition, that is, whether the cause is present now. In
// Normal, Clear is accepted and does nothing, because readings report a cleared condition again
// and again. Raise, Clear and Restart are refused in no row of the table, and Restart leaves every
// status as it was.
constexpr AlarmStatus Normal{S::Normal, false};
// The only status with an active condition that accepts Acknowledge; a second acknowledgement
// finds ActAck and is refused.
constexpr AlarmStatus ActUn{S::ActiveUnacked, true};
constexpr AlarmStatus ActAck{S::ActiveAcked, true};
// The cause is gone but nobody has seen the alarm, so it waits here for an acknowledgement, which
// leads to Normal. A new Raise makes it ActUn again.
constexpr AlarmStatus RetUn{S::ReturnedUnacked, false};
// Shelved needs both variants because the condition is still followed while the alarm is hidden,
// and it decides what comes afterwards. When shelving ends, an active one becomes ActUn even if it
// had been acknowledged before: ActAck, Shelve, ShelveEnds gives ActUn. A clear one goes to
// Normal.
constexpr AlarmStatus ShelvedOn{S::Shelved, true};
constexpr AlarmStatus ShelvedOff{S::Shelved, false};
// Out of service follows the condition in the same way, but is stricter: it refuses Shelve and a
// second OutOfService, while a shelved alarm accepts both being shelved again and being taken out
// of service. BackInService is the only way out, to ActUn or Normal.
constexpr AlarmStatus OosOn{S::OutOfService, true};
constexpr AlarmStatus OosOff{S::OutOfService, false};

// Eight statuses (the six states, Shelved and OutOfService with the condition either way)
// times eight events.
const Row kRows[] = {
  // 正常
    {Normal,     E::Raise,         ActUn,      false},
    {Normal,     E::Clear,         Normal,     false},
    {Normal,     E::Acknowledge,   Normal,     true },
    {Normal,     E::Shelve,        ShelvedOff, false},
    {Normal,     E::ShelveEnds,    Normal,     true },
    {Normal,     E::OutOfService,  OosOff,     false},
    {Normal,     E::BackInService, Normal,     true },
    {Normal,     E::Restart,       Normal,     false},
 // 报警未确认
    {ActUn,      E::Raise,         ActUn,      false},
    {ActUn,      E::Clear,         RetUn,      false},
    {ActUn,      E::Acknowledge,   ActAck,     false},
    {ActUn,      E::Shelve,        ShelvedOn,  false},
    {ActUn,      E::ShelveEnds,    ActUn,      true },
    {ActUn,      E::OutOfService,  OosOn,      false},
    {ActUn,      E::BackInService, ActUn,      true },
    {ActUn,      E::Restart,       ActUn,      false},
 // 报警已确认
    {ActAck,     E::Raise,         ActAck,     false},
    {ActAck,     E::Clear,         Normal,     false},
    {ActAck,     E::Acknowledge,   ActAck,     true },
    {ActAck,     E::Shelve,        ShelvedOn,  false},
    {ActAck,     E::ShelveEnds,    ActAck,     true },
    {ActAck,     E::OutOfService,  OosOn,      false},
    {ActAck,     E::BackInService, ActAck,     true },
    {ActAck,     E::Restart,       ActAck,     false},
 // 已恢复未确认
    {RetUn,      E::Raise,         ActUn,      false},
    {RetUn,      E::Clear,         RetUn,      false},
    {RetUn,      E::Acknowledge,   Normal,     false},
    {RetUn,      E::Shelve,        ShelvedOff, false},
    {RetUn,      E::ShelveEnds,    RetUn,      true },
    {RetUn,      E::OutOfService,  OosOff,     false},
    {RetUn,      E::BackInService, RetUn,      true },
    {RetUn,      E::Restart,       RetUn,      false},
 // 已搁置, condition active
    {ShelvedOn,  E::Raise,         ShelvedOn,  false},
    {ShelvedOn,  E::Clear,         ShelvedOff, false},
    {ShelvedOn,  E::Acknowledge,   ShelvedOn,  true },
    {ShelvedOn,  E::Shelve,        ShelvedOn,  false},
    {ShelvedOn,  E::ShelveEnds,    ActUn,      false},
    {ShelvedOn,  E::OutOfService,  OosOn,      false},
    {ShelvedOn,  E::BackInService, ShelvedOn,  true },
    {ShelvedOn,  E::Restart,       ShelvedOn,  false},
 // 已搁置, condition clear
    {ShelvedOff, E::Raise,         ShelvedOn,  false},
    {ShelvedOff, E::Clear,         ShelvedOff, false},
    {ShelvedOff, E::Acknowledge,   ShelvedOff, true },
    {ShelvedOff, E::Shelve,        ShelvedOff, false},
    {ShelvedOff, E::ShelveEnds,    Normal,     false},
    {ShelvedOff, E::OutOfService,  OosOff,     false},
    {ShelvedOff, E::BackInService, ShelvedOff, true },
    {ShelvedOff, E::Restart,       ShelvedOff, false},
 // 停用, condition active
    {OosOn,      E::Raise,         OosOn,      false},
    {OosOn,      E::Clear,         OosOff,     false},
    {OosOn,      E::Acknowledge,   OosOn,      true },
    {OosOn,      E::Shelve,        OosOn,      true },
    {OosOn,      E::ShelveEnds,    OosOn,      true },
    {OosOn,      E::OutOfService,  OosOn,      true },
    {OosOn,      E::BackInService, ActUn,      false},
    {OosOn,      E::Restart,       OosOn,      false},
 // 停用, condition clear
    {OosOff,     E::Raise,         OosOn,      false},
    {OosOff,     E::Clear,         OosOff,     false},
    {OosOff,     E::Acknowledge,   OosOff,     true },
    {OosOff,     E::Shelve,        OosOff,     true },
    {OosOff,     E::ShelveEnds,    OosOff,     true },
    {OosOff,     E::OutOfService,  OosOff,     true },
    {OosOff,     E::BackInService, Normal,     false},
    {OosOff,     E::Restart,       OosOff,     false},
};
// With eight events this asks for 64 rows. A new event makes the build stop here until it has a
// row for each of the eight statuses. The count alone cannot tell a doubled row from a missing
// one; the coverage test below marks the pairs.
static_assert(std::size(kRows) == 8 * tc::kAlarmEventCount, "every status under every event");

// Steps are independent of each other: each row starts from its own before, so the order of the
// table does not matter and one wrong row does not spoil the next.
TEST(AlarmStateMachine, MovesEveryStateByEveryEventAsTheTableSays) {
    for (const Row &row : kRows) {
        // Names the row in any failure, for instance the state's text, "(active)" or "(clear)",
        // and the event, because the checks below are the same lines for all rows.
        SCOPED_TRACE(testing::Message() << tc::AlarmStateText(row.before.state).toStdString()
                                        << (row.before.active ? " (active)" : " (clear)") << " + "
                                        << tc::AlarmEventText(row.event).toStdString());
        const tc::AlarmStep step = tc::StepAlarm(row.before, row.event);
        EXPECT_EQ(step.refused, row.refused);
        EXPECT_EQ(step.status.state, row.after.state);
        EXPECT_EQ(step.status.active, row.after.active);
        if (step.refused) {
            // Compared with before rather than after, and as a whole status, so a refused row with
            // a slip in its after column does not hide a change.
            EXPECT_EQ(step.status, row.before) << "a refused event changes nothing";
        }
    }
}

// The 64 rows fall on 48 cells, six states by eight events, since the two variants of Shelved and
// of OutOfService share a cell. The casts to an index need the enum values to run from 0 without
// gaps.
TEST(AlarmStateMachine, TableCoversEveryStateAndEvent) {
    bool seen[tc::kAlarmStateCount][tc::kAlarmEventCount] = {};
    for (const Row &row : kRows)
        seen[static_cast<int>(row.before.state)][static_cast<int>(row.event)] = true;
    for (int s = 0; s < tc::kAlarmStateCount; ++s)
        for (int e = 0; e < tc::kAlarmEventCount; ++e)
            EXPECT_TRUE(seen[s][e]) << "state " << s << " event " << e;
}

// The two questions differ for ActiveAcked, which is shown but waits for nobody. Shelved and
// OutOfService answer no to both, and that keeps such alarms off the list and out of the
// unacknowledged count.
TEST(AlarmStateMachine, ShowsAndWaitsForAcknowledgementOnlyInAbnormalStates) {
    EXPECT_FALSE(tc::AlarmShown(S::Normal));
    EXPECT_TRUE(tc::AlarmShown(S::ActiveUnacked));
    EXPECT_TRUE(tc::AlarmShown(S::ActiveAcked));
    EXPECT_TRUE(tc::AlarmShown(S::ReturnedUnacked));
    EXPECT_FALSE(tc::AlarmShown(S::Shelved));
    EXPECT_FALSE(tc::AlarmShown(S::OutOfService));
    EXPECT_TRUE(tc::AlarmUnacked(S::ActiveUnacked));
    EXPECT_TRUE(tc::AlarmUnacked(S::ReturnedUnacked));
    EXPECT_FALSE(tc::AlarmUnacked(S::ActiveAcked));
    EXPECT_FALSE(tc::AlarmUnacked(S::Shelved));
    // Each state's key must read back as the same state; two states sharing a key would fail here
    // for one of them.
    for (int s = 0; s < tc::kAlarmStateCount; ++s)
        EXPECT_EQ(tc::AlarmStateFromKey(QLatin1String(tc::AlarmStateKey(static_cast<S>(s)))),
                  static_cast<S>(s));
    EXPECT_EQ(tc::AlarmStateText(S::ReturnedUnacked), QStringLiteral("已恢复未确认"));
}

} // namespace
