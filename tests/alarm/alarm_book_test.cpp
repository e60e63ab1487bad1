// The book of every station's alarms: conditions, acknowledgements, shelving with its time and
// reason, service, the transitions it says, the list's order, and what the state file keeps.
#include "alarm/alarm_book.h"
#include "alarm/alarm_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tc::AlarmKey;
using tc::AlarmSource;
using tc::AlarmState;

// Sets the condition of one source only; the entries of the other sources stay as AlarmConditions
// constructs them.
tc::AlarmConditions Conditions(uint8_t station, AlarmSource source, bool active,
                               const char *value = "PV 25.0") {
    tc::AlarmConditions c;
    c.station = station;
    c.active[static_cast<int>(source)] = active;
    c.value = QString::fromUtf8(value);
    return c;
}

// Records the transitions a book emits, in order. The connection has no receiver object, so the
// lambda runs directly inside the emitting call and the vector is up to date once that call
// returns. The lambda holds this, so a Heard must stay where it was built while its book may still
// emit.
struct Heard {
    std::vector<tc::AlarmTransition> all;
    explicit Heard(tc::AlarmBook &book) {
        QObject::connect(&book, &tc::AlarmBook::transition,
                         [this](const tc::AlarmTransition &t) { all.push_back(t); });
    }
};

TEST(AlarmBook, RaiseAcknowledgeAndClearEachSayOneTransition) {
    tc::AlarmBook book;
    Heard heard(book);
    const AlarmKey al1{4, AlarmSource::AL1};
    book.take(Conditions(4, AlarmSource::AL1, false), 1000);
    EXPECT_TRUE(heard.all.empty()) << "a clear alarm that was never raised says nothing";
    book.take(Conditions(4, AlarmSource::AL1, true, "PV 80.0 状态字 0x0800"), 2000);
    // A repeated active condition says nothing and does not replace the value of the raise: the
    // acknowledgement text below still shows PV 80.0, not this reading's PV 25.0.
    book.take(Conditions(4, AlarmSource::AL1, true), 2500);
    ASSERT_EQ(heard.all.size(), 1u);
    EXPECT_EQ(heard.all[0].to, AlarmState::ActiveUnacked);
    EXPECT_EQ(tc::AlarmTransitionText(heard.all[0]),
              QStringLiteral("站 4 AL1（中）：正常 → 报警未确认，PV 80.0 状态字 0x0800"));
    EXPECT_EQ(book.unackedCount(), 1);
    ASSERT_TRUE(book.acknowledge(al1, QStringLiteral("操作员 li"), 3000));
    EXPECT_EQ(tc::AlarmTransitionText(heard.all[1]),
              QStringLiteral("站 4 AL1（中）：报警未确认 → 报警已确认（确认，操作员 li），"
                             "PV 80.0 状态字 0x0800"));
    QString why;
    EXPECT_FALSE(book.acknowledge(al1, QStringLiteral("操作员 li"), 3100, &why));
    EXPECT_EQ(why, QStringLiteral("站 4 AL1 为报警已确认，不能确认"));
    book.take(Conditions(4, AlarmSource::AL1, false), 4000);
    EXPECT_EQ(book.find(al1)->status.state, AlarmState::Normal);
    // Raise, acknowledge and clear make three. The refused acknowledgement at 3100 added neither a
    // signal nor a history entry.
    EXPECT_EQ(heard.all.size(), 3u);
    EXPECT_EQ(book.history().size(), 3u);
    // Returned before anyone looked: it waits for its acknowledgement.
    book.take(Conditions(4, AlarmSource::AL1, true), 5000);
    book.take(Conditions(4, AlarmSource::AL1, false), 6000);
    EXPECT_EQ(book.find(al1)->status.state, AlarmState::ReturnedUnacked);
    // The condition is gone, yet the alarm still counts as unacknowledged until the operator
    // answers it at 7000.
    EXPECT_EQ(book.unackedCount(), 1);
    EXPECT_TRUE(book.acknowledge(al1, QStringLiteral("操作员 li"), 7000));
    EXPECT_EQ(book.find(al1)->status.state, AlarmState::Normal);
}

