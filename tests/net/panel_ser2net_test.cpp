// The whole panel polling the simulator through ser2net: the same texts and lamps as over the
// local pseudo-terminal, and a device server that goes away said in the event log.
#include "ser2net_fixture.h"
#include "support/panel_rig.h"

#include "app/panel_services.h"
#include "app/port_combo_box.h"
#include "net/port_link.h"
#include "record/event_log.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// What the operator sees of every named control: its text, and whether it is shown (the lamps
// are pairs of pictures, one of them shown).
std::map<QString, QString> Snapshot(TForm1 &form) {
    std::map<QString, QString> seen;
    for (QWidget *w : form.findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name == QLatin1String("ComboBox4"))
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w))
            text = label->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            text = edit->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            text = button->text();
        else if (auto *box = qobject_cast<QComboBox *>(w))
            text = box->currentText();
        seen[name] = text + (w->isHidden() ? QStringLiteral(" [hidden]") : QString());
    }
    return seen;
}

TEST(PanelThroughSer2Net, ShowsWhatItShowsOverALocalPort) {
    PanelRig local;
    local.openPort();
    local.setCommunication(true);
    ASSERT_TRUE(local.pollFullCycle());
    const auto localFrames = local.framesReceived();
    const std::map<QString, QString> expected = Snapshot(local.form());
    int lamps = 0;
    for (const auto &[name, text] : expected)
        lamps += text.endsWith(QLatin1String("[hidden]"));
    ASSERT_GT(lamps, 5);

    Ser2Net server;
    PanelRig rig;
    ASSERT_TRUE(server.start(rig.portPath(), Ser2Net::Mode::Raw)) << server.output().toStdString();
    rig.setPortText(server.address());
    rig.openPort();
    ASSERT_TRUE(rig.link().onNetwork());
    ASSERT_TRUE(rig.link().isOpen());
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    EXPECT_EQ(rig.framesReceived(), localFrames);
    const std::map<QString, QString> seen = Snapshot(rig.form());
    for (const auto &[name, text] : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(seen.at(name), text);
    }

    // The address opened is offered again when the list drops down, after the serial ports,
    // and the text in the box stays as it is.
    QComboBox *box = rig.form().ComboBox4;
    emit rig.form().ComboBox4->aboutToShowPopup();
    EXPECT_EQ(box->itemText(box->count() - 1), server.address());
    EXPECT_EQ(box->findText(server.address()), box->count() - 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("COM1"));
    EXPECT_EQ(box->currentText(), server.address());
}

TEST(PanelThroughSer2Net, SaysWhenTheDeviceServerGoesAndComesBack) {
    Ser2Net server;
    PanelRig rig;
    ASSERT_TRUE(server.start(rig.portPath(), Ser2Net::Mode::Raw));
    rig.setPortText(server.address());
    rig.openPort();
    rig.setCommunication(true);
    ASSERT_TRUE(rig.pollFullCycle());
    QStringList logged;
    QObject::connect(rig.form().Services->eventLog(), &tc::EventLog::eventLogged,
                     [&](const tc::LoggedEvent &e) { logged << e.text; });

    server.stop();
    ASSERT_TRUE(PanelRig::waitFor([&] { return logged.join('\n').contains("正在重新连接"); }, 2000))
        << logged.join('\n').toStdString();
    // The port stays open: the button still offers to close it, and polling goes on unanswered.
    EXPECT_EQ(rig.form().BitBtn7->text(), QStringLiteral("关闭串口"));
    EXPECT_FALSE(rig.tick(200));
    // The loss of communication is said as over a serial port.
    const auto said = [&](const char *start) {
        return std::count_if(logged.begin(), logged.end(), [&](const QString &t) {
            return t.startsWith(QString::fromUtf8(start));
        });
    };
    for (int i = 0; i < 12 && said("通讯中断：") == 0; ++i)
        rig.tick(450);
    EXPECT_EQ(said("通讯中断："), 1) << logged.join('\n').toStdString();

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(PanelRig::waitFor([&] { return logged.join('\n').contains("已重新连接"); }, 3000))
        << logged.join('\n').toStdString();
    EXPECT_TRUE(rig.pollFullCycle());
    // And so is its return, once.
    EXPECT_EQ(said("通讯恢复："), 1) << logged.join('\n').toStdString();
    EXPECT_EQ(said("通讯中断："), 1);
}

} // namespace
