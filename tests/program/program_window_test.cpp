#include "program/program_file.h"
#include "program/program_window.h"

#include "core/panel_core.h"
#include "record/event_log.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

tc::ProgramWindow *OpenWithF9(TForm1 &form) {
    auto *action = form.findChild<QAction *>(QStringLiteral("ProgramAction"));
    if (!action)
        return nullptr;
    EXPECT_EQ(action->text(), QStringLiteral("程序"));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F9));
    action->trigger();
    return form.findChild<tc::ProgramWindow *>(QStringLiteral("ProgramWindow"));
}

// The window's program buttons press the panel's own: RUN reaches the simulator as the
// panel's RUN does, and the run then shows in the table, the chart and the times.
TEST(ProgramWindow, RunFromTheWindowShowsTheRunOverTheProfile) {
    PanelRig rig;
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    tc::ProgramWindow *window = OpenWithF9(rig.form());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table()->item(0, 0)->text(), QStringLiteral("50.0")); // the demo's S1
    EXPECT_EQ(window->table()->item(0, 3)->text(), QStringLiteral("0:01:00"));
    EXPECT_EQ(window->runText(), QStringLiteral("程序未运行"));

    window->findChild<QPushButton *>(QStringLiteral("ProgramRUN"))->click();
    rig.tick(); // the write goes out with the poll cycle
    ASSERT_TRUE(PanelRig::waitFor(
        [&] {
            return rig.sim().withModel([](sim::ControllerModel &m) { return m.programRunning(); });
        },
        3000));
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle());
    window->refresh();
    EXPECT_TRUE(window->runText().startsWith(QStringLiteral("运行组 1  运行段 1")))
        << window->runText().toStdString();
    EXPECT_EQ(window->table()->verticalHeaderItem(0)->text(), QStringLiteral("▶ 1"));
    EXPECT_TRUE(window->chart()->segmentShade()->visible());
    EXPECT_GT(window->chart()->pvGraph()->dataCount(), 0);
    EXPECT_EQ(window->chart()->profileGraph()->dataCount(), 9);

    window->findChild<QPushButton *>(QStringLiteral("ProgramSTOP"))->click();
    rig.tick();
    EXPECT_TRUE(PanelRig::waitFor(
        [&] {
            return !rig.sim().withModel([](sim::ControllerModel &m) { return m.programRunning(); });
        },
        3000));
}

// A write from the window is logged as an operator's write is (before, sent, outcome,
// read-back), and after it the table shows the controller's new words while the poll goes
// on, never the register image's older copy; a later change at the controller still shows.
TEST(ProgramWindow, WritesAreLoggedAndTheTableKeepsTheWrittenWordsWhilePolling) {
    PanelRig rig;
    std::vector<QString> logged;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged, &rig.form(),
                     [&](const tc::LoggedEvent &e) { logged.push_back(e.text); });
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    tc::ProgramWindow *window = OpenWithF9(rig.form());
    ASSERT_NE(window, nullptr);
    QTableWidget *table = window->table();
    const QString before = table->item(2, 1)->text(); // T3, register 21, polled in block 1
    table->item(2, 1)->setText("2.5");
    table->item(0, 2)->setText("75"); // O1, register 16, polled in block 0
    ASSERT_TRUE(rig.waitForTurn());
    logged.clear();
    ASSERT_TRUE(window->writeChanges());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return window->statusText() == "写入完成：2 项已写入并回读一致"; }, 8000))
        << window->statusText().toStdString();

    const QString expected[] = {
        QStringLiteral("程序窗口：写入 O1（寄存器 16，站 1）：原值 "),
        QStringLiteral("程序窗口：写入 O1 已确认，用时 "),
        QStringLiteral("程序窗口：写入 O1 已确认并回读为 75.0"),
        QStringLiteral("程序窗口：写入 T3（寄存器 21，站 1）：原值 %1，发送 250（2.50）")
            .arg(before),
        QStringLiteral("程序窗口：写入 T3 已确认，用时 "),
        QStringLiteral("程序窗口：写入 T3 已确认并回读为 2.50"),
    };
    ASSERT_EQ(logged.size(), std::size(expected));
    for (size_t i = 0; i < logged.size(); ++i)
        EXPECT_TRUE(logged[i].startsWith(expected[i])) << logged[i].toStdString();
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("，发送 750（75.0）")))
        << logged[0].toStdString();

    // Each poll of a block stores a sample and redraws the window: the written words stay.
    for (int i = 0; i < 4; ++i) {
        rig.tick();
        window->refresh();
        SCOPED_TRACE(i);
        EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("2.50"));
        EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("75.0"));
        EXPECT_TRUE(window->edits().changes().empty());
    }
    // The controller changes T3 itself: the next poll of its block shows it.
    rig.sim().setRegister(21, 425);
    ASSERT_TRUE(rig.pollFullCycle());
    window->refresh();
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("4.25"));

    // The controller falls silent: the write ends at its first cell and its account says what
    // became of each, in the words every job uses.
    sim::FaultSettings silent;
    silent.silent = true;
    rig.sim().setFaults(silent);
    table->item(0, 2)->setText("80");
    table->item(2, 1)->setText("3");
    ASSERT_TRUE(rig.waitForTurn());
    ASSERT_TRUE(window->writeChanges());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return window->statusText().startsWith(QStringLiteral("写入未完成")); }, 8000))
        << window->statusText().toStdString();
    EXPECT_EQ(window->statusText(),
              QStringLiteral("写入未完成（O1：无应答）：已写入并回读一致 0，写入后不同 0，被拒绝 "
                             "0，无应答 1，未尝试 1（共 2 项）；无应答：O1；未尝试：T3"));
}