TEST(AlarmBook, ShelvedAlarmIsHiddenForItsTimeWithAReasonThenBackByItself) {
    tc::AlarmBook book;
    Heard heard(book);
    const AlarmKey uuul{2, AlarmSource::UUUL};
    book.take(Conditions(2, AlarmSource::UUUL, true), 0);
    QString why;
    // Nine hours is 32,400,000 ms, past the 8-hour maximum, so the time is refused although the
    // reason is good.
    EXPECT_FALSE(book.shelve(uuul, 9 * 3600 * 1000LL, QStringLiteral("换热电偶"),
                             QStringLiteral("操作员 li"), 1000, &why));
    EXPECT_EQ(why, QStringLiteral("搁置时间必须在 1 分钟到 8 小时之间"));
    // 60'000 ms is exactly the 1-minute minimum, so the time passes and the refusal is about the
    // reason: two blanks count as none.
    EXPECT_FALSE(
        book.shelve(uuul, 60'000, QStringLiteral("  "), QStringLiteral("操作员 li"), 1000, &why));
    EXPECT_EQ(why, QStringLiteral("搁置必须填写原因"));
    // Neither refused call may have changed the alarm.
    EXPECT_EQ(book.find(uuul)->status.state, AlarmState::ActiveUnacked);
    ASSERT_TRUE(book.shelve(uuul, 30 * 60'000, QStringLiteral("换热电偶"),
                            QStringLiteral("操作员 li"), 1000));
    EXPECT_EQ(book.find(uuul)->status.state, AlarmState::Shelved);
    // A shelved alarm leaves the unacknowledged count, although nobody has acknowledged it.
    EXPECT_EQ(book.unackedCount(), 0);
    EXPECT_EQ(tc::AlarmTransitionText(heard.all.back()),
              QStringLiteral("站 2 UUUL（高）：报警未确认 → 已搁置（搁置 30 分钟，原因：换热电偶，"
                             "操作员 li），PV 25.0"));
    // Cleared and raised again under the shelf: noted, not said.
    book.take(Conditions(2, AlarmSource::UUUL, false), 2000);
    book.take(Conditions(2, AlarmSource::UUUL, true), 3000);
    // The two are the raise at 0 and the shelving at 1000; the clear and the second raise under
    // the shelf add none.
    EXPECT_EQ(heard.all.size(), 2u);
    // The shelf runs from the time given to shelve: 1000 + 1,800,000 = 1,801,000 ms. One
    // millisecond earlier it still holds, and at that very time it ends.
    book.tick(1000 + 30 * 60'000 - 1);
    EXPECT_EQ(book.find(uuul)->status.state, AlarmState::Shelved);
    book.tick(1000 + 30 * 60'000);
    // The condition was active again at 3000, so the alarm comes back unacknowledged and needs an
    // answer.
    EXPECT_EQ(book.find(uuul)->status.state, AlarmState::ActiveUnacked);
    EXPECT_EQ(heard.all.back().event, tc::AlarmEvent::ShelveEnds);
    EXPECT_EQ(book.find(uuul)->shelveReason, QString());
}

TEST(AlarmBook, OutOfServiceFollowsTheConditionSilentlyAndComesBackAsItIs) {
    tc::AlarmBook book;
    const AlarmKey lost{7, AlarmSource::CommLost};
    book.take(Conditions(7, AlarmSource::CommLost, true), 0);
    ASSERT_TRUE(book.setInService(lost, false, QStringLiteral("操作员 li"), 10));
    QString why;
    // The time and the reason both meet the rules tested above, so neither of them explains this
    // refusal.
    EXPECT_FALSE(book.shelve(lost, 60'000, QStringLiteral("x"), QString(), 20, &why));
    book.take(Conditions(7, AlarmSource::CommLost, false), 30);
    ASSERT_TRUE(book.setInService(lost, true, QStringLiteral("操作员 li"), 40));
    // The alarm was unacknowledged when it went out of service, but its condition ended meanwhile
    // at 30. It comes back Normal rather than ReturnedUnacked, leaving nothing to acknowledge.
    EXPECT_EQ(book.find(lost)->status.state, AlarmState::Normal);
}

TEST(AlarmBook, ListsUnacknowledgedFirstThenByPriorityThenNewestFirst) {
    tc::AlarmBook book;
    book.take(Conditions(1, AlarmSource::AL1, true), 100);       // 中, acked below
    book.take(Conditions(2, AlarmSource::AL2, true), 200);       // 中
    book.take(Conditions(3, AlarmSource::UUUL, true), 300);      // 高
    book.take(Conditions(4, AlarmSource::Deviation, true), 400); // 低
    book.take(Conditions(5, AlarmSource::AL3, true), 500);       // 中, newest
    book.acknowledge({1, AlarmSource::AL1}, QString(), 600);
    std::vector<tc::Alarm> list = book.alarms();
    std::sort(list.begin(), list.end(), tc::AlarmListBefore);
    std::vector<uint8_t> order;
    for (const tc::Alarm &a : list)
        order.push_back(a.key.station);
    // Station 3 leads with high priority, then the medium ones with the newer first (5 raised at
    // 500, 2 at 200), then the low one, 4. Station 1 is medium too, but being acknowledged puts it
    // behind even the low one.
    EXPECT_EQ(order, (std::vector<uint8_t>{3, 5, 2, 4, 1}));
    // This goes by time and not by list order: station 3 heads the list, but 5 was raised last.
    EXPECT_EQ(book.newestUnacked()->key.station, 5);
    EXPECT_TRUE(book.highUnacked());
}

TEST(AlarmBook, PrioritiesChangedPerSourceApplyToTheAlarmsThereAre) {
    tc::AlarmBook book;
    book.take(Conditions(1, AlarmSource::AL1, true), 100);
    auto p = tc::AlarmSettings::DefaultPriorities();
    EXPECT_EQ(p[static_cast<int>(AlarmSource::CommLost)], tc::AlarmPriority::High);
    EXPECT_EQ(p[static_cast<int>(AlarmSource::AdcF)], tc::AlarmPriority::High);
    EXPECT_EQ(p[static_cast<int>(AlarmSource::AL2)], tc::AlarmPriority::Medium);
    p[static_cast<int>(AlarmSource::AL1)] = tc::AlarmPriority::High;
    book.setPriorities(p);
    // The alarm was raised before the change and no reading has come since, so setPriorities
    // itself has to update the alarms already in the book.
    EXPECT_EQ(book.find({1, AlarmSource::AL1})->priority, tc::AlarmPriority::High);
    EXPECT_TRUE(book.highUnacked());
}

// What a restart keeps: every alarm not Normal with its state, its shelf, and the history;
// the first reading after it then decides each condition again.
TEST(AlarmStore, KeepsTheAlarmsAcrossARestartAndTheFirstReadingDecidesAgain) {
    QTemporaryDir dir;
    tc::AlarmBook before;
    // One station for each state to be kept: 1 active unacknowledged, 2 acknowledged, 3 shelved, 4
    // returned unacknowledged. Station 5 goes through to Normal to show what is dropped.
    before.take(Conditions(1, AlarmSource::AL1, true), 100);
    before.take(Conditions(2, AlarmSource::UUUL, true), 200);
    before.acknowledge({2, AlarmSource::UUUL}, QStringLiteral("操作员 li"), 300);
    before.take(Conditions(3, AlarmSource::CommLost, true), 400);
    before.shelve({3, AlarmSource::CommLost}, 3'600'000, QStringLiteral("检修"),
                  QStringLiteral("操作员 li"), 500);
    before.take(Conditions(4, AlarmSource::AL2, true), 600);
    before.take(Conditions(4, AlarmSource::AL2, false), 700);
    before.take(Conditions(5, AlarmSource::AL3, true), 800);
    before.take(Conditions(5, AlarmSource::AL3, false), 900);
    before.acknowledge({5, AlarmSource::AL3}, QString(), 950); // Normal: not kept
    ASSERT_TRUE(tc::SaveKeptAlarms(dir.path(), before));

    QString error;
    const tc::KeptAlarms kept = tc::LoadKeptAlarms(dir.path(), &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(kept.alarms.size(), 4u);
    tc::AlarmBook after;
    Heard heard(after);
    after.restore(kept.alarms, kept.history);
    // The listener was connected before restore, so this shows that restoring does not announce
    // old alarms again.
    EXPECT_TRUE(heard.all.empty());
    // The history is kept whole, including the transitions of station 5, whose alarm itself was
    // not kept.
    EXPECT_EQ(after.history().size(), before.history().size());
    // This relies on alarms() leaving out Normal ones: station 5 is not in the restored book, so
    // listing it here would fail the null check.
    for (const tc::Alarm &a : before.alarms()) {
        const tc::Alarm *b = after.find(a.key);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->status, a.status);
        EXPECT_EQ(b->raisedMs, a.raisedMs);
        EXPECT_EQ(b->shelvedUntilMs, a.shelvedUntilMs);
        EXPECT_EQ(b->shelveReason, a.shelveReason);
    }
    EXPECT_EQ(after.find({5, AlarmSource::AL3}), nullptr);
    // The first readings: AL1 still lit says nothing new; UUUL gone ends the acknowledged one.
    after.take(Conditions(1, AlarmSource::AL1, true), 2000);
    after.take(Conditions(2, AlarmSource::UUUL, false), 2000);
    ASSERT_EQ(heard.all.size(), 1u);
    EXPECT_EQ(heard.all[0].key.station, 2);
    EXPECT_EQ(heard.all[0].to, AlarmState::Normal);
    EXPECT_EQ(after.find({1, AlarmSource::AL1})->status.state, AlarmState::ActiveUnacked);

    // A torn file restores nothing and says so.
    EXPECT_TRUE(tc::ParseKeptAlarms("{\"format\":1,\"alarms\":[{", &error).alarms.empty());
    // The same string was found empty after the load above, so any text in it now comes from the
    // torn input.
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

#include "alarm/alarm_monitor.h"
#include "core/panel_core.h"

namespace {

// The panel moves to another station: the one it leaves is read no more, so its conditions
// clear (an acknowledged alarm ends, an unacknowledged one waits as returned); the one it
// takes is watched.
TEST(AlarmMonitor, AStationNoLongerReadHasItsConditionsClearedAndTheNewOneIsWatched) {
    tc::PanelCore core(nullptr);
    tc::AlarmMonitor monitor;
    int64_t now = 1'000'000;
    // The lambda reads now by reference, so adding to now further down moves the monitor's clock
    // without waiting.
    monitor.setClock([&] { return now; });
    monitor.listenTo(core);
    core.line().setStation(5);
    monitor.look();
    EXPECT_EQ(monitor.watched(), (std::set<uint8_t>{5}));
    // These conditions go straight into the book, without readings from a controller. AL1 gets
    // acknowledged and AL2 does not, which gives the two outcomes checked after the move.
    monitor.book().take(Conditions(5, AlarmSource::AL1, true), now);
    monitor.book().acknowledge({5, AlarmSource::AL1}, QString(), now);
    monitor.book().take(Conditions(5, AlarmSource::AL2, true), now);
    int watchedChanges = 0;
    // Connected only after the first look, so taking up station 5 is not counted and the single
    // change expected is the move from 5 to 6.
    QObject::connect(&monitor, &tc::AlarmMonitor::watchedChanged, [&] { ++watchedChanges; });
    core.line().setStation(6);
    now += 1000;
    monitor.look();
    EXPECT_EQ(monitor.watched(), (std::set<uint8_t>{6}));
    EXPECT_EQ(watchedChanges, 1);
    EXPECT_EQ(monitor.book().find({5, AlarmSource::AL1})->status.state, AlarmState::Normal);
    EXPECT_EQ(monitor.book().find({5, AlarmSource::AL2})->status.state,
              AlarmState::ReturnedUnacked);
    // The last history entry carries a text saying the station is no longer read where a reading
    // would give its PV, so a clear caused by the move can be told from a real one.
    EXPECT_EQ(monitor.book().history().back().value, QStringLiteral("不再读取该站"));
}

} // namespace
