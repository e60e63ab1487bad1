// The panel polling the simulator with the soak fault mix and the traffic monitor open, for a
// look at the monitor on a desktop (docs/monitor.png). Not a test: it runs for the seconds
// given (default 30) with the panel's own timers and then quits; the monitor is 1060x760
// unless a width and height follow. With "chatter" last, another station's reply comes every
// 105 ms on the line as well, the way the monitor names a line another device keeps talking on.
//   DISPLAY=:92 QT_QPA_PLATFORM=xcb build/tests/diag/monitor_demo 30 [width height] [chatter]
#include "support/panel_rig.h"

#include "modbus/crc.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    sim::ServerOptions options;
    options.seed = 3;
    PanelRig rig(options);
    sim::FaultSettings faults;
    faults.mix = sim::FaultMix::Soak();
    faults.mix.flipBit = 0.15;
    faults.mix.wrongStation = 0.05;
    faults.mix.late = 0.05;
    rig.sim().setFaults(faults);
    TForm1 &form = rig.form();
    form.move(0, 0);
    form.show();
    rig.openPort();
    rig.setCommunication(true);
    form.Timer1->start();
    form.Timer2->start();
    form.findChild<QPushButton *>(QStringLiteral("MonitorButton"))->click();
    if (QWidget *monitor = form.findChild<QWidget *>(QStringLiteral("MonitorWindow"))) {
        const int width = argc > 3 ? std::atoi(argv[2]) : 1060;
        const int height = argc > 3 ? std::atoi(argv[3]) : 760;
        monitor->move(argc > 3 ? 0 : 150, argc > 3 ? 0 : 140);
        monitor->resize(width, height);
    }
    QTimer chatter;
    if (argc > 1 && qstrcmp(argv[argc - 1], "chatter") == 0) {
        QObject::connect(&chatter, &QTimer::timeout, [&rig] {
            uint8_t frame[9] = {0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 0, 0};
            const uint16_t crc = ModbusCrc16(frame, 7);
            frame[7] = uint8_t(crc >> 8);
            frame[8] = uint8_t(crc & 0xFF);
            [[maybe_unused]] const ssize_t n = ::write(rig.pty().masterFd(), frame, sizeof frame);
        });
        chatter.start(105);
    }
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
