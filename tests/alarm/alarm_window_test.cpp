// The alarm window and the banner, on the offscreen platform: the list's order, colours and
// flashing, the filters, acknowledging and shelving with what is refused said on screen and in
// the log, the history with its filters and CSV; the banner's text, colour and sound; and the
// banner's place on the main window.
#include "alarm/alarm_banner.h"
#include "alarm/alarm_colors.h"
#include "alarm/alarm_list_model.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_window.h"
#include "app/panel_window.h"
#include "record/event_log.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

using tc::AlarmSource;
using tc::AlarmState;

// A reading that mentions one source of a station; the others are left unset, so earlier alarms of
// the same station keep their state when the next reading is taken.
tc::AlarmConditions Lit(uint8_t station, AlarmSource source, bool active) {
    tc::AlarmConditions c;
    c.station = station;
    c.active[static_cast<int>(source)] = active;
    c.value = QStringLiteral("PV 80.0");
    return c;
}

// A window on a real monitor and a real event log, with the time, the operator and the readings in
// the test's hands. Tests change the book, call refresh() where they need the list brought up to
// date, and then read the list, the note and the logged events.
class AlarmWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        log.setFolder(dir.path());
        monitor.setEventLog(&log);
        // The clock reads nowMs at each call, so a test moves time by adding to it, and a shelving
        // of 15 minutes ends without any waiting.
        monitor.setClock([this] { return nowMs; });
        // This text is what the monitor records as the one who acts; the log and history checks
        // look for it.
        monitor.setOperatorSource([] { return QStringLiteral("操作员 li"); });
        QObject::connect(&log, &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { logged.push_back(e); });
    }
    // Moves the clock one second first, so that each transition has a later time than the one
    // before and "newest" has a clear meaning.
    void take(uint8_t station, AlarmSource source, bool active) {
        nowMs += 1000;
        monitor.book().take(Lit(station, source, active), nowMs);
    }
    // Row of an alarm in the list as it is filtered now, or -1 if it is not shown. The helpers
    // below pass the row straight on, so their keys must be visible ones, after a refresh() if the
    // book has changed.
    int rowOf(const tc::AlarmKey &key) const {
        for (int r = 0; r < window.listModel()->rowCount(); ++r)
            if (window.listModel()->alarmAt(r).key == key)
                return r;
        return -1;
    }
    // Clears first because the Select flag adds to what is selected. Rows extends each index to
    // its whole line, as a user's click on the list would.
    void select(std::initializer_list<tc::AlarmKey> keys) {
        window.listView()->selectionModel()->clearSelection();
        for (const tc::AlarmKey &k : keys)
            window.listView()->selectionModel()->select(window.listModel()->index(rowOf(k), 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
    }
    QVariant cell(const tc::AlarmKey &key, int role) const {
        return window.listModel()->data(window.listModel()->index(rowOf(key), 0), role);
    }

    // window keeps a reference to monitor, and monitor writes to log, so they are declared in this
    // order and destroyed in reverse.
    QTemporaryDir dir;
    tc::EventLog log;
    tc::AlarmMonitor monitor;
    tc::AlarmWindow window{monitor};
    // A fixed start makes the times the same in every run. The clock function that reads it is
    // installed in SetUp, when all members have been built.
    int64_t nowMs = 1'800'000'000'000;
    std::vector<tc::LoggedEvent> logged;
};

// Four alarms cover the cases that look different: active and unacknowledged at high and at medium
// priority, returned and unacknowledged, and active but acknowledged. The expected order puts the
// high one first, then the active medium one before the returned medium one, and the acknowledged
// low one last.
TEST_F(AlarmWindowTest, ColoursOnlyAbnormalAlarmsByPriorityAndFlashesTheUnacknowledged) {
    const tc::AlarmKey uuul{3, AlarmSource::UUUL}, al1{2, AlarmSource::AL1},
        al2{2, AlarmSource::AL2}, dev{5, AlarmSource::Deviation};
    take(3, AlarmSource::UUUL, true);
    take(2, AlarmSource::AL1, true);
    take(2, AlarmSource::AL2, true);
    take(2, AlarmSource::AL2, false); // returned before anyone looked
    take(5, AlarmSource::Deviation, true);
    monitor.book().acknowledge(dev, QString(), nowMs);
    window.refresh();
    ASSERT_EQ(window.listModel()->rowCount(), 4);
    EXPECT_EQ(rowOf(uuul), 0);
    EXPECT_EQ(rowOf(al1), 1);
    EXPECT_EQ(rowOf(al2), 2);
    EXPECT_EQ(rowOf(dev), 3);

    // The flash phase is set by hand, so neither half of the flashing depends on a timer.
    window.listModel()->setFlashPhase(true);
    EXPECT_EQ(cell(uuul, Qt::BackgroundRole).value<QBrush>().color(),
              tc::AlarmPriorityColor(tc::AlarmPriority::High));
    EXPECT_EQ(cell(al1, Qt::BackgroundRole).value<QBrush>().color(),
              tc::AlarmPriorityColor(tc::AlarmPriority::Medium));
    EXPECT_FALSE(cell(al2, Qt::BackgroundRole).isValid()) << "returned: no longer abnormal";
    EXPECT_TRUE(cell(al2, Qt::ForegroundRole).isValid()) << "but its text keeps the priority";
    EXPECT_EQ(cell(dev, Qt::BackgroundRole).value<QBrush>().color(),
              tc::AlarmPriorityColor(tc::AlarmPriority::Low));
    // In the other half of the flash the colours of unacknowledged alarms go out: the background
    // of the active ones and the text colour of the returned one. The acknowledged one keeps its
    // background in both halves.
    window.listModel()->setFlashPhase(false);
    EXPECT_FALSE(cell(uuul, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell(al1, Qt::BackgroundRole).isValid());
    EXPECT_FALSE(cell(al2, Qt::ForegroundRole).isValid());
    EXPECT_TRUE(cell(dev, Qt::BackgroundRole).isValid()) << "acknowledged: steady";
    // The State column of the first row, which is UUUL: its text stays readable while the colour
    // is out.
    EXPECT_EQ(window.listModel()->data(window.listModel()->index(0, tc::AlarmListModel::State),
                                       Qt::DisplayRole),
              QStringLiteral("报警未确认"));
}

// Goes through the ways an acknowledgement can end: nothing selected, accepted, already
// acknowledged, and limited by the filter. Each refusal has to appear both in the window's note
// and in the log, where it gets the prefix 报警： and the kind Refused.
TEST_F(AlarmWindowTest, AcknowledgesTheSelectedOrAllVisibleAndSaysWhatWasRefused) {
    take(3, AlarmSource::UUUL, true);
    take(2, AlarmSource::AL1, true);
    take(4, AlarmSource::AL3, true);
    window.refresh();

    window.acknowledgeSelected();
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("没有可确认的报警"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().kind, tc::EventKind::Refused);
    EXPECT_EQ(logged.back().text, QStringLiteral("报警：没有可确认的报警"));

    select({
        {2, AlarmSource::AL1}
    });
    window.acknowledgeSelected();
    EXPECT_EQ(monitor.book().find({2, AlarmSource::AL1})->status.state, AlarmState::ActiveAcked);
    select({
        {2, AlarmSource::AL1}
    });
    // The second acknowledgement meets an alarm in ActiveAcked, which the state machine refuses;
    // the note then names the alarm and the state that stands in the way.
    window.acknowledgeSelected();
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("站 2 AL1 为报警已确认，不能确认"));
    EXPECT_EQ(logged.back().text, QStringLiteral("报警：站 2 AL1 为报警已确认，不能确认"));

    // Only 高 visible: 确认全部可见 leaves station 4's AL3 (中) as it is.
    auto *priority = window.findChild<QComboBox *>(QStringLiteral("AlarmPriorityFilter"));
    // Qt emits activated only when a user picks an entry, not when the index is set from code, so
    // the test emits it itself after setting the index. The station filters below need the same.
    priority->setCurrentIndex(1);
    emit priority->activated(1);
    ASSERT_EQ(window.listModel()->rowCount(), 1);
    window.acknowledgeAllVisible();
    EXPECT_EQ(monitor.book().find({3, AlarmSource::UUUL})->status.state, AlarmState::ActiveAcked);
    EXPECT_EQ(monitor.book().find({4, AlarmSource::AL3})->status.state, AlarmState::ActiveUnacked);
    // Searches the whole log instead of its last entry, so the check does not depend on what else
    // is logged along with the acknowledgement. The text must hold both the action and the
    // operator.
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const tc::LoggedEvent &e) {
        return e.kind == tc::EventKind::Alarm && e.station == 3 &&
               e.text.contains(QStringLiteral("（确认，操作员 li）"));
    }));

    // The station filter, and out of service under 显示停用 only.
    auto *station = window.findChild<QComboBox *>(QStringLiteral("AlarmStationFilter"));
    priority->setCurrentIndex(0);
    emit priority->activated(0);
    // Looked up by the station number kept as the item's data, because the position in the box
    // depends on which stations it lists.
    station->setCurrentIndex(station->findData(4));
    emit station->activated(station->currentIndex());
    ASSERT_EQ(window.listModel()->rowCount(), 1);
    select({
        {4, AlarmSource::AL3}
    });
    window.setSelectedInService(false);
    // The station filter still selects station 4, so the row is gone only because its alarm is out
    // of service.
    EXPECT_EQ(window.listModel()->rowCount(), 0);
    // Ticking the box is enough to bring the row back; no refresh() is called in between.
    window.findChild<QCheckBox *>(QStringLiteral("AlarmShowOutOfService"))->setChecked(true);
    ASSERT_EQ(window.listModel()->rowCount(), 1);
    EXPECT_EQ(window.listModel()->alarmAt(0).status.state, AlarmState::OutOfService);
}

