#include "app/tform1.h"
#include "diag/diag_events.h"
#include "diag/line_diagnostics.h"
#include "diag/traffic_text.h"
#include "monitor/monitor_window.h"
#include "monitor/traffic_delegate.h"
#include "monitor/traffic_model.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace diagtest;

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

TEST(MonitorWindow, ListensOnlyWhileShownWhileTheCountersCountAllTheTime) {
    TForm1 form;
    auto *diagnostics = form.Services->lineDiagnostics();
    ASSERT_NE(diagnostics, nullptr);
    emit form.Core->frameSent(Read(0)); // counted before the monitor ever opened
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    tc::MonitorWindow *monitor = Monitor(form);
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->listening());
    EXPECT_EQ(monitor->model()->rowCount(), 0);

    emit form.Core->frameSent(Read(500'000));
    emit form.Core->chunkReceived(
        Chunk(540'000, ReadReply(), tc::ChunkVerdict::Decoded, tc::ReplyStatus::Ok, 500'000, 0));
    // The lines reach the table at the next refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->model()->rowCount() == 2; }, 2000));
    EXPECT_EQ(
        monitor->model()->data(monitor->model()->index(1, tc::TrafficModel::GapColumn)).toString(),
        QStringLiteral("40.0"));

    monitor->close();
    EXPECT_FALSE(monitor->listening());
    emit form.Core->frameSent(Read(1'000'000));
    EXPECT_EQ(monitor->model()->rowCount(), 2);
    EXPECT_EQ(diagnostics->counters().counts().requestsSent, 3u);

    // Shown again, it counts on from the counters and takes lines again.
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    emit form.Core->frameSent(Read(1'500'000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor->model()->rowCount() == 3; }, 2000));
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
    for (int i = 0; i <= tc::HintRule::kRun; ++i)
        emit form.Core->frameSent(Read(i * 500'000)); // five reads, not one byte back
    const QString expected = tc::LineHintText(tc::LineHint::NoByte);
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
    flipped[7] ^= 1;
    emit form.Core->chunkReceived(
        Chunk(30'000, flipped, tc::ChunkVerdict::Refused, tc::ReplyStatus::BadCrc, 0));

    monitor->findChild<QCheckBox *>(QStringLiteral("ErrorsOnlyBox"))->click();
    ASSERT_EQ(model->rowCount(), 1);
    auto *pause = monitor->findChild<QPushButton *>(QStringLiteral("PauseButton"));
    pause->click();
    EXPECT_EQ(pause->text(), QStringLiteral("继续"));
    emit form.Core->chunkReceived(
        Chunk(60'000, flipped, tc::ChunkVerdict::Refused, tc::ReplyStatus::BadCrc, 0));
    EXPECT_EQ(model->rowCount(), 1);
    pause->click();
    EXPECT_EQ(model->rowCount(), 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    ASSERT_TRUE(monitor->saveText(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_EQ(saved.count(QStringLiteral("拒收：CRC")), 2);
    EXPECT_TRUE(saved.contains(tc::HexBytes(Bytes(flipped))));

    monitor->findChild<QPushButton *>(QStringLiteral("ClearButton"))->click();
    EXPECT_EQ(model->rowCount(), 0);
}

// The lines that come between two refreshes reach the table as one insertion; the counters
// are plain-text labels of a fixed size, so that a new count repaints its label and lays out
// nothing.
TEST(MonitorWindow, LinesComeInOneRefreshAndTheCountersArePlainLabelsOfAFixedSize) {
    TForm1 form;
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    tc::MonitorWindow *monitor = Monitor(form);
    QSignalSpy inserted(monitor->model(), &QAbstractItemModel::rowsInserted);
    emit form.Core->frameSent(Read(0));
    emit form.Core->chunkReceived(
        Chunk(40'000, ReadReply(), tc::ChunkVerdict::Decoded, tc::ReplyStatus::Ok, 0, 0));
    EXPECT_EQ(monitor->pendingLines(), 2);
    EXPECT_EQ(monitor->model()->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->model()->rowCount() == 2; },
                                4 * tc::MonitorWindow::kRefreshMs));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(monitor->pendingLines(), 0);

    auto *counters = monitor->findChild<QWidget *>(QStringLiteral("Counters"));
    ASSERT_NE(counters, nullptr);
    for (const QLabel *label : counters->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    const auto *diagnostics = form.Services->lineDiagnostics();
    const auto &c = diagnostics->counters();
    const auto rows =
        tc::CounterRows(c.counts(), c.responseTimes().recent(), c.responseTimes().sinceOpen());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].caption.toStdString());
        const auto *value = counters->findChild<QLabel *>(QStringLiteral("CounterValue%1").arg(i));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), rows[i].value);
        EXPECT_EQ(value->minimumSize(), value->maximumSize());
    }
    EXPECT_EQ(rows[0].value, QStringLiteral("1")); // the request sent
    EXPECT_EQ(monitor->findChild<QLabel *>(QStringLiteral("SummaryLabel"))->textFormat(),
              Qt::PlainText);
}

// A cell too narrow for its text ends in "…" (hex bytes in the fixed-pitch font counted, any
// other text measured); the tooltip holds all of it.
TEST(MonitorWindow, ACutCellEndsInAnEllipsis) {
    TForm1 form;
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    auto *view = Monitor(form)->findChild<QTableView *>(QStringLiteral("TrafficView"));
    const QFont font = view->font();
    const QFontMetrics metrics(font);
    const QString hex = tc::HexBytes(QByteArray(45, '\x11'));
    const int narrow = metrics.horizontalAdvance(hex) / 3;
    const QString cut = tc::TrafficDelegate::fitted(hex, font, metrics, narrow);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(hex.startsWith(cut.chopped(1)));
    EXPECT_LE(metrics.horizontalAdvance(cut), narrow);
    EXPECT_GT(metrics.horizontalAdvance(cut), narrow - 3 * metrics.horizontalAdvance(u'0'));
    EXPECT_EQ(tc::TrafficDelegate::fitted(hex, font, metrics, 10'000), hex);
    const QString text = QStringLiteral("应答 块 1，45 字节，CRC 正确，已存储");
    const QString cutText = tc::TrafficDelegate::fitted(text, font, metrics, 60);
    EXPECT_TRUE(cutText.endsWith(QChar(0x2026))) << cutText.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cutText), 60);
}

// The table's viewport as the window shows it, and drawn afresh.
QImage Shown(QWidget *viewport) {
    QWidget *window = viewport->window();
    const QPixmap all = window->screen()->grabWindow(window->winId());
    const qreal ratio = all.devicePixelRatio();
    const QRect rect(viewport->mapTo(window, QPoint(0, 0)) * ratio, viewport->size() * ratio);
    return all.copy(rect).toImage().convertToFormat(QImage::Format_RGB32);
}
QImage Fresh(QWidget *viewport) {
    return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The region of the viewport painted while it lives.
class PaintedRegion : public QObject {
  public:
    explicit PaintedRegion(QWidget *widget) { widget->installEventFilter(this); }
    QRegion region;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

class MonitorDrawing : public ::testing::Test {
  protected:
    MonitorDrawing() {
        form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
        monitor = Monitor(form);
        monitor->resize(900, 500);
        view = monitor->findChild<QTableView *>(QStringLiteral("TrafficView"));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(monitor));
    }
    // polls request-reply pairs through the core, then a refresh and the paint it asks for.
    void poll(int polls) {
        for (int i = 0; i < polls; ++i, us += 500'000) {
            emit form.Core->frameSent(Read(us, i % 3));
            emit form.Core->chunkReceived(Chunk(us + 40'000, ReadReply(), tc::ChunkVerdict::Decoded,
                                                tc::ReplyStatus::Ok, us, i % 3));
        }
        monitor->refresh();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    int rowHeight() const { return view->verticalHeader()->defaultSectionSize(); }
    uint64_t firstShown() const {
        return view->indexAt(QPoint(1, 1)).data(tc::TrafficModel::kSequenceRole).toULongLong();
    }

    TForm1 form;
    tc::MonitorWindow *monitor = nullptr;
    QTableView *view = nullptr;
    int64_t us = 0;
};

// Lines at the end while the table shows the end: the rows drawn move up by a copy of their
// pixels and only the new rows are drawn; what the window shows is the table drawn afresh.
TEST_F(MonitorDrawing, NewLinesAtTheEndDrawOnlyTheNewRows) {
    poll(5); // fewer rows than the table holds: the new ones come below the others
    {
        PaintedRegion painted(view->viewport());
        poll(1);
        EXPECT_LE(painted.region.boundingRect().height(), 3 * rowHeight());
        EXPECT_EQ(Shown(view->viewport()), Fresh(view->viewport()));
    }
    poll(50);
    const QScrollBar *bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    PaintedRegion painted(view->viewport());
    poll(1);
    EXPECT_EQ(bar->value(), bar->maximum()); // still at the end
    EXPECT_LE(painted.region.boundingRect().height(), 4 * rowHeight());
    EXPECT_EQ(Shown(view->viewport()), Fresh(view->viewport()));
}

// The ring full: each new line drops the oldest. Following the end, the rows move up as
// above; scrolled up to read, the same lines stay in view.
TEST_F(MonitorDrawing, AFullRingDropsLinesOffTheTopWithoutRedrawingTheTable) {
    poll(tc::TrafficModel::kCapacity / 2);
    ASSERT_EQ(monitor->model()->rowCount(), tc::TrafficModel::kCapacity);
    {
        PaintedRegion painted(view->viewport());
        poll(1);
        EXPECT_EQ(monitor->model()->rowCount(), tc::TrafficModel::kCapacity);
        EXPECT_LE(painted.region.boundingRect().height(), 4 * rowHeight());
        EXPECT_EQ(Shown(view->viewport()), Fresh(view->viewport()));
    }
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    const uint64_t reading = firstShown();
    poll(2);
    EXPECT_EQ(firstShown(), reading);
    EXPECT_EQ(Shown(view->viewport()), Fresh(view->viewport()));
}

} // namespace
