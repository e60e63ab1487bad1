// The port under the panel: a device pulled while open, and opens that fail.
#include "app/lamp.h"
#include "core/panel_core.h"
#include "serial/serial_adapter.h"
#include "support/close_and_run.h"
#include "support/message_recorder.h"
#include "support/panel_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString kCaptionOpen = QStringLiteral("打开串口");
const QString kCaptionClose = QStringLiteral("关闭串口");

// Descriptors of devices: the port and the pseudo-terminal's ends. The record and event files
// the panel keeps open beside them do not count.
int OpenDescriptors() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int devices = 0;
    for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget().startsWith(QLatin1String("/dev/")))
            ++devices;
    return devices;
}

double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void ExpectClosedState(TForm1 &f) {
    EXPECT_EQ(f.BitBtn7->text(), kCaptionOpen);
    EXPECT_TRUE(f.Image9->isVisibleTo(&f));
    EXPECT_FALSE(f.Image20->isVisibleTo(&f));
}

// The pseudo-terminal's master closed under the open port, as a USB adapter pulled: the window
// is back in its closed state within 1 s, the port's descriptor is released, the panel idles
// (under 5 % of one core over 3 s of ticks), and once a new device appears at the same path
// the open button and "通讯" bring polling back.
TEST(PulledDevice, ClosesThePortQuietlyAndOpensAgainWhenTheDeviceIsBack) {
    PanelRig rig;
    MessageRecorder messages;
    TForm1 &f = rig.form();
    const int closedFds = OpenDescriptors();
    rig.openPort();
    ASSERT_EQ(f.BitBtn7->text(), kCaptionClose);
    const int portFds = OpenDescriptors() - closedFds;
    ASSERT_GE(portFds, 1);
    rig.setCommunication(true);
    f.Timer1->stop();
    ASSERT_TRUE(rig.tick());

    rig.sim().stop();
    const int beforePull = OpenDescriptors();
    QElapsedTimer sincePull;
    sincePull.start();
    rig.pty().close(); // master and the simulator's slave: 2 descriptors
    ASSERT_TRUE(PanelRig::waitFor([&] { return f.BitBtn7->text() == kCaptionOpen; }, 1000));
    EXPECT_LT(sincePull.elapsed(), 1000);
    ExpectClosedState(f);

    const double cpuBefore = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3000) {
        f.Timer1Timer();
        // An event loop that sleeps between events, unlike a polling wait, so the figure is
        // the panel's own.
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpuShare =
        (CpuSeconds() - cpuBefore) / (static_cast<double>(idle.elapsed()) / 1e3);
    EXPECT_LT(cpuShare, 0.05) << "the panel spins after the device vanished";
    EXPECT_EQ(OpenDescriptors(), beforePull - 2 - portFds) << "the port was not released";
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();

    std::string error;
    ASSERT_TRUE(rig.pty().open(&error)) << error;
    ASSERT_TRUE(rig.pty().linkAt(rig.portPath().toStdString(), &error)) << error;
    ASSERT_TRUE(rig.sim().start(rig.pty().masterFd()));
    f.BitBtn7->click();
    ASSERT_EQ(f.BitBtn7->text(), kCaptionClose);
    rig.setCommunication(false);
    rig.setCommunication(true);
    f.Timer1->stop();
    EXPECT_TRUE(rig.tick()) << "no reply after reopening";
    EXPECT_TRUE(f.Image14->isVisibleTo(&f)) << "link lamp";
}

enum class OpenFault { Missing, HeldByAnotherPort, NoAccess };

class FailedOpen : public ::testing::TestWithParam<OpenFault> {};