// The life of a shelving: hidden at once, limited in length, and ended by the clock. The condition
// never clears meanwhile, so the alarm must come back as unacknowledged.
TEST_F(AlarmWindowTest, ShelvesWithAReasonHidesAndBringsTheAlarmBack) {
    take(3, AlarmSource::UUUL, true);
    window.refresh();
    select({
        {3, AlarmSource::UUUL}
    });
    // The time is in milliseconds: 15 * 60'000 is 900 000, a quarter of an hour.
    window.shelve(window.selectedKeys(), 15 * 60'000, QStringLiteral("换热电偶"));
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("已搁置 1 个报警"));
    EXPECT_EQ(window.listModel()->rowCount(), 0);
    // The key is given directly, as the shelved alarm has no row left to select. Nine hours are 32
    // 400 000 ms, above the limit of eight hours, 28 800 000 ms, so the request is refused for its
    // length.
    window.shelve(
        {
            {3, AlarmSource::UUUL}
    },
        9 * 3'600'000LL, QStringLiteral("x"));
    EXPECT_EQ(window.noteLabel()->text(),
              QStringLiteral("站 3 UUUL：搁置时间必须在 1 分钟到 8 小时之间"));
    // The clock now stands exactly at the end of the shelving, so the end itself already counts as
    // over. look() is what notices it; moving the clock alone changes no state.
    nowMs += 15 * 60'000;
    monitor.look();
    window.refresh();
    ASSERT_EQ(window.listModel()->rowCount(), 1);
    EXPECT_EQ(window.listModel()->alarmAt(0).status.state, AlarmState::ActiveUnacked);
}

