// The wizard in the panel: opened from the tools menu, against the simulator over a
// pseudo-terminal.
#include "find/find_window.h"
#include "find/scan_engine.h"
#include "find/scope_box.h"
#include "serial/serial_adapter.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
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
            w->engine()->setTimeoutScale(0.5);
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
    // Stations 4-6 at two baud rates, before it starts: 6 probes, each at most its timeout
    // and the line master's 155 ms (0.42 s at 9600, 0.34 s at 19200 baud): 3 s.
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("FindExpected"))->text(),
              QStringLiteral("共 6 次探测，无应答时最长约 3 秒"));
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

    ASSERT_TRUE(w->useSelected());
    EXPECT_FALSE(w->isVisible());
    TForm1 &form = rig.form();
    EXPECT_EQ(form.ComboBox4->currentText(), rig.portPath());
    EXPECT_EQ(form.ComboBox5->currentText(), QStringLiteral("19200"));
    EXPECT_EQ(form.ComboBox6->currentText(), QStringLiteral("8_N_2"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("5"));
    // The baud rate box's own handler ran: the open port went to 19200 at once.
    EXPECT_EQ(rig.adapter().baudRate(), 19200u);
    rig.setCommunication(true);
    EXPECT_TRUE(rig.pollFullCycle()) << "the panel polls the controller it was given";
}

} // namespace