// Each failed open shows "打开串口错误" once and leaves the window closed, ready to try again.
TEST_P(FailedOpen, ShowsTheMessageAndReturnsToTheClosedState) {
    PanelRig rig;
    TForm1 &f = rig.form();
    QString path = rig.portPath();
    QSerialPort holder;
    switch (GetParam()) {
    case OpenFault::Missing:
        path += QStringLiteral(".missing");
        break;
    case OpenFault::HeldByAnotherPort:
        holder.setPortName(path);
        ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
        break;
    case OpenFault::NoAccess:
        if (::geteuid() == 0)
            GTEST_SKIP() << "root passes every access check; the serial adapter's own test "
                            "covers this case as an unprivileged user";
        ASSERT_EQ(::chmod(rig.pty().slavePath().c_str(), 0), 0);
        break;
    }
    MessageRecorder messages;
    QList<tc::PortEvent> events;
    QObject::connect(f.Core, &tc::PanelCore::portChanged,
                     [&events](const tc::PortEvent &e) { events << e; });
    f.ComboBox4->setEditText(path);
    f.ComboBox4Change();
    f.BitBtn7->click();
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("打开串口错误")});
    ExpectClosedState(f);
    EXPECT_FALSE(f.Comm1->isOpen());
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].change, tc::PortChange::Failed);
    EXPECT_TRUE(events[0].reason.contains(path)) << events[0].reason.toStdString();
}

// The box keeps its one text and carries the reason, the same the core reports, beneath it.
TEST(FailedOpenBox, GivesTheReasonTheCoreReportsAsItsInformativeText) {
    PanelRig rig;
    TForm1 &f = rig.form();
    const QString path = rig.portPath() + QStringLiteral(".missing");
    QString reported;
    QObject::connect(f.Core, &tc::PanelCore::portChanged,
                     [&reported](const tc::PortEvent &e) { reported = e.reason; });
    QString text;
    QString informative;
    bool modal = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        modal = box->isModal();
        text = box->text();
        informative = box->informativeText();
        box->button(QMessageBox::Ok)->click();
    });
    f.ComboBox4->setEditText(path);
    f.ComboBox4Change();
    f.BitBtn7->click();
    EXPECT_TRUE(modal);
    EXPECT_EQ(text, QStringLiteral("打开串口错误"));
    EXPECT_TRUE(informative.contains(path + QStringLiteral(" 不存在")))
        << informative.toStdString();
    EXPECT_EQ(informative, reported);
    ExpectClosedState(f);
}

INSTANTIATE_TEST_SUITE_P(Port, FailedOpen,
                         ::testing::Values(OpenFault::Missing, OpenFault::HeldByAnotherPort,
                                           OpenFault::NoAccess),
                         [](const auto &info) {
                             switch (info.param) {
                             case OpenFault::Missing:
                                 return std::string("Missing");
                             case OpenFault::HeldByAnotherPort:
                                 return std::string("Held");
                             case OpenFault::NoAccess:
                                 return std::string("NoAccess");
                             }
                             return std::string();
                         });

// The port box takes a path typed key by key: the link gets it as its port name, the open
// button opens that device and the port lamp lights; closing the port darkens the lamp and
// frees the device for another program.
TEST(PortBox, ATypedPathOpensAndThePortLampFollowsThePort) {
    PanelRig rig;
    MessageRecorder messages;
    TForm1 &f = rig.form();
    ExpectClosedState(f);
    QLineEdit *edit = f.ComboBox4->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, rig.portPath());
    ASSERT_EQ(f.ComboBox4->currentText(), rig.portPath());
    EXPECT_EQ(rig.adapter().commName(), rig.portPath());

    f.BitBtn7->click();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_TRUE(rig.adapter().isOpen());
    EXPECT_EQ(f.BitBtn7->text(), kCaptionClose);
    EXPECT_TRUE(LampShowsLit(f.Image20, f.Image9));
    QSerialPort other;
    other.setPortName(rig.portPath());
    EXPECT_FALSE(other.open(QIODevice::ReadWrite)) << "the panel holds the device";

    f.BitBtn7->click();
    EXPECT_FALSE(rig.adapter().isOpen());
    ExpectClosedState(f);
    EXPECT_FALSE(LampShowsLit(f.Image20, f.Image9));
    EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
}

// Closing the window with the port open ends the run as closing the panel ends the program,
// and once the window is gone, as at the end of the program, the device is free again.
TEST(PortBox, ClosingTheWindowWithThePortOpenEndsTheRunAndFreesTheDevice) {
    PanelRig rig;
    rig.openPort();
    TForm1 &form = rig.form();
    ASSERT_TRUE(form.Comm1->isOpen());
    ASSERT_TRUE(LampShowsLit(form.Image20, form.Image9));
    EXPECT_EQ(ShowCloseAndRun(form), 0);
    rig.dropWindow();

    QSerialPort other;
    other.setPortName(rig.portPath());
    EXPECT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
}

} // namespace
