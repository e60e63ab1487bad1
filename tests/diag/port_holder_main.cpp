// main() of the port-reason line tests. Started as
//   port_reason_line_tests --hold-port PATH NAME
// it is instead another program holding a serial device: it takes NAME as its command name,
// opens PATH with QSerialPort (Qt's lock file plus TIOCEXCL), prints "held" and keeps the
// device until its standard input closes.
#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

int HoldPort(int argc, char **argv) {
    ::prctl(PR_SET_NAME, argv[3], 0, 0, 0);
    QCoreApplication app(argc, argv);
    QSerialPort port(QString::fromLocal8Bit(argv[2]));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("failed: %s\n", port.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--hold-port") == 0)
        return HoldPort(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
