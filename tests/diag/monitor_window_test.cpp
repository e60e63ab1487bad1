/*
 * Drives the traffic monitor through the real form: the tests click its buttons and emit the
 * core's signals by hand, with no port open. Each event goes to the line counters, which run from
 * the form's creation, and to the monitor's model, which takes lines only while the window is
 * shown. The tests therefore compare two tallies that drift apart on purpose. Row counts and hints
 * are checked straight after an emit, while the summary label and the F7 shortcut need the event
 * loop to run.
 */
#include "app/tform1.h"
#include "diag/line_diagnostics.h"
#include "diag/monitor_window.h"
#include "diag/traffic_model.h"
#include "diag/traffic_text.h"
#include "diag_events.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace diagtest;

// Null until the button has been pressed for the first time. The search covers direct children
// only, so the monitor must have the form itself as its parent.
tc::MonitorWindow *Monitor(TForm1 &form) {
    return form.findChild<tc::MonitorWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

TEST(MonitorWindow, TheButtonSitsInTheFreeAreaAndOpensTheMonitorAtF7) {
    TForm1 form;
    auto *button = form.Panel2->findChild<QPushButton *>(QStringLiteral("MonitorButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("通讯监视"));
    EXPECT_EQ(button->geometry(), QRect(880, 448, 97, 25));
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::Key_F7));
    // No window, no model, until the operator asks for it.
    EXPECT_EQ(Monitor(form), nullptr);

    form.show();
    // A window shortcut fires only in the active window, so the key must wait for activation.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(form.windowHandle(), Qt::Key_F7); // through the window, as a shortcut
    // A shortcut presses the button as a click seen on screen: the click comes a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Monitor(form) != nullptr; }, 2000));
    tc::MonitorWindow *monitor = Monitor(form);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->isWindow());
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("通讯监视"));
    button->click();
    EXPECT_EQ(form.findChildren<tc::MonitorWindow *>().size(), 1); // the same window again
}

// Four requests are sent in all, at 0, 500, 1000 and 1500 ms. The counters see four, the model
// only the second and the fourth, which with the one reply makes three rows.
TEST(MonitorWindow, ListensOnlyWhileShownWhileTheCountersCountAllTheTime) {
    TForm1 form;
    auto *diagnostics = form.findChild<tc::LineDiagnostics *>(QStringLiteral("LineDiagnostics"));
    ASSERT_NE(diagnostics, nullptr);
    emit form.Core->frameSent(Read(0)); // counted before the monitor ever opened
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    tc::MonitorWindow *monitor = Monitor(form);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->listening());
    // The request sent before opening is not filled in afterwards as a line.
    EXPECT_EQ(monitor->model()->rowCount(), 0);

    emit form.Core->frameSent(Read(500'000));
    emit form.Core->chunkReceived(
        Chunk(540'000, ReadReply(), tc::ChunkVerdict::Decoded, tc::ReplyStatus::Ok, 500'000, 0));
    ASSERT_EQ(monitor->model()->rowCount(), 2);
    // The reply's first byte at 540'000 µs less the request at 500'000 µs gives 40.0 ms.
    EXPECT_EQ(
        monitor->model()->data(monitor->model()->index(1, tc::TrafficModel::GapColumn)).toString(),
        QStringLiteral("40.0"));

    // Closing must hide the window and not destroy it: the same pointer and its rows are used
    // below.
    monitor->close();
    EXPECT_FALSE(monitor->listening());
    emit form.Core->frameSent(Read(1'000'000));
    EXPECT_EQ(monitor->model()->rowCount(), 2);
    EXPECT_EQ(diagnostics->counters().counts().requestsSent, 3u);

    // Shown again, it counts on from the counters and takes lines again.
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    emit form.Core->frameSent(Read(1'500'000));
    EXPECT_EQ(monitor->model()->rowCount(), 3);
    auto *summary = monitor->findChild<QLabel *>(QStringLiteral("SummaryLabel"));
    // The counters are redrawn a moment after the events that moved them.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return summary->text().startsWith(QStringLiteral("请求 4  存储 1")); }, 2000))
        << summary->text().toStdString();

    // The reset button starts the counters afresh.
    monitor->findChild<QPushButton *>(QStringLiteral("ResetButton"))->click();
    EXPECT_EQ(diagnostics->counters().counts().requestsSent, 0u);
}

TEST(MonitorWindow, ShowsTheHintInTheWindowAndItsStatusBar) {
    TForm1 form;
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    tc::MonitorWindow *monitor = Monitor(form);
    auto *hint = monitor->findChild<QLabel *>(QStringLiteral("HintLabel"));
    // The loop sends one request more than kRun, since a silent read is judged only when the next
    // request goes out.
    for (int i = 0; i <= tc::HintRule::kRun; ++i)
        emit form.Core->frameSent(Read(i * 500'000)); // five reads, not one byte back
    const QString expected = tc::LineHintText(tc::LineHint::NoByte);
    // Checked without waiting, so the hint has to be set while the signal is being handled.
    EXPECT_EQ(hint->text(), expected);
    EXPECT_EQ(monitor->findChild<QStatusBar *>()->currentMessage(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("A/B")));
}

TEST(MonitorWindow, ButtonsPauseFilterAndSaveTheLines) {
    TForm1 form;
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    tc::MonitorWindow *monitor = Monitor(form);
    tc::TrafficModel *model = monitor->model();
    emit form.Core->frameSent(Read(0));
    auto flipped = ReadReply();
    // Changes one data byte from 4 to 5 after the CRC was computed, so the frame no longer checks.
    flipped[7] ^= 1;
    emit form.Core->chunkReceived(
        Chunk(30'000, flipped, tc::ChunkVerdict::Refused, tc::ReplyStatus::BadCrc, 0));

    monitor->findChild<QCheckBox *>(QStringLiteral("ErrorsOnlyBox"))->click();
    // The filter also applies to lines already taken: the request goes and the refused chunk
    // stays.
    ASSERT_EQ(model->rowCount(), 1);
    auto *pause = monitor->findChild<QPushButton *>(QStringLiteral("PauseButton"));
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("继续"));
    emit form.Core->chunkReceived(
        Chunk(60'000, flipped, tc::ChunkVerdict::Refused, tc::ReplyStatus::BadCrc, 0));
    // A chunk that arrives during the pause is held back from the view, and resuming brings it in
    // as the second row.
    EXPECT_EQ(model->rowCount(), 1);
    pause->click();
    EXPECT_EQ(model->rowCount(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    ASSERT_TRUE(monitor->saveText(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    // Both refused chunks are in the file, including the one received during the pause.
    EXPECT_EQ(saved.count(QStringLiteral("拒收：CRC")), 2);
    EXPECT_TRUE(saved.contains(tc::HexBytes(Bytes(flipped))));

    monitor->findChild<QPushButton *>(QStringLiteral("ClearButton"))->click();
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