// In the panel, S is written only once the controller's decimal point has been read.
TEST(ProgramWindow, InThePanelASetValueWaitsForTheDecimalPointToBeRead) {
    PanelRig rig;
    rig.openPort();
    rig.setCommunication(true);
    tc::ProgramWindow *window = OpenWithF9(rig.form());
    ASSERT_NE(window, nullptr);
    window->table()->item(0, 0)->setText("65");
    EXPECT_FALSE(window->writeChanges());
    EXPECT_EQ(window->statusText(), tc::DecimalPointUnknownText());
    ASSERT_TRUE(rig.pollFullCycle());
    window->refresh();
    ASSERT_TRUE(rig.waitForTurn());
    ASSERT_TRUE(window->writeChanges());
    ASSERT_TRUE(PanelRig::waitFor(
        [&] { return window->statusText() == "写入完成：1 项已写入并回读一致"; }, 8000))
        << window->statusText().toStdString();
    EXPECT_EQ(rig.sim().registerValue(14), 650); // the demo's decimal point is 1
}

// A file the controller would not take is refused with its reason and changes nothing.
TEST(ProgramWindow, ARefusedFileSaysWhyAndLeavesTheTable) {
    QTemporaryDir dir;
    tc::ProgramWindowLinks links;
    tc::ControllerView view;
    view.decimalPoint = 1;
    view.table.set(3, tc::ProgramField::T, 100);
    links.controller = [&] { return view; };
    links.folder = dir.path();
    tc::ProgramWindow window(links, QFont());
    window.table()->item(0, 0)->setText("60"); // an edit of the operator's
    const tc::ProgramTable shown = window.edits().shown();

    tc::ProgramTable file = view.table;
    file.set(3, tc::ProgramField::T, 20000); // 200.00 min
    file.set(1, tc::ProgramField::O, 500);
    const QString path = dir.filePath("long.json");
    ASSERT_TRUE(tc::SaveProgramFile(path, {file, 1, 1, QStringLiteral("1.0.0")}));
    EXPECT_FALSE(window.openFile(path));
    EXPECT_EQ(window.statusText(),
              QStringLiteral("打开失败: 第 3 段 T 的值 20000 (200.00) 超出范围 0.00 .. 99.99"));
    EXPECT_EQ(window.edits().shown(), shown);
    EXPECT_EQ(window.table()->item(2, 1)->text(), QStringLiteral("1.00"));
    EXPECT_EQ(window.table()->item(0, 2)->text(), QStringLiteral("0.0"));
    EXPECT_EQ(window.table()->item(0, 0)->text(), QStringLiteral("60.0"));

    // Saved at decimal point 0, S 70 is 70: opened here (decimal point 1) it is 700, 70.0.
    tc::ProgramTable whole = view.table;
    whole.set(2, tc::ProgramField::S, 70);
    ASSERT_TRUE(tc::SaveProgramFile(path, {whole, 1, 0, QStringLiteral("1.0.0")}));
    EXPECT_TRUE(window.openFile(path));
    EXPECT_EQ(window.edits().shown().at(2, tc::ProgramField::S), 700);
    EXPECT_EQ(window.table()->item(1, 0)->text(), QStringLiteral("70.0"));
    EXPECT_TRUE(window.statusText().endsWith(
        QStringLiteral("(S 已从文件的小数点 0 换算为控制器的小数点 1)")))
        << window.statusText().toStdString();
}

