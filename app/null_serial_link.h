#pragma once
#include "serial/serial_link.h"

namespace tc {

// A link with no device behind it: it keeps its settings, never opens (NotFound) and sends
// nothing. The window uses it when it is given no link of its own.
class NullSerialLink : public SerialLink {
  public:
    using SerialLink::SerialLink;

    void setCommName(const QString &name) override { m_commName = name; }
    QString commName() const override { return m_commName; }
    void setBaudRate(uint32_t baud) override { m_baudRate = baud; }
    uint32_t baudRate() const override { return m_baudRate; }
    void setFormat(Parity parity, StopBits stopBits) override;
    Parity parity() const override { return m_parity; }
    StopBits stopBits() const override { return m_stopBits; }

    OpenError open() override { return OpenError::NotFound; }
    void close() override {}
    bool isOpen() const override { return false; }
    bool transmit(const uint8_t *bytes, uint16_t length) override;

  private:
    QString m_commName;
    uint32_t m_baudRate = 9600;
    Parity m_parity = Parity::None;
    StopBits m_stopBits = StopBits::One;
};

} // namespace tc
