#pragma once
#include "net/net_link.h"
#include "net/recent_addresses.h"
#include "serial/serial_adapter.h"
#include "serial/serial_link.h"

namespace tc {

// The panel's link: a serial port, or a network link when the port name is a network address
// (tcp://, rfc2217://, mbtcp://). Which one is chosen by the name at each open; line settings
// go to both, so either has them when it opens. Every signal of the one in use is its own.
class PortLink : public SerialLink {
    Q_OBJECT
  public:
    explicit PortLink(QObject *parent = nullptr);

    void setCommName(const QString &name) override;
    QString commName() const override { return m_commName; }
    void setBaudRate(uint32_t baud) override;
    uint32_t baudRate() const override { return m_serial.baudRate(); }
    void setFormat(Parity parity, StopBits stopBits) override;
    Parity parity() const override { return m_serial.parity(); }
    StopBits stopBits() const override { return m_serial.stopBits(); }

    OpenError open() override;
    int lastOpenErrno() const override { return active().lastOpenErrno(); }
    QString openFailureText() const override { return active().openFailureText(); }
    QString transportName() const override { return active().transportName(); }
    QByteArray lastWireFrame() const override { return active().lastWireFrame(); }
    void close() override;
    bool isOpen() const override { return active().isOpen(); }
    bool transmit(const uint8_t *bytes, uint16_t length) override;

    // The network addresses opened last, newest first (see RememberAddress). Kept in memory;
    // after keepRecentInSettings also read from and written to the panel's settings.
    QStringList recentAddresses() const { return m_recent; }
    void keepRecentInSettings();

    // The network link, and whether it is the one in use.
    NetLink &net() { return m_net; }
    bool onNetwork() const { return m_onNetwork; }
    SerialAdapter &serial() { return m_serial; }

  private:
    const SerialLink &active() const;
    SerialLink &active();

    QString m_commName;
    bool m_onNetwork = false;
    QStringList m_recent;
    bool m_recentInSettings = false;
    SerialAdapter m_serial;
    NetLink m_net;
};

} // namespace tc
