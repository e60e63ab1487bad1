#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's mosquitto broker, started by a test on a free loopback port and stopped by its
// process id (the QProcess's own). Without a configuration it runs as `mosquitto -p PORT`
// (loopback only, anonymous clients allowed); with one, the body is written into a
// configuration file in the broker's folder after a "listener PORT 127.0.0.1" line (and,
// for a root user, "user root": mosquitto would otherwise switch to its own user, which
// cannot read the test's files); "%DIR%" in the body stands for folder().
class MqttBroker {
  public:
    explicit MqttBroker(QByteArray configBody = {});
    ~MqttBroker();

    // Starts the broker (again on the same port after stop()); true once it says "running".
    bool start();
    // SIGTERM to the broker's pid, then waits for it to end.
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }

    int port() const { return m_port; }
    // A folder of the broker's own for configuration, password and certificate files.
    QString folder() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QByteArray output() const { return m_output; }

  private:
    QTemporaryDir m_dir;
    QByteArray m_configBody;
    int m_port = 0;
    QProcess m_process;
    QByteArray m_output;
};

// Runs a program to its end (openssl, mosquitto_passwd); false if it failed.
bool RunTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);

// A test CA and a server certificate it signed, for 127.0.0.1 and localhost, made with
// openssl in folder: ca.crt, server.crt, server.key.
bool MakeTestCertificates(const QString &folder);

// A free TCP port on the loopback address (bound, read and released).
int FreeLoopbackPort();