// Before the controller's decimal point is read, S has no meaning to write or convert to.
TEST(ProgramWindow, WithTheDecimalPointInDoubtNoSetValueIsWrittenAndNoFileOpened) {
    QTemporaryDir dir;
    tc::ProgramWindowLinks links;
    tc::ControllerView view;
    view.decimalPointKnown = false;
    view.table.set(1, tc::ProgramField::S, 50);
    links.controller = [&] { return view; };
    links.folder = dir.path();
    tc::EventLog log;
    log.setFolder(dir.path());
    std::vector<QString> logged;
    QObject::connect(&log, &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { logged.push_back(e.text); });
    links.log = &log;
    tc::ProgramWindow window(links, QFont());
    ASSERT_TRUE(window.saveTo(dir.filePath("p.json")));
    window.table()->item(0, 1)->setText("2"); // T1: the decimal point does not matter
    EXPECT_FALSE(window.writeChanges());
    EXPECT_EQ(window.statusText(), QStringLiteral("通讯未开启, 未写入"));
    window.table()->item(0, 0)->setText("60");
    EXPECT_FALSE(window.writeChanges());
    EXPECT_EQ(window.statusText(), tc::DecimalPointUnknownText());
    const std::vector<QString> expected = {
        QStringLiteral("程序窗口：写入 T1（站 1）：原值 0.00，未发出：通讯未开"),
        QStringLiteral("程序窗口：写入 S1（站 1）：原值 50，未发出：小数点未知"),
        QStringLiteral("程序窗口：写入 T1（站 1）：原值 0.00，未发出：小数点未知"),
    };
    EXPECT_EQ(logged, expected);
    EXPECT_FALSE(window.openFile(dir.filePath("p.json")));
    EXPECT_EQ(window.statusText(), QStringLiteral("打开失败: 控制器的小数点尚未读出"));
    EXPECT_EQ(window.edits().changes().size(), 2u);
}

TEST(ProgramWindow, ChangedAndInvalidCellsAreMarkedAndFilesOpenAsChanges) {
    QTemporaryDir dir;
    tc::ProgramWindowLinks links;
    tc::ControllerView view;
    view.decimalPoint = 1;
    view.table.set(1, tc::ProgramField::S, 500);
    links.controller = [&] { return view; };
    links.folder = dir.path();
    tc::ProgramWindow window(links, QFont());
    QTableWidget *table = window.table();
    const QBrush plain = table->item(0, 0)->background();
    table->item(0, 0)->setText("60");
    table->item(1, 1)->setText("zz");
    EXPECT_NE(table->item(0, 0)->background(), plain);
    EXPECT_NE(table->item(1, 1)->background(), table->item(0, 0)->background());
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("zz")); // kept for correcting
    EXPECT_FALSE(table->item(1, 1)->toolTip().isEmpty());
    table->item(0, 1)->setText("0:45");
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("45.00"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("0:45:00"));
    EXPECT_FALSE(window.writeChanges()); // no line, and an invalid cell
    EXPECT_EQ(window.statusText(), QStringLiteral("有无效的值 (红色), 未写入任何值"));

    // Saved with the edits, reverted, opened again: the same table, as changes to write.
    table->item(1, 1)->setText("2");
    ASSERT_TRUE(window.saveTo(dir.filePath("a.json")));
    const tc::ProgramTable saved = window.edits().shown();
    window.revertChanges();
    EXPECT_TRUE(window.edits().changes().empty());
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("50.0"));
    ASSERT_TRUE(window.openFile(dir.filePath("a.json")));
    EXPECT_EQ(window.edits().shown(), saved);
    EXPECT_EQ(window.edits().changes().size(), 3u);
    EXPECT_NE(table->item(0, 0)->background(), plain);
    EXPECT_EQ(window.findChild<QListWidget *>(QStringLiteral("ProgramFiles"))->count(), 1);
}

} // namespace
