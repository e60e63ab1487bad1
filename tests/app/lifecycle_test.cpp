#include "app/message_box.h"
#include "app/tform1.h"
#include "serial/serial_devices.h"
#include "support/close_and_run.h"
#include "support/fake_link.h"
#include "support/qt_print.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(Lifecycle, ClosingTheWindowEndsTheEventLoop) {
    TForm1 form{new FakeLink};
    EXPECT_EQ(ShowCloseAndRun(form), 0);
    EXPECT_FALSE(form.isVisible());
}

// The program reads no argument, Qt's own options included: a platform named on the command
// line that does not exist would end the program at once, before any window. The platform the
// environment names (offscreen) is still the one used.
TEST(Lifecycle, TheProgramTakesNoCommandLineOptions) {
    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(TC_PANEL_PROGRAM),
                {"-platform", "no-such-platform", "-reverse", "-stylesheet", "/no/such/file.qss"});
    ASSERT_TRUE(panel.waitForStarted());
    EXPECT_FALSE(panel.waitForFinished(3000))
        << "ended with " << panel.exitCode() << ": " << panel.readAllStandardError().toStdString();
    panel.kill();
    panel.waitForFinished();
}

TEST(Messages, GoToTheHookWhenSetAndToAModalBoxOtherwise) {
    QStringList shown;
    SetMessageHook([&shown](const QString &text) { shown << text; });
    ShowPanelMessage(nullptr, "打开串口错误");
    EXPECT_EQ(shown, QStringList({"打开串口错误"}));
    SetMessageHook({});

    QString boxText;
    QTimer::singleShot(0, [&boxText] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        boxText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ShowPanelMessage(nullptr, "打开串口错误");
    EXPECT_EQ(boxText, "打开串口错误");
    EXPECT_EQ(shown.size(), 1);
}

} // namespace

namespace {

// Each time the port list drops down it offers this machine's serial devices after the ten
// COM items, read afresh, and the text in the box stays as it was.
TEST(PortList, OffersTheMachinesDevicesAfterTheComItemsEachTimeItDropsDown) {
    TForm1 form{new FakeLink};
    form.ComboBox4->setEditText(QStringLiteral("/tmp/some/tty"));
    QStringList devices;
    for (const tc::SerialDeviceEntry &d : tc::ListSerialDevices())
        devices << d.path;
    for (int round = 0; round < 2; ++round) {
        form.ComboBox4->showPopup();
        form.ComboBox4->hidePopup();
        ASSERT_EQ(form.ComboBox4->count(), 10 + devices.size());
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(form.ComboBox4->itemText(i), QStringLiteral("COM%1").arg(i + 1));
        for (int i = 0; i < devices.size(); ++i)
            EXPECT_EQ(form.ComboBox4->itemText(10 + i), devices[i]);
        EXPECT_EQ(form.ComboBox4->currentText(), QStringLiteral("/tmp/some/tty"));
    }
}

} // namespace
