// The parameter window's 比较两个文件…: two backup files side by side, with no controller.
#include "app/params_view.h"
#include "params/params_window.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A backup of the built-in layout at the decimal point, every word its read register.
tc::ParameterSet Backup(int decimalPoint, int station) {
    // The set is built without a time, port or line settings.
    const tc::RegisterLayout layout;
    tc::ParameterSet set;
    set.panelVersion = tc::PanelVersion();
    set.station = station;
    set.decimalPoint = decimalPoint;
    set.profile = layout.profileName();
    for (const tc::LayoutItem &l : layout.items()) {
        // The values are given by position: menu, name, readable, read register, write register,
        // raw and text. A field added in between would shift those after it. Unreadable items keep
        // the 0 and the empty text given here.
        tc::ParameterEntry e{{}, l.name(), l.readable(), l.readRegister, l.writeRegister, 0, {}};
        if (e.readable) {
            // DP holds the decimal point itself so that the entry and the set's field agree.
            e.raw = e.name == "DP" ? uint16_t(decimalPoint) : uint16_t(l.readRegister);
            e.text = tc::ValueText(l, e.raw, decimalPoint);
        }
        set.entries.push_back(e);
    }
    return set;
}

} // namespace

TEST(ParamsFilesWindow, ComparesTwoFilesWithoutTheLineAndSaysWhatElseDiffers) {
    PanelRig rig; // the port stays closed: nothing needs the controller
    rig.form().findChild<QAction *>(QStringLiteral("ParamsAction"))->trigger();
    // The window is looked up after the action is triggered, as a child of the form.
    auto *window = rig.form().findChild<tc::ParamsWindow *>();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->findChild<QPushButton *>(QStringLiteral("CompareFilesButton")), nullptr);
    auto *table = window->findChild<QTableWidget *>(QStringLiteral("CompareTable"));
    auto status = [&] {
        return window->findChild<QLabel *>(QStringLiteral("ParamsStatus"))->text();
    };

    QTemporaryDir dir;
    const QString first = dir.filePath("first.json"), second = dir.filePath("second.json");
    // The second file differs in its station and in one word. The text of AL2 is left as it was,
    // so the difference in the table has to come from raw.
    tc::ParameterSet other = Backup(1, 5);
    for (tc::ParameterEntry &e : other.entries)
        if (e.name == "AL2")
            e.raw = 99;
    ASSERT_TRUE(tc::SaveParameterSet(Backup(1, 1), first, nullptr));
    ASSERT_TRUE(tc::SaveParameterSet(other, second, nullptr));
    // This file is well formed and has a known format but no items, so the refusal below can only
    // be for the empty list.
    QFile empty(dir.filePath("empty.json"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.write(R"({"format": 2, "station": 1, "decimal_point": 0, "items": []})");
    // Closing flushes the buffered bytes; the window would otherwise open a file that may still be
    // empty on disk.
    empty.close();

    ASSERT_TRUE(window->compareFiles(first, second));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "文件 1");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "文件 2");
    // Column 0 holds the name, 1 and 2 the two files' values and 3 the state. The one differing
    // item comes ahead of those that match.
    EXPECT_EQ(table->item(0, 0)->text(), "AL2");
    EXPECT_EQ(table->item(0, 3)->text(), "不同");
    EXPECT_EQ(table->item(1, 3)->text(), "相同");
    EXPECT_EQ(status(), "两个文件比较完成：1 项不同；站号不同：1 与 5");
    EXPECT_TRUE(window->findChild<QPlainTextEdit *>(QStringLiteral("ParamsNotes"))
                    ->toPlainText()
                    .contains("站号不同：1 与 5"));

    // A file that does not load is named with its reason, and the table stays.
    const int rows = table->rowCount();
    // The good file is given first, so the window must still refuse the pair when only the second
    // cannot be loaded.
    EXPECT_FALSE(window->compareFiles(first, empty.fileName()));
    EXPECT_EQ(status(), "不能打开文件 empty.json：参数文件没有项目（items）");
    EXPECT_EQ(table->rowCount(), rows);
    EXPECT_EQ(table->item(0, 0)->text(), "AL2");
}

// 比较 of a file taken under another register profile goes on, and says so under the table.
TEST(ParamsFilesWindow, AFileOfAnotherProfileIsSaidWhenCompared) {
    PanelRig rig;
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    rig.form().findChild<QAction *>(QStringLiteral("ParamsAction"))->trigger();
    auto *window = rig.form().findChild<tc::ParamsWindow *>();
    ASSERT_NE(window, nullptr);

    QTemporaryDir dir;
    tc::ParameterSet file = Backup(0, 1);
    file.profile = QStringLiteral("另一台");
    // The built-in layout writes ALD1 to 37. This gives the second of the two expected notes; the
    // first comes from the profile's name.
    for (tc::ParameterEntry &e : file.entries)
        if (e.name == "ALD1")
            e.writeRegister = 38;
    ASSERT_TRUE(tc::SaveParameterSet(file, dir.filePath("other.json"), nullptr));
    window->setFile(dir.filePath("other.json"));
    window->compare();
    // The panel is ticked by hand, for 40 rounds at most. A compare that hangs leaves the loop
    // with running still true, and the check below reports it.
    for (int i = 0; i < 40 && window->running(); ++i)
        rig.tick(200);
    EXPECT_FALSE(window->running());
    EXPECT_FALSE(window->rows().empty());
    const QString notes =
        window->findChild<QPlainTextEdit *>(QStringLiteral("ParamsNotes"))->toPlainText();
    // The whole text is compared, so the order is fixed too: the profile's name first, then the
    // item.
    EXPECT_EQ(notes, "注意：文件取自寄存器配置“另一台”，当前为“内置”\n"
                     "注意：ALD1：文件中读 38、写 38，当前配置读 38、写 37");
}
