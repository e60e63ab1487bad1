// The wizard in the panel with a network address in the port box: the simulator behind
// Debian's ser2net on a loopback port.
#include "app/find_view.h"
#include "find/find_window.h"
#include "find/scan_engine.h"
#include "find/scope_box.h"
#include "net/port_link.h"
#include "net/ser2net_fixture.h"
#include "support/panel_rig.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class FindThroughSer2Net : public ::testing::Test {
  protected:
    FindThroughSer2Net() : rig(Options()) {
        if (!server.start(rig.portPath(), Ser2Net::Mode::Raw))
            ADD_FAILURE() << "ser2net: " << server.output().toStdString();
    }
    static sim::ServerOptions Options() {
        sim::ServerOptions o = PanelRig::Quiet();
        o.station = 5;
        return o;
    }

    tc::FindWindow *openWizard() {
        auto *action = rig.form().findChild<QAction *>(QStringLiteral("FindAction"));
        if (!action)
            return nullptr;
        action->trigger();
        auto *w = rig.form().findChild<tc::FindWindow *>(QStringLiteral("FindWindow"));
        if (w)
            w->scopeBox()->setStations(4, 6);
        return w;
    }
    static QString text(tc::FindWindow *w, const char *label) {
        return w->findChild<QLabel *>(QString::fromLatin1(label))->text();
    }
    static QListWidget *ports(tc::FindWindow *w) {
        return w->findChild<QListWidget *>(QStringLiteral("FindPorts"));
    }
    static QListWidgetItem *portItem(tc::FindWindow *w, const QString &port) {
        const QList<QListWidgetItem *> items = ports(w)->findItems(port, Qt::MatchExactly);
        return items.isEmpty() ? nullptr : items.front();
    }

    Ser2Net server;
    PanelRig rig;
};

TEST_F(FindThroughSer2Net, ScansThePanelsAddressForStationsAndUsePutsTheAddressIntoThePortBox) {
    rig.setPortText(server.address());
    rig.openPort(); // open, "通讯" unticked: the wizard borrows the connection
    ASSERT_TRUE(rig.link().onNetwork());
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    QListWidgetItem *item = portItem(w, server.address());
    ASSERT_TRUE(item);
    EXPECT_EQ(ports(w)->row(item), 0);
    EXPECT_EQ(item->checkState(), Qt::Checked);
    // The address alone (the machine's own serial devices are offered too).
    w->scopeBox()->setOnlyPort(server.address());
    // Every baud rate and format of the lists is ticked, but the device server keeps its line:
    // stations 4 to 6 at the panel's 9600 8_N_2, and the scope says so and greys the sweep.
    auto *baudBox = w->findChild<QCheckBox *>(QStringLiteral("FindBaud19200"));
    ASSERT_TRUE(baudBox);
    EXPECT_FALSE(baudBox->isEnabled());
    EXPECT_TRUE(baudBox->isChecked());
    EXPECT_TRUE(text(w, "FindExpected").startsWith(QStringLiteral("共 3 次探测")))
        << text(w, "FindExpected").toStdString();
    const QString note = text(w, "FindNetNote");
    EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("FindNetNote"))->isVisibleTo(w));
    EXPECT_EQ(note,
              server.address() +
                  QStringLiteral(
                      "：只查找站号，按面板的 9600 8_N_2（串口服务器的线路设置不由面板设定）"));

    ASSERT_TRUE(w->startScan());
    ASSERT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 10000));
    ASSERT_EQ(w->engine()->tally().controllers, 1) << text(w, "FindSummary").toStdString();
    EXPECT_EQ(w->engine()->results().back().setting.port, server.address());
    EXPECT_TRUE(rig.link().isOpen()) << "the panel's connection is made again";

    ASSERT_TRUE(w->useSelected());
    ASSERT_TRUE(rig.waitForTurn());
    TForm1 &form = rig.form();
    EXPECT_EQ(form.ComboBox4->currentText(), server.address());
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("5"));
    EXPECT_TRUE(rig.link().onNetwork());
    EXPECT_EQ(form.Comm1->commName(), server.address());
    EXPECT_TRUE(form.CheckBox2->isChecked());
    EXPECT_TRUE(rig.pollFullCycle()) << "the panel polls station 5 through the device server";
}

TEST_F(FindThroughSer2Net, RecentAddressesAreOfferedAndARefusedOneIsSaidOnScreen) {
    // The address was opened once; the panel has since gone back to the local port.
    rig.setPortText(server.address());
    rig.openPort();
    rig.form().BitBtn7->click();
    ASSERT_FALSE(rig.form().Comm1->isOpen());
    rig.setPortText(rig.portPath());
    rig.form().ComboBox4->setEditText(rig.portPath());
    tc::FindWindow *w = openWizard();
    ASSERT_TRUE(w);
    EXPECT_EQ(ports(w)->item(0)->text(), rig.portPath());
    QListWidgetItem *recent = portItem(w, server.address());
    ASSERT_TRUE(recent) << "the recent address is offered";
    EXPECT_EQ(recent->checkState(), Qt::Unchecked) << "and left to the operator to tick";
    EXPECT_FALSE(w->findChild<QLabel *>(QStringLiteral("FindNetNote"))->isVisibleTo(w));
    recent->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->findChild<QCheckBox *>(QStringLiteral("FindBaud19200"))->isEnabled())
        << "the serial port ticked beside the address is swept";
    EXPECT_TRUE(text(w, "FindNetNote").startsWith(server.address()));
    w->refreshScope();
    ASSERT_TRUE(portItem(w, server.address()));
    EXPECT_EQ(portItem(w, server.address())->checkState(), Qt::Checked) << "the tick stays";

    // An address typed in that nobody listens on: the scan ends with the reason under the list.
    const QString refused = QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort());
    w->scopeBox()->setOnlyPort(refused);
    ASSERT_TRUE(w->startScan());
    ASSERT_TRUE(PanelRig::waitFor([w] { return !w->engine()->running(); }, 5000));
    EXPECT_TRUE(w->engine()->results().empty());
    const QString summary = text(w, "FindSummary");
    EXPECT_TRUE(summary.contains(QStringLiteral("无法连接 ") + refused)) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("拒绝连接"))) << summary.toStdString();
}

} // namespace
