// 校验记录 in the record window: the check runs off the window's thread and its result is
// shown in Chinese, the first line that does not match named.
#include "audit_fixture.h"
#include "record/record_window.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using namespace audit_test;

// Clicks the check button of a window over two days of records, first with the files as written
// and then with one line altered. A click must show the running text and disable the button at
// once. The verdict comes later through checkFinished, so each run waits for that signal before it
// reads the label.
TEST(RecordCheckButton, ShowsTheVerdictAndTheFirstLineThatDoesNotMatch) {
    TwoDays days;
    tc::RecordWindow window(days.recorder);
    window.show();
    QPushButton *button = window.checkButton();
    EXPECT_EQ(button->text(), QStringLiteral("校验记录"));
    QSignalSpy finished(&window, &tc::RecordWindow::checkFinished);

    button->click();
    EXPECT_EQ(window.checkLabel()->text(), QStringLiteral("正在校验…"));
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.last().at(0).toBool());
    EXPECT_EQ(finished.last().at(1).toString(), QStringLiteral("校验通过"));
    EXPECT_TRUE(
        window.checkLabel()->text().startsWith(QStringLiteral("校验通过\n已校验：2 个事件文件")))
        << window.checkLabel()->text().toStdString();
    EXPECT_TRUE(button->isEnabled());

    // Index 3 is the file's fourth line, hence 第 4 行 below. The digits are swapped for as many
    // others, so only the content changes, not the line's length or position.
    QByteArrayList lines = ReadLines(days.path(kEventsA));
    lines[3].replace("302", "322");
    WriteLines(days.path(kEventsA), lines);
    button->click();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(finished.last().at(0).toBool());
    EXPECT_TRUE(window.checkLabel()->text().startsWith(
        QStringLiteral("校验失败：events-2026-12-14.log 第 4 行与链不符")))
        << window.checkLabel()->text().toStdString();
}

} // namespace
