// The record and the event log of the running window: rows against the simulated controller
// equal what the window showed, a write's lines, and the "记录" button with its window.
#include "record/day_file.h"
#include "record/event_log.h"
#include "record/local_time_text.h"
#include "record/record_reader.h"
#include "record/record_window.h"
#include "record/recorder.h"
#include "record/station_recorders.h"
#include "sim/registers.h"
#include "support/panel_rig.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RecordAgainstController : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::RtuServer &c = rig.sim();
        c.setRegister(sim::reg::kDecimalPoint, 1);
        c.setRegister(sim::reg::kPV, 253);
        c.setRegister(sim::reg::kSV, 300);
        c.setRegister(sim::reg::kOutput, 455);
        c.setRegister(sim::reg::kAT, 1); // autotune on: the AT lamp lit
        c.setRegister(sim::reg::kRunGroup, 2);
        c.setRegister(sim::reg::kRunSegment, 5);
        recorder = rig.form().Services->recorder();
        log = rig.form().Services->eventLog();
        ASSERT_TRUE(recorder && log);
        recorder->setFolder(dir.path());
        log->setFolder(dir.path());
        QObject::connect(log, &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { events << e.text; });
    }

    QTemporaryDir dir;
    PanelRig rig;
    tc::Recorder *recorder = nullptr;
    tc::EventLog *log = nullptr;
    QStringList events;
};

TEST_F(RecordAgainstController, RowsEqualWhatTheWindowShowedAndTheEventsNameTheLine) {
    EXPECT_EQ(recorder->state(), tc::RecorderState::Waiting);
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    ASSERT_TRUE(rig.pollFullCycle()); // the second block 0 comes after block 2's status
    ASSERT_EQ(recorder->state(), tc::RecorderState::Recording);

    // The first block 0 came before the decimal point had been read: only the second is a row.
    const std::vector<tc::RecordRow> rows = tc::ReadRecordFile(recorder->currentFile());
    ASSERT_EQ(static_cast<int64_t>(rows.size()), recorder->rowsWritten());
    ASSERT_EQ(rows.size(), 1u);
    const tc::RecordRow &row = rows.back();
    const TForm1 &f = rig.form();
    EXPECT_EQ(QString::number(row.pv, 'f', 1), f.Memo3->text());
    EXPECT_EQ(QString::number(row.sv, 'f', 1), f.Memo7->text());
    EXPECT_DOUBLE_EQ(row.out, 45.5);
    EXPECT_EQ(row.statusWord, sim::status::kLampAT);
    EXPECT_EQ(row.statusWord, rig.sim().registerValue(sim::reg::kStatusWord));
    EXPECT_EQ(row.lamps, (std::array<bool, 6>{true, false, false, false, false, false}));
    EXPECT_EQ(QString::number(row.runGroup), f.Memo62->text());
    EXPECT_EQ(QString::number(row.runSegment), f.Memo63->text());
    EXPECT_EQ(row.decimalPoint, 1);

    // The port with the register layout the panel works by, then the lamp lit by the first
    // block 2.
    ASSERT_EQ(events.size(), 3) << events.join(" | ").toStdString();
    EXPECT_EQ(events[0], QStringLiteral("端口 %1 已打开").arg(rig.portPath()));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("寄存器配置："))) << events[1].toStdString();
    EXPECT_EQ(events[2], QStringLiteral("AT 亮"));

    // A set value written from the window, confirmed by its echo.
    events.clear();
    rig.form().BitBtn5->click();
    rig.form().Memo1->selectAll();
    QTest::keyClick(rig.form().Memo1, Qt::Key_Backspace);
    QTest::keyClicks(rig.form().Memo1, QStringLiteral("31.5"));
    rig.form().BitBtn5->click();
    rig.tick();
    ASSERT_TRUE(PanelRig::waitFor([this] { return events.size() >= 2; }, 3000));
    EXPECT_EQ(events[0], QStringLiteral("写入 SV（寄存器 1，站 1）：原值 30.0，发送 315（31.5）"));
    EXPECT_TRUE(events[1].startsWith(QStringLiteral("写入 SV 已确认，用时 ")))
        << events[1].toStdString();

    // Read back from the day's file, with the same texts.
    // (A read-back line may follow if the tick read block 0.)
    const std::vector<tc::LoggedEvent> back = log->readDay(QDate::currentDate());
    ASSERT_GE(back.size(), 5u);
    EXPECT_EQ(back[3].text, events[0]);
    EXPECT_EQ(back[4].text, events[1]);
}

// The controller falls silent for a few response timeouts: the event log says once that
// communication was lost, with the reads missed, and once that it came back.
TEST_F(RecordAgainstController, ASimulatorOutageIsLoggedAsLostAndRestored) {
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    events.clear();

    sim::FaultSettings silent;
    silent.silent = true;
    rig.sim().setFaults(silent);
    for (int i = 0; i < 8; ++i) // four seconds: three or four reads given up
        rig.tick(500);
    rig.sim().clearFaults();
    ASSERT_TRUE(rig.pollFullCycle());

    QStringList lost, restored;
    for (const QString &e : events) {
        if (e.startsWith(QStringLiteral("通讯中断")))
            lost << e;
        if (e.startsWith(QStringLiteral("通讯恢复")))
            restored << e;
    }
    ASSERT_EQ(lost.size(), 1) << events.join(" | ").toStdString();
    EXPECT_EQ(lost[0], QStringLiteral("通讯中断：1 次读取无应答"));
    ASSERT_EQ(restored.size(), 1) << events.join(" | ").toStdString();
    EXPECT_TRUE(restored[0].contains(QStringLiteral("次读取无应答"))) << restored[0].toStdString();
}

