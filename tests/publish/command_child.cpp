// A panel without its window for the tests of commands from the plant that outlive a panel:
// the core polling the simulator over a pseudo-terminal (both in this process), the event log,
// and the publisher with commands. Arguments: PORT PREFIX LOG_FOLDER on|off BUDGET. The write
// budget's file lies beside the publishing settings (XDG_CONFIG_HOME, set by the test).
// Prints "ready" once the broker took it and the decimal point is known, then each second
// "reads N writes M" (the simulator's frames of function 03 and 06 so far), until killed.
#include "core/panel_core.h"
#include "publish/publisher.h"
#include "record/event_log.h"
#include "record/event_watcher.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/registers.h"
#include "sim/rtu_server.h"
#include "sim/wire_log.h"

#include <QCoreApplication>
#include <QTimer>
#include <unistd.h>

namespace {

void Say(const QByteArray &line) {
    if (::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size())) != line.size())
        std::_Exit(3);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    sim::PtyLink pty;
    if (!pty.open())
        return 4;
    sim::ServerOptions options;
    options.tickMs = 3'600'000; // registers hold still
    sim::RtuServer server(options);
    server.setRegister(sim::reg::kDecimalPoint, 1);
    server.setRegister(sim::reg::kSV, 300);
    if (!server.start(pty.masterFd()))
        return 5;

    tc::SerialAdapter link;
    link.setCommName(QString::fromStdString(pty.slavePath()));
    if (link.open() != tc::OpenError::None)
        return 6;
    tc::PanelCore core(&link);
    core.notePort(tc::PortChange::Opened);
    core.line().setStation(1);
    core.line().setCommunication(true);
    core.line().pollTimer()->start();

    tc::EventLog log;
    log.setFolder(QString::fromLocal8Bit(argv[3]));
    tc::EventWatcher watcher(log);
    watcher.listenTo(core);
    tc::Publisher publisher;
    publisher.listenTo(core);
    publisher.listenTo(log);
    tc::PublishSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QString::fromLocal8Bit(argv[1]).toInt();
    settings.clientId = QStringLiteral("tcpanel-flood");
    settings.prefix = QString::fromLocal8Bit(argv[2]);
    settings.commands = qstrcmp(argv[4], "on") == 0;
    settings.commandBudget = QString::fromLocal8Bit(argv[5]).toInt();
    publisher.apply(settings);

    bool ready = false;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        if (!ready && publisher.status().state == tc::LinkState::Connected &&
            publisher.decimalPointKnown()) {
            ready = true;
            Say("ready\n");
        }
        uint64_t reads = 0, writes = 0;
        for (const sim::WireEntry &e : server.wireLog())
            if (e.direction == sim::Direction::Received && e.bytes.size() == 8)
                (e.bytes[1] == 0x03 ? reads : writes) += e.bytes[1] == 0x03 || e.bytes[1] == 0x06;
        Say("reads " + QByteArray::number(qulonglong(reads)) + " writes " +
            QByteArray::number(qulonglong(writes)) + '\n');
    });
    report.start(250);
    return app.exec();
}
