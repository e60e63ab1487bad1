// The wizard in the panel: opened from the tools menu, against the simulator over a
// pseudo-terminal.
#include "app/find_view.h"
#include "core/panel_events.h"
#include "find/find_window.h"
#include "find/scan_engine.h"
#include "find/scope_box.h"
#include "serial/serial_adapter.h"
#include "support/panel_rig.h"
#include "support/qt_print.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class FindInPanel : public ::testing::Test {
  protected:
    FindInPanel() : rig(Options()) {
        // The simulator reads the baud rate and stop bits set on the pseudo-terminal.
        rig.sim().setMasterLine([this]() -> std::optional<sim::LineSide> {
            return sim::LineSide{rig.pty().slaveBaud(),
                                 sim::MasterFormat("8_N_2", rig.pty().slaveTwoStopBits(), false)};
        });
    }
    static sim::ServerOptions Options() {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = 5;
        o.baud = 19200;
        return o;
    }

    tc::FindWindow *openWizard() {
        auto *action = rig.form().findChild<QAction *>(QStringLiteral("FindAction"));
        EXPECT_NE(action, nullptr);
        if (!action)
            return nullptr;
        EXPECT_EQ(action->text(), QStringLiteral("查找"));
        EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F10));
        action->trigger();
        auto *w = rig.form().findChild<tc::FindWindow *>(QStringLiteral("FindWindow"));
        EXPECT_NE(w, nullptr);
        if (w) {
            w->scopeBox()->setOnlyPort(rig.portPath());
            w->scopeBox()->setBauds({9600, 19200});
            w->scopeBox()->setFormats({0});
            w->scopeBox()->setStations(4, 6);
        }
        return w;
    }

    QString summary(tc::FindWindow *w) const {
        return w->findChild<QLabel *>(QStringLiteral("FindSummary"))->text();
    }

    PanelRig rig;
};

TEST_F(FindInPanel, RefusesWhileThePanelCommunicatesAndSendsNothing) {
    rig.openPort();
    rig.setCommunication(true);
    rig.sim().clearWireLog();
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->startScan());
    EXPECT_FALSE(w->engine()->running());
    EXPECT_TRUE(summary(w).contains(QStringLiteral("通讯"))) << summary(w).toStdString();
    PanelRig::waitFor([] { return false; }, 300);
    EXPECT_TRUE(rig.sim().wireLog().empty());
    EXPECT_TRUE(rig.form().Comm1->isOpen());
}

TEST_F(FindInPanel, UsePutsTheFoundSettingsIntoThePanelWhichThenPollsTheController) {
    rig.openPort(); // open, "通讯" unticked: the wizard borrows the port and gives it back
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    // Stations 4-6 at two baud rates, before it starts: 6 probes, each silent one its wire
    // time, 50 ms and the silence (63.2 ms at 9600, 56.6 ms at 19200 baud): 0.36 s.
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("FindExpected"))->text(),
              QStringLiteral("共 6 次探测，无应答时约 1 秒"));
    ASSERT_TRUE(w->startScan());
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("FindLeft"))
                    ->text()
                    .startsWith(QStringLiteral("剩余最长约")));
    EXPECT_FALSE(rig.form().Comm1->isOpen());
    ASSERT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 20000));
    EXPECT_TRUE(rig.form().Comm1->isOpen()) << "the panel's port is open again";
    ASSERT_EQ(w->engine()->tally().controllers, 1) << summary(w).toStdString();
    EXPECT_TRUE(summary(w).startsWith(QStringLiteral("找到 1 台温控仪")));

    // Every frame the wizard sent was a read of block 0.
    for (const auto &frame : rig.framesReceived())
        EXPECT_EQ(frame[1], 0x03);

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("found.csv"));
    ASSERT_TRUE(w->saveCsv(csvPath));
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(rig.portPath() + ",19200,8_N_2,5,"));

    // Refused by the access check (a user without the wizard's role), 使用 moves the panel
    // nowhere, and the window says why; let through, it does.
    const QString refusal = QStringLiteral("需要工程师权限（当前用户 李四，操作员）");
    w->setAccessCheck([refusal](const QString &) { return refusal; });
    EXPECT_FALSE(w->useSelected());
    EXPECT_EQ(summary(w), QStringLiteral("未执行：") + refusal);
    EXPECT_NE(rig.form().ComboBox1->currentText(), QStringLiteral("5"));
    w->setAccessCheck([](const QString &) { return QString(); });
    ASSERT_TRUE(w->useSelected());
    EXPECT_FALSE(w->isVisible());
    TForm1 &form = rig.form();
    EXPECT_EQ(form.ComboBox4->currentText(), rig.portPath());
    EXPECT_EQ(form.ComboBox5->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(form.ComboBox6->currentText(), QStringLiteral("8_N_2"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("5"));
    // The baud rate box's own handler ran: the port, opened again, runs at 19200.
    EXPECT_EQ(rig.adapter().baudRate(), 19200u);
    rig.setCommunication(true);
    EXPECT_TRUE(rig.pollFullCycle()) << "the panel polls the controller it was given";
}

// Answers the next question box by pressing the button with caption.
void AnswerNextBox(const QString &caption, QString *text) {
    QTimer::singleShot(0, [caption, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == caption)
                b->click();
    });
}

