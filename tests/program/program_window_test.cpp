#include "program/program_window.h"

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
