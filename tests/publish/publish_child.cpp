// A publishing panel core without window or line, for the last-will test: publishes to the
// broker on 127.0.0.1:PORT under PREFIX (its first two arguments), prints "connected" once
// the broker accepted it, and runs until it is killed.
#include "core/panel_core.h"
#include "publish/publisher.h"

#include <QCoreApplication>
#include <unistd.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    tc::PanelCore core{nullptr};
    tc::Publisher publisher;
    publisher.listenTo(core);
    QObject::connect(&publisher, &tc::Publisher::statusChanged, [](const tc::LinkStatus &s) {
        // Straight to the pipe: no stdio buffer between the line and the parent.
        if (s.state == tc::LinkState::Connected && ::write(STDOUT_FILENO, "connected\n", 10) != 10)
            std::_Exit(3);
    });
    tc::PublishSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QString::fromLocal8Bit(argv[1]).toInt();
    settings.clientId = QStringLiteral("tcpanel-killed");
    settings.prefix = QString::fromLocal8Bit(argv[2]);
    publisher.apply(settings);
    return app.exec();
}