TEST_F(FindInPanel, AnotherDeviceIsListedAndUseAsksBeforeTakingIt) {
    // Registers as a generic holding-register slave holds them: register n holds n.
    for (int r = 0; r < 60; ++r)
        ASSERT_TRUE(rig.sim().setRegister(r, static_cast<uint16_t>(r)));
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    w->scopeBox()->setBauds({19200});
    ASSERT_TRUE(w->startScan());
    ASSERT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 10000));
    EXPECT_EQ(w->engine()->tally().controllers, 0);
    EXPECT_EQ(w->engine()->tally().otherDevices, 1);
    EXPECT_TRUE(summary(w).startsWith(QStringLiteral("未找到，1 个其他 Modbus 设备应答")))
        << summary(w).toStdString();
    auto *use = w->findChild<QPushButton *>(QStringLiteral("FindUse"));
    EXPECT_TRUE(use->isEnabled());

    QString asked;
    AnswerNextBox(QStringLiteral("取消"), &asked);
    EXPECT_FALSE(w->useSelected());
    EXPECT_TRUE(asked.contains(QStringLiteral("不像是温控仪"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("寄存器 54"))) << asked.toStdString();
    EXPECT_FALSE(rig.form().Comm1->isOpen()) << "refused: the panel is left as it was";

    AnswerNextBox(QStringLiteral("使用"), &asked);
    EXPECT_TRUE(w->useSelected());
    ASSERT_TRUE(rig.waitForTurn());
    EXPECT_TRUE(rig.form().Comm1->isOpen());
    EXPECT_EQ(rig.form().ComboBox1->currentText(), QStringLiteral("5"));
}

TEST_F(FindInPanel, ACancelLeavesTheBarWhereItStoppedAndUntickedPortsStayUnticked) {
    sim::FaultSettings silent;
    silent.silent = true;
    rig.sim().setFaults(silent);
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    int sent = 0;
    QObject::connect(w->engine(), &tc::ScanEngine::probeSent, w, [w, &sent] {
        if (++sent == 2)
            w->cancelScan();
    });
    ASSERT_TRUE(w->startScan());
    ASSERT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 10000));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("FindProgress"));
    EXPECT_EQ(bar->maximum(), 6);
    EXPECT_EQ(bar->value(), 2) << "the bar stands at the two probes made";
    EXPECT_TRUE(summary(w).contains(QStringLiteral("已取消"))) << summary(w).toStdString();

    // The operator unticks a port; the next opening of the wizard keeps it unticked.
    w->refreshScope();
    auto *ports = w->findChild<QListWidget *>(QStringLiteral("FindPorts"));
    ASSERT_GE(ports->count(), 1);
    const QString first = ports->item(0)->text();
    ports->item(0)->setCheckState(Qt::Unchecked);
    w->close();
    openWizard();
    w->refreshScope();
    ASSERT_GE(ports->count(), 1);
    EXPECT_EQ(ports->item(0)->text(), first);
    EXPECT_EQ(ports->item(0)->checkState(), Qt::Unchecked);
}

// A second controller on a line of its own (station 7 at 9600 baud, the rig's is 5 at 19200):
// the wizard finds it there while the panel holds the first line.
class FindOnAnotherLine : public FindInPanel {
  protected:
    FindOnAnotherLine() : server(Second()) {
        std::string error;
        if (!pty.open(&error) || !pty.linkAt(path().toStdString(), &error))
            ADD_FAILURE() << "pseudo-terminal: " << error;
        server.setMasterLine([this]() -> std::optional<sim::LineSide> {
            return sim::LineSide{pty.slaveBaud(),
                                 sim::MasterFormat("8_N_2", pty.slaveTwoStopBits(), false)};
        });
        if (!server.start(pty.masterFd()))
            ADD_FAILURE() << "simulator did not start";
        QObject::connect(
            rig.form().Core, &tc::PanelCore::portChanged, &rig.form(),
            [this](const tc::PortEvent &e) {
                static const char *const kChange[] = {"opened", "closed", "failed", "vanished"};
                events << QString::fromLatin1(kChange[static_cast<int>(e.change)]) +
                              QLatin1Char(' ') + e.path;
            });
    }
    // The panel lets go of its port before this line goes.
    void TearDown() override { rig.dropWindow(); }
    ~FindOnAnotherLine() override {
        server.stop();
        pty.close();
    }
    static sim::ServerOptions Second() {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = 7;
        o.baud = 9600;
        return o;
    }
    QString path() const { return dir.path() + QStringLiteral("/ttyTC1"); }

