#pragma once
#include <QString>
#include <cstdint>
#include <optional>

namespace tc {

// How a network address reaches the controller's line.
enum class Transport {
    RawTcp,    // tcp://host:port     RTU frames as they are, over a TCP stream
    Rfc2217,   // rfc2217://host:port RTU frames over Telnet, line settings by COM-port control
    ModbusTcp, // mbtcp://host:port   Modbus TCP to a gateway: MBAP header, no CRC
};

struct NetAddress {
    Transport transport = Transport::RawTcp;
    QString host;
    uint16_t port = 0;
};

// The address a port box text names, or nothing: then the text is a serial port name.
// "tcp://10.0.0.7:4001" is raw TCP to 10.0.0.7 port 4001; "[::1]:502" style hosts keep their
// brackets off; a missing or zero port, an empty host or another scheme is no address.
std::optional<NetAddress> ParseNetAddress(const QString &text);

// The scheme as typed ("tcp", "rfc2217", "mbtcp"), for the traffic monitor and messages.
const char *TransportName(Transport transport);
// Whether the panel sets the line settings of the device server's serial side (rfc2217://
// alone; a tcp:// or mbtcp:// device server keeps the settings it was given).
bool SetsLineSettings(Transport transport);
// host:port as the operator reads it.
QString AddressText(const NetAddress &address);

} // namespace tc
