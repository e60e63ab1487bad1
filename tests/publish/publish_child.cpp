// A publishing panel core without window or line, for the tests of a panel that dies or runs
// twice: publishes to the broker on 127.0.0.1:PORT (its first argument) under PREFIX (the
// second; "-" for the default prefix and client id), with CLIENT_ID (the third, when given and
// not "-"). With "--feed" as the fourth it plays a controller that answers on station 1 (a block
// 2, then a block 0 every 300 ms). It prints "connected CLIENT_ID PREFIX" each time the broker
// accepts it and "waiting ERROR" each time a connection fails or ends, and runs until killed.
#include "core/panel_core.h"
#include "publish/publisher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <unistd.h>

namespace {

void Say(const QByteArray &line) {
    // Straight to the pipe: no stdio buffer between the line and the parent.
    if (::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size())) != line.size())
        std::_Exit(3);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    tc::PanelCore core{nullptr};
    tc::Publisher publisher;
    publisher.listenTo(core);
    tc::PublishSettings settings;
    settings.enabled = true;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = QString::fromLocal8Bit(argv[1]).toInt();
    settings.clientId = QStringLiteral("tcpanel-killed");
    if (qstrcmp(argv[2], "-") != 0)
        settings.prefix = QString::fromLocal8Bit(argv[2]);
    else
        settings.clientId.clear();
    if (argc > 3 && qstrcmp(argv[3], "-") != 0)
        settings.clientId = QString::fromLocal8Bit(argv[3]);
    QObject::connect(&publisher, &tc::Publisher::statusChanged, [&](const tc::LinkStatus &s) {
        if (s.state == tc::LinkState::Connected)
            Say("connected " + settings.effectiveClientId().toUtf8() + ' ' +
                settings.topicPrefix().toUtf8() + '\n');
        else if (s.state == tc::LinkState::Waiting)
            Say("waiting " + s.error.toUtf8() + '\n');
    });
    publisher.apply(settings);

    QTimer feed;
    int block = 2;
    if (argc > 4 && qstrcmp(argv[4], "--feed") == 0) {
        tc::FrameSentEvent read;
        read.station = 1;
        emit core.frameSent(read);
        QObject::connect(&feed, &QTimer::timeout, [&] {
            tc::BlockStoredEvent e;
            e.block = block;
            e.wallMs = QDateTime::currentMSecsSinceEpoch();
            e.image.DecimalPoint = 1;
            e.image.PV = 253;
            e.image.SV = 300;
            emit core.blockStored(e);
            block = 0;
        });
        feed.start(300);
    }
    return app.exec();
}