// The access check the panel sets with users on (here a plain function: an operator, who may
// acknowledge and shelve but not change the service or the settings): the monitor refuses by
// itself, changing nothing and logging one refusal, and the window's buttons follow.
TEST_F(AlarmWindowTest, TheAccessCheckRefusesAtTheMonitorAndGreysTheWindowsButtons) {
    take(3, AlarmSource::UUUL, true);
    QPushButton *ack = window.findChild<QPushButton *>("AckSelected");
    QPushButton *service = window.findChild<QPushButton *>("OutOfServiceSelected");
    QPushButton *reload = window.findChild<QPushButton *>("ReloadAlarmSettings");
    ASSERT_TRUE(ack && service && reload);
    EXPECT_TRUE(service->isEnabled());
    // Captured by reference in the check below, so setting it later changes the answers without
    // installing a new check.
    bool loggedIn = false;
    // The check is a pair of functions. The first says why an action is refused now, with an empty
    // string meaning allowed; its text goes into notes and the log. The second names the right an
    // action needs and serves as the tooltip of a greyed button. Installing the pair updates the
    // buttons at once, as the expectations right below show.
    monitor.setAccessCheck({[&loggedIn](tc::AlarmAccess a) {
                                return !loggedIn ? QStringLiteral("未登录")
                                       : a == tc::AlarmAccess::Settings
                                           ? QStringLiteral("需要工程师权限（当前用户 li，操作员）")
                                           : QString();
                            },
                            [](tc::AlarmAccess a) {
                                return a == tc::AlarmAccess::Settings
                                           ? QStringLiteral("需要工程师权限")
                                           : QStringLiteral("需要操作员权限");
                            }});
    EXPECT_FALSE(ack->isEnabled());
    EXPECT_EQ(ack->toolTip(), QStringLiteral("需要操作员权限"));
    EXPECT_FALSE(reload->isEnabled());

    const size_t before = logged.size();
    // Asks the monitor directly and not through the window, so the refusal cannot come from a
    // greyed button. The outcome carries the count done and, when access is denied, the reason
    // with the name of the action in front.
    const tc::AlarmActionOutcome o = monitor.acknowledge({
        {3, AlarmSource::UUUL}
    });
    EXPECT_EQ(o.done, 0);
    EXPECT_EQ(o.denied, QStringLiteral("确认报警 未执行：未登录"));
    EXPECT_EQ(monitor.book().find({3, AlarmSource::UUUL})->status.state, AlarmState::ActiveUnacked);
    ASSERT_EQ(logged.size(), before + 1) << "one refusal, no transition";
    EXPECT_EQ(logged.back().kind, tc::EventKind::Refused);
    EXPECT_EQ(logged.back().text, QStringLiteral("报警：确认报警 未执行：未登录"));

    loggedIn = true;
    // The monitor cannot see that the flag has changed; this call makes the window ask the check
    // again and update its buttons.
    monitor.noteAccessChanged();
    EXPECT_TRUE(ack->isEnabled());
    EXPECT_TRUE(ack->toolTip().isEmpty());
    // Taking out of service needs the same right as the settings, so for an operator this button
    // stays greyed while the one for acknowledging is free.
    EXPECT_FALSE(service->isEnabled());
    EXPECT_EQ(service->toolTip(), QStringLiteral("需要工程师权限"));
    window.refresh();
    select({
        {3, AlarmSource::UUUL}
    });
    // Called as a method, this passes by the greyed button, and the monitor still refuses. The
    // note then shows the reason of the first function, with the current user in it.
    window.setSelectedInService(false);
    EXPECT_EQ(window.noteLabel()->text(),
              QStringLiteral("停用报警 未执行：需要工程师权限（当前用户 li，操作员）"));
    EXPECT_EQ(monitor.book().find({3, AlarmSource::UUUL})->status.state, AlarmState::ActiveUnacked);
    QString why;
    // Reloading the settings is behind the same right and hands its reason back through the
    // pointer.
    EXPECT_FALSE(monitor.reloadSettings(&why));
    EXPECT_EQ(why,
              QStringLiteral("重新载入报警设置 未执行：需要工程师权限（当前用户 li，操作员）"));
    // Works on the selection made above, which the refused action left in place: the operator may
    // acknowledge.
    window.acknowledgeSelected();
    EXPECT_EQ(monitor.book().find({3, AlarmSource::UUUL})->status.state, AlarmState::ActiveAcked);
}

