#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

// Debian's ser2net in front of a serial device (the simulator's pseudo-terminal), started in
// the foreground on a free loopback port and stopped by its pid when the fixture goes.
class Ser2Net {
  public:
    enum class Mode { Raw, Rfc2217 };

    Ser2Net() = default;
    ~Ser2Net();
    Ser2Net(const Ser2Net &) = delete;
    Ser2Net &operator=(const Ser2Net &) = delete;

    // Starts it for device at 9600n82 and waits until its port takes connections.
    bool start(const QString &device, Mode mode);
    // Starts it again after stop(), on the same port.
    bool restart();
    void stop();
    uint16_t port() const { return m_port; }
    // The panel's name for it: "tcp://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT".
    QString address() const;
    QString output() { return QString::fromLocal8Bit(m_process.readAll()); }

  private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool launch();

    Mode m_mode = Mode::Raw;
    QString m_device;
    uint16_t m_port = 0;
};

// A loopback port nothing listens on at the moment of the call.
uint16_t FreeLoopbackPort();