    // Scans the second line alone and leaves the wizard with its one controller.
    tc::FindWindow *findSecond() {
        tc::FindWindow *w = openWizard();
        if (!w)
            return nullptr;
        w->scopeBox()->setOnlyPort(path());
        w->scopeBox()->setBauds({9600});
        w->scopeBox()->setStations(7, 7);
        EXPECT_TRUE(w->startScan());
        EXPECT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 10000));
        EXPECT_EQ(w->engine()->tally().controllers, 1) << summary(w).toStdString();
        events.clear();
        return w;
    }

    // Whether another program could take the device now.
    static bool FreeForOthers(const QString &device) {
        QSerialPort other;
        other.setPortName(device);
        const bool opened = other.open(QIODevice::ReadWrite);
        other.close();
        return opened;
    }

    QTemporaryDir dir;
    sim::PtyLink pty;
    sim::RtuServer server;
    QStringList events; // the panel's port events, "closed /path"
};

TEST_F(FindOnAnotherLine, UseWithThePortOpenMovesThePanelToTheFoundLine) {
    TForm1 &form = rig.form();
    ChooseInDropDown(form.ComboBox5, QStringLiteral("19200")); // the first controller's line
    ChooseInDropDown(form.ComboBox1, QStringLiteral("5"));
    rig.openPort();
    tc::FindWindow *w = findSecond();
    ASSERT_TRUE(w);
    ASSERT_TRUE(form.Comm1->isOpen()) << "the scan gave the first port back";
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle()) << "the panel polls the first controller";
    ASSERT_FALSE(FreeForOthers(rig.portPath())) << "the panel holds the first port";
    rig.sim().clearWireLog();
    server.clearWireLog();

    // Pressed while the line waits out a pause: the close, the boxes and the open wait their
    // turns, in that order.
    form.Core->line().pause(100);
    ASSERT_TRUE(w->useSelected());
    ASSERT_TRUE(rig.waitForTurn());
    EXPECT_EQ(form.ComboBox4->currentText(), path());
    EXPECT_EQ(form.ComboBox5->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("7"));
    EXPECT_TRUE(form.Comm1->isOpen());
    EXPECT_EQ(form.Comm1->commName(), path());
    EXPECT_EQ(form.BitBtn7->text(), QStringLiteral("关闭串口"));
    EXPECT_TRUE(form.CheckBox2->isChecked()) << "\"通讯\" keeps its state";
    // The old port closed under its own name, then the found one opened, as by the button.
    EXPECT_EQ(events, QStringList({QStringLiteral("closed ") + rig.portPath(),
                                   QStringLiteral("opened ") + path()}));
    EXPECT_TRUE(FreeForOthers(rig.portPath())) << "the first port is let go";

    EXPECT_TRUE(rig.pollFullCycle()) << "the panel polls station 7 at 9600 baud";
    EXPECT_FALSE(server.wireLog().empty());
    EXPECT_TRUE(rig.framesReceived().empty()) << "nothing more goes to the first line";
}

TEST_F(FindOnAnotherLine, UseWithThePortClosedOpensTheFoundPortAndPolls) {
    tc::FindWindow *w = findSecond();
    ASSERT_TRUE(w);
    TForm1 &form = rig.form();
    ASSERT_FALSE(form.CheckBox2->isChecked());
    ASSERT_TRUE(w->useSelected());
    ASSERT_TRUE(rig.waitForTurn());
    EXPECT_EQ(form.ComboBox4->currentText(), path());
    EXPECT_EQ(form.ComboBox5->currentText(), QStringLiteral("9600"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("7"));
    EXPECT_TRUE(form.Comm1->isOpen());
    EXPECT_EQ(form.Comm1->commName(), path());
    EXPECT_EQ(form.BitBtn7->text(), QStringLiteral("关闭串口"));
    EXPECT_TRUE(form.CheckBox2->isChecked()) << "\"通讯\" ticked as by the operator";
    EXPECT_EQ(events, QStringList({QStringLiteral("opened ") + path()}));
    EXPECT_TRUE(rig.pollFullCycle()) << "the panel polls station 7 at 9600 baud";
    EXPECT_FALSE(server.wireLog().empty());
}

} // namespace
