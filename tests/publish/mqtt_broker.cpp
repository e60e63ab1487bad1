/*
 * Runs a mosquitto process for a test and makes the certificates a TLS setup needs. A start picks
 * a port, passes it on the command line or in a configuration file, and reads the broker's output
 * until it reports that it is running. The port is kept in m_port, where a value other than 0
 * marks a later start as a restart. Stopping asks with SIGTERM first and kills only a broker that
 * does not end. The openssl calls go through a helper that runs one program to its end.
 */
#include "mqtt_broker.h"

#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Port 0, left by the zeroed address, lets the kernel choose a free port, which getsockname()
// reads back. The result is 0 if either call fails.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// False covers a program that did not start, ran over 30 s, crashed or exited with another code
// than 0. The output includes stderr and is filled in on failure too, provided the program ended.
bool RunTool(const QString &program, const QStringList &arguments, QByteArray *output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(30000))
        return false;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Besides the server's certificate it makes client.crt and client.key, signed by the same CA.
bool MakeTestCertificates(const QString &folder) {
    const auto f = [&](const char *name) { return folder + QLatin1Char('/') + name; };
    QFile ext(f("san.cnf"));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
        return false;
    // Closing flushes the file, which openssl reads in a process of its own.
    ext.close();
    // The CA comes first, since its key signs the other two certificates; the chain stops at the
    // first failure. -nodes leaves the keys without a passphrase, so that no prompt waits for
    // input.
    return RunTool("openssl",
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                    "/CN=tcpanel test CA", "-keyout", f("ca.key"), "-out", f("ca.crt")}) &&
           RunTool("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                               "-keyout", f("server.key"), "-out", f("server.csr")}) &&
           RunTool("openssl", {"x509", "-req", "-days", "2", "-in", f("server.csr"), "-CA",
                               f("ca.crt"), "-CAkey", f("ca.key"), "-CAcreateserial", "-extfile",
                               f("san.cnf"), "-out", f("server.crt")}) &&
           RunTool("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=tcpanel",
                               "-keyout", f("client.key"), "-out", f("client.csr")}) &&
           RunTool("openssl",
                   {"x509", "-req", "-days", "2", "-in", f("client.csr"), "-CA", f("ca.crt"),
                    "-CAkey", f("ca.key"), "-CAcreateserial", "-out", f("client.crt")});
}

MqttBroker::MqttBroker(QByteArray configBody) : m_configBody(std::move(configBody)) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

// The broker ends here, before the members go and m_dir removes the folder it works in.
MqttBroker::~MqttBroker() { stop(); }

bool MqttBroker::start() {
    if (running())
        return true;
    // A first start may find its port taken meanwhile by another program: then another port.
    // A restart keeps the port, for the clients that reconnect to it.
    const bool restart = m_port != 0;
    for (int attempt = 0; attempt < (restart ? 1 : 3); ++attempt) {
        if (!restart)
            m_port = FreeLoopbackPort();
        QStringList args;
        if (m_configBody.isEmpty()) {
            args = {QStringLiteral("-p"), QString::number(m_port)};
        } else {
            QFile conf(filePath(QStringLiteral("mosquitto.conf")));
            if (!conf.open(QIODevice::WriteOnly))
                return false;
            conf.write("listener " + QByteArray::number(m_port) + " 127.0.0.1\n");
            if (::getuid() == 0)
                conf.write("user root\n");
            // replace() edits in place, so it gets a copy and m_configBody keeps its placeholder
            // for the next start.
            conf.write(QByteArray(m_configBody).replace("%DIR%", QFile::encodeName(folder())));
            conf.close();
            args = {QStringLiteral("-c"), conf.fileName()};
        }
        // Without this, the "running" of an earlier run would match at once.
        m_output.clear();
        m_process.start(QStringLiteral("mosquitto"), args);
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // The loop also ends when the process does, so a port already taken costs little time
        // before the next attempt.
        while (t.elapsed() < 5000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAll();
            // "mosquitto version 2.0.11 running", after the listeners are open (not the
            // "clients running on this machine" of the start).
            if (m_output.contains(" running\n"))
                return true;
        }
        m_output += m_process.readAll();
        // A broker that is up but silent must end first, as a QProcess cannot be started while it
        // runs.
        stop();
    }
    return false;
}

void MqttBroker::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM to this broker's pid, again every 200 ms: one that comes just as the broker
    // enters its main loop is lost (measured: then it runs on until killed).
    for (int i = 0; i < 25 && m_process.state() != QProcess::NotRunning; ++i) {
        m_process.terminate();
        m_process.waitForFinished(200);
    }
    // The 25 rounds of 200 ms allow about 5 s before this.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_output += m_process.readAll();
}
