#pragma once
#include "serial/serial_link.h"

#include <vector>

// A link that records what the window hands it. It starts with the name "COM5", so that a
// window copying its port drop-down into it shows.
class FakeLink : public tc::SerialLink {
  public:
    void setCommName(const QString &name) override { commNames.push_back(name); }
    QString commName() const override { return commNames.back(); }
    void setBaudRate(uint32_t baud) override { m_baud = baud; }
    uint32_t baudRate() const override { return m_baud; }
    void setFormat(tc::Parity parity, tc::StopBits stopBits) override {
        m_parity = parity;
        m_stopBits = stopBits;
    }
    tc::Parity parity() const override { return m_parity; }
    tc::StopBits stopBits() const override { return m_stopBits; }
    tc::OpenError open() override { return tc::OpenError::NotFound; }
    void close() override {}
    bool isOpen() const override { return false; }
    bool transmit(const uint8_t *bytes, uint16_t length) override {
        sent.emplace_back(bytes, bytes + length);
        return true;
    }

    std::vector<QString> commNames{QStringLiteral("COM5")};
    std::vector<std::vector<uint8_t>> sent;

  private:
    uint32_t m_baud = 9600;
    tc::Parity m_parity = tc::Parity::None;
    tc::StopBits m_stopBits = tc::StopBits::One;
};