// Four transitions in all: UUUL raised, AL1 raised, AL1 cleared, AL1 acknowledged. Three of them
// belong to station 2, which is what the station filter and the export have to show.
TEST_F(AlarmWindowTest, HistoryIsFilteredByStationPriorityAndTimeAndExportedAsCsv) {
    take(3, AlarmSource::UUUL, true);
    take(2, AlarmSource::AL1, true);
    take(2, AlarmSource::AL1, false);
    monitor.book().acknowledge({2, AlarmSource::AL1}, QStringLiteral("操作员 li"), nowMs);
    // The fixture's clock is not the real one, so the range is set around it: one hour, 3 600 000
    // ms, to either side.
    window.findChild<QDateTimeEdit *>(QStringLiteral("HistoryFrom"))
        ->setDateTime(QDateTime::fromMSecsSinceEpoch(nowMs - 3'600'000));
    window.findChild<QDateTimeEdit *>(QStringLiteral("HistoryTo"))
        ->setDateTime(QDateTime::fromMSecsSinceEpoch(nowMs + 3'600'000));
    window.refresh();
    EXPECT_EQ(window.historyTable()->rowCount(), 4);
    auto *station = window.findChild<QComboBox *>(QStringLiteral("HistoryStationFilter"));
    station->setCurrentIndex(station->findData(2));
    emit station->activated(station->currentIndex());
    // The newest comes first: row 0 is the acknowledgement and row 2 the raise. The column numbers
    // follow the CSV header below, counted from 0: 4 is the event, 7 the operator, 8 the value.
    ASSERT_EQ(window.historyTable()->rowCount(), 3);
    EXPECT_EQ(window.historyTable()->item(0, 4)->text(), QStringLiteral("确认"));
    EXPECT_EQ(window.historyTable()->item(0, 7)->text(), QStringLiteral("操作员 li"));
    EXPECT_EQ(window.historyTable()->item(2, 8)->text(), QStringLiteral("PV 80.0"));

    const QString path = dir.filePath(QStringLiteral("history.csv"));
    // The export writes the history as it is filtered now, so UUUL of station 3 is not in the
    // file.
    ASSERT_TRUE(window.exportHistory(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a byte-order mark for spreadsheets";
    // The three bytes of the mark are dropped first, or the header would not compare equal. Lines
    // end in CR LF, the last one too, which is why the split yields an empty string at the end.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5); // the header, three rows, and the empty end
    EXPECT_EQ(lines[0], QStringLiteral("时间,站,报警,优先级,事件,原状态,新状态,操作者,值,备注"));
    // The time in the first field is left out of the comparison. The comma at the end stands
    // before an empty last field, as this acknowledgement has no remark.
    EXPECT_TRUE(
        lines[1].endsWith(QStringLiteral(",站 2,AL1,中,确认,已恢复未确认,正常,操作员 li,PV 80.0,")))
        << lines[1].toStdString();

    // A time range before everything: nothing.
    window.findChild<QDateTimeEdit *>(QStringLiteral("HistoryTo"))
        ->setDateTime(QDateTime::fromMSecsSinceEpoch(nowMs - 3'000'000));
    // The range now runs from 60 to 50 minutes ago, while the transitions lie within the last two
    // seconds. Changing the end is enough to filter again, without refresh().
    EXPECT_EQ(window.historyTable()->rowCount(), 0);
}

// Follows one banner through its life: hidden, medium without sound, high with sound, silenced,
// ringing again, and all acknowledged. It must keep up with the book by itself, since nothing here
// refreshes it after a reading.
TEST_F(AlarmWindowTest, BannerSaysTheNewestUnacknowledgedInItsColourAndSoundsForHighOnly) {
    tc::AlarmSettings settings;
    settings.sound = true;
    monitor.setSettings(settings);
    QWidget host;
    tc::AlarmBanner banner(monitor, &host);
    int beeps = 0;
    // Counts the beeps in place of playing them. A silent start, one high alarm, then another
    // after silencing gives 0, 1 and 2.
    banner.setBeeper([&] { ++beeps; });
    // The host is never shown, so isVisible() would be false at any time; isHidden() tells whether
    // the banner itself was hidden.
    EXPECT_TRUE(banner.isHidden());

    take(2, AlarmSource::AL1, true);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.textLabel()->text(), QStringLiteral("未确认报警 1 · 站 2 AL1 报警未确认"));
    EXPECT_EQ(banner.palette().color(QPalette::Window),
              tc::AlarmPriorityColor(tc::AlarmPriority::Medium));
    EXPECT_FALSE(banner.sounding()) << "no sound for 中";
    EXPECT_EQ(beeps, 0);

    take(3, AlarmSource::UUUL, true);
    EXPECT_EQ(banner.textLabel()->text(), QStringLiteral("未确认报警 2 · 站 3 UUUL 报警未确认"));
    EXPECT_EQ(banner.palette().color(QPalette::Window),
              tc::AlarmPriorityColor(tc::AlarmPriority::High));
    EXPECT_TRUE(banner.sounding());
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(banner.silenceButton()->isHidden());
    // Silencing ends the sound for the alarms there are now and takes the button away; it
    // acknowledges nothing.
    QTest::mouseClick(banner.silenceButton(), Qt::LeftButton);
    EXPECT_FALSE(banner.sounding());
    EXPECT_TRUE(banner.silenceButton()->isHidden());
    take(4, AlarmSource::CommLost, true); // a new 高 alarm rings again
    EXPECT_TRUE(banner.sounding());
    EXPECT_EQ(beeps, 2);

    // The three conditions are still active, so acknowledging leads to ActiveAcked and not to
    // Normal. That is why the banner still counts 3 alarms and stays up without a sound.
    for (const tc::Alarm &a : monitor.book().alarms())
        monitor.book().acknowledge(a.key, QString(), nowMs);
    monitor.setSettings(settings);
    EXPECT_FALSE(banner.sounding());
    EXPECT_EQ(banner.textLabel()->text(), QStringLiteral("报警 3（均已确认）"));

    int clicks = 0;
    QObject::connect(&banner, &tc::AlarmBanner::clicked, [&] { ++clicks; });
    QTest::mouseClick(&banner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
}

using window_test::PanelWindow;

// Checks the banner on the real main window: its place, its menu entry, and that a click opens the
// alarm window.
TEST_F(PanelWindow, AlarmBannerStandsBelowTheMenusOverlappingNothingAndOpensTheWindow) {
    auto *banner = form.findChild<tc::AlarmBanner *>(QStringLiteral("AlarmBanner"));
    ASSERT_NE(banner, nullptr);
    ASSERT_EQ(banner->parentWidget(), form.Panel2);
    // geometry() is relative to the parent panel, so it is moved by the panel's position to
    // compare it with limits given in the form's coordinates.
    const QRect onForm = banner->geometry().translated(form.Panel2->pos());
    EXPECT_GE(onForm.left(), 0);
    // QRect::right() is the last column inside the rectangle, left + width - 1, and bottom() works
    // the same way, so both limits are inclusive.
    EXPECT_LE(onForm.right(), 330);
    EXPECT_GE(onForm.top(), 668);
    EXPECT_LE(onForm.bottom(), 742);
    // Direct children only: they share the banner's parent and therefore its coordinates, while
    // deeper widgets are placed relative to their own parents. The banner is skipped because it
    // would intersect itself.
    for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other == banner)
            continue;
        EXPECT_FALSE(other->geometry().intersects(banner->geometry()))
            << other->objectName().toStdString();
    }
    auto *action = form.findChild<QAction *>(QStringLiteral("AlarmAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("报警"));
    auto *menu = form.findChild<QMenu *>(QStringLiteral("ToolsMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(action));

    // The signal is sent directly; that a mouse click on the banner leads to it is covered by the
    // banner's own test.
    emit banner->clicked();
    auto *window = form.findChild<tc::AlarmWindow *>(QStringLiteral("AlarmWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("报警"));
    window->close();
}

} // namespace

namespace {

// Uses its own monitor and folder and presses the real button, so the whole way from the file to
// the settings and the note is covered, first with a good file and then with a bad one.
TEST(AlarmSettingsReload, TakesAGoodFileAndSaysWhyABadOneIsRefusedChangingNothing) {
    QTemporaryDir dir;
    tc::EventLog log;
    log.setFolder(dir.path());
    std::vector<tc::LoggedEvent> logged;
    QObject::connect(&log, &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { logged.push_back(e); });
    tc::AlarmMonitor monitor;
    monitor.setEventLog(&log);
    monitor.setFolder(dir.path());
    tc::AlarmWindow window(monitor);
    tc::AlarmSettings s;
    s.commLostS = 30;
    // Saved only after the folder was set and the window built, so the value 30 can reach the
    // monitor only through the reload.
    ASSERT_TRUE(tc::SaveAlarmSettings(dir.path(), s));
    auto *reload = window.findChild<QPushButton *>(QStringLiteral("ReloadAlarmSettings"));
    ASSERT_NE(reload, nullptr);
    reload->click();
    EXPECT_EQ(monitor.settings().commLostS, 30);
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("报警设置已重新载入"));
    QFile f(tc::AlarmSettingsPath(dir.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": 1, "comm_lost_s": 0})");
    f.close();
    reload->click();
    // A refused reload keeps the settings in force, here the 30 seconds from the good file.
    // LoadAlarmSettings on its own would give the defaults for the same file, so the reload must
    // not simply take over what it returns.
    EXPECT_EQ(monitor.settings().commLostS, 30);
    EXPECT_EQ(window.noteLabel()->text(),
              QStringLiteral("报警设置文件未采用：comm_lost_s 的值 0 超出范围 1 .. 3600"));
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().kind, tc::EventKind::Refused);
}

} // namespace