TEST(RecordButton, StandsInTheFreeAreaAndOpensTheSettingsThatShowAStop) {
    QTemporaryDir dir;
    TForm1 form;
    auto *button = form.findChild<QPushButton *>("RecordButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("记录"));
    EXPECT_EQ(button->parentWidget(), form.Panel2);
    EXPECT_EQ(button->geometry(), QRect(880, 416, 97, 25));
    EXPECT_EQ(button->shortcut(), QKeySequence(Qt::Key_F6));
    for (QWidget *other : form.Panel2->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (other != button && other->objectName() != "TrendButton" &&
            other->objectName() != "MonitorButton") {
            EXPECT_FALSE(other->geometry().intersects(button->geometry()))
                << other->objectName().toStdString();
        }
    }

    auto *recorder = form.Services->recorder();
    ASSERT_TRUE(recorder);
    recorder->setFolder(dir.filePath("rec"));
    auto *stations = form.Services->stationRecorders();
    ASSERT_TRUE(stations);
    stations->setFolder(dir.filePath("rec"));
    button->click();
    auto *window = form.findChild<tc::RecordWindow *>();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("记录设置"));
    EXPECT_EQ(window->folderEdit()->text(), dir.filePath("rec"));
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("等待数据"));

    // A row the disk does not take: the button and the window say so.
    QFile blocker(dir.filePath("rec"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    tc::RecordRow row;
    row.wallMs = QDateTime::currentMSecsSinceEpoch();
    EXPECT_FALSE(recorder->addRow(row));
    EXPECT_EQ(button->text(), QStringLiteral("记录(停止)"));
    EXPECT_EQ(button->toolTip(), recorder->stopReason());
    EXPECT_TRUE(window->stateLabel()->text().startsWith(QStringLiteral("已停止：")));
    EXPECT_EQ(window->rowsLabel()->text(), "0");

    // Another folder typed in the window: the next row goes there.
    window->folderEdit()->setText(dir.filePath("other"));
    emit window->folderEdit()->editingFinished();
    EXPECT_EQ(recorder->folder(), dir.filePath("other"));
    EXPECT_TRUE(recorder->addRow(row));
    EXPECT_EQ(button->text(), QStringLiteral("记录"));
    EXPECT_EQ(window->rowsLabel()->text(), "1");
    EXPECT_EQ(window->fileLabel()->text(), recorder->currentFile());
    EXPECT_EQ(tc::RecordSettings::Load().folder, dir.filePath("other"));
    // The overview stations' records follow the folder, and each one's state is shown.
    auto *stationsLabel = window->stationsLabel();
    EXPECT_EQ(stationsLabel->text(), QStringLiteral("无"));
    EXPECT_EQ(stations->folder(), dir.filePath("other"));
    EXPECT_TRUE(stations->addRow(3, row));
    EXPECT_EQ(stationsLabel->text(), QStringLiteral("站 3：记录中，1 行，") +
                                         tc::StationRecordFileName(tc::LocalDay(row.wallMs), 3));
    // A line a station; a long list scrolls instead of stretching the window.
    const int heightOfOne = window->sizeHint().height();
    for (uint8_t station = 4; station < 36; ++station)
        ASSERT_TRUE(stations->addRow(station, row));
    EXPECT_EQ(stationsLabel->text().count(QLatin1Char('\n')), 32);
    EXPECT_LT(window->sizeHint().height(),
              heightOfOne + 8 * window->fontMetrics().lineSpacing() + 8);

    window->enabledBox()->click();
    EXPECT_FALSE(recorder->isEnabled());
    EXPECT_FALSE(stations->isEnabled());
    EXPECT_EQ(stationsLabel->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("站 3：已关闭，1 行，") +
                  tc::StationRecordFileName(tc::LocalDay(row.wallMs), 3));
    EXPECT_EQ(window->stateLabel()->text(), QStringLiteral("已关闭"));
    EXPECT_FALSE(tc::RecordSettings::Load().enabled);
    window->enabledBox()->click();
    EXPECT_TRUE(tc::RecordSettings::Load().enabled);
    EXPECT_TRUE(stations->isEnabled());

    // 校验记录 checks the folder the event log follows, and the log keeps the verdict.
    auto *log = form.Services->eventLog();
    ASSERT_TRUE(log);
    QStringList logged;
    QObject::connect(log, &tc::EventLog::eventLogged, window,
                     [&logged](const tc::LoggedEvent &e) { logged << e.text; });
    log->append(tc::EventKind::Port, QDateTime::currentMSecsSinceEpoch(),
                QStringLiteral("端口 /tmp/p 已打开"));
    QSignalSpy checked(window, &tc::RecordWindow::checkFinished);
    window->checkButton()->click();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_EQ(checked.last().at(1).toString(), QStringLiteral("校验通过"))
        << window->checkLabel()->text().toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("校验记录：校验通过")))
        << logged.join('\n').toStdString();
}

} // namespace
