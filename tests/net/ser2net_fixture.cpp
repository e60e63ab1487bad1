/*
 * Runs a ser2net process for the tests, from a config file written into a temporary folder to a
 * port that accepts connections. start() picks the port and keeps it with the device and mode, so
 * restart() can launch again at the same address. Launching returns only after a probe connection
 * succeeds, and stopping waits for the process to end.
 */
#include "ser2net_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

uint16_t FreeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The listener closes on return, which frees the port for the caller; 0 means none was found.
    return server.serverPort();
}

Ser2Net::~Ser2Net() { stop(); }

bool Ser2Net::start(const QString &device, Mode mode) {
    m_mode = mode;
    m_device = device;
    m_port = FreeLoopbackPort();
    return launch();
}

// Port 0 means start() never got one, so there is nothing to repeat.
bool Ser2Net::restart() { return m_port != 0 && launch(); }

bool Ser2Net::launch() {
    if (m_port == 0 || !m_dir.isValid())
        return false;
    const QString accepter = m_mode == Mode::Raw
                                 ? QStringLiteral("tcp,127.0.0.1,%1")
                                 : QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1");
    const QString conf = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The two-argument arg() fills both places in one pass, so a percent sign in the device path
    // is not taken for a marker.
    file.write(QStringLiteral("connection: &panel\n"
                              "  accepter: %1\n"
                              "  connector: serialdev,%2,9600n82,local\n")
                   .arg(accepter.arg(m_port), m_device)
                   .toUtf8());
    file.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("/usr/sbin/ser2net"),
                    {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), conf});
    if (!m_process.waitForStarted(3000))
        return false;
    // It takes connections once it has read its file: try until one is accepted.
    QElapsedTimer t;
    t.start();
    // The limit is checked between tries, so the last one can overrun it by about 200 ms.
    while (t.elapsed() < 3000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200)) {
            probe.disconnectFromHost();
            // ser2net lets one client in at a time: let it see the probe go first.
            QThread::msleep(20);
            return true;
        }
        QThread::msleep(10);
    }
    // The process may still be running here; stop() or the destructor ends it.
    return false;
}

void Ser2Net::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString Ser2Net::address() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_mode == Mode::Raw ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
        .arg(m_port);
}
