/*
 * Turns the text of a port box into transport, host and port, and an address back into text for
 * messages. ParseNetAddress goes through one table of schemes; the first prefix that matches
 * decides the transport, and a bad host or port after it ends the parse without trying another
 * scheme. AddressText puts back the brackets the parse takes off an IPv6 host.
 */
#include "net/net_address.h"

namespace tc {
namespace {

struct Scheme {
    const char *prefix;
    Transport transport;
};

constexpr Scheme kSchemes[] = {
    {"tcp://",     Transport::RawTcp   },
    {"rfc2217://", Transport::Rfc2217  },
    {"mbtcp://",   Transport::ModbusTcp},
};

} // namespace

std::optional<NetAddress> ParseNetAddress(const QString &text) {
    for (const Scheme &scheme : kSchemes) {
        const QLatin1String prefix(scheme.prefix);
        if (!text.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = text.mid(prefix.size()).trimmed();
        // The last colon splits off the port, since an IPv6 host has colons of its own: [::1]:502
        // splits at index 5. Index 0 means an empty host, -1 no port.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon <= 0)
            return std::nullopt;
        bool ok = false;
        const uint port = rest.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        QString host = rest.left(colon);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        if (host.isEmpty())
            return std::nullopt;
        return NetAddress{scheme.transport, host, static_cast<uint16_t>(port)};
    }
    return std::nullopt;
}

const char *TransportName(Transport transport) {
    switch (transport) {
    case Transport::RawTcp:
        return "tcp";
    case Transport::Rfc2217:
        return "rfc2217";
    case Transport::ModbusTcp:
        return "mbtcp";
    }
    return "?";
}

bool SetsLineSettings(Transport transport) { return transport == Transport::Rfc2217; }

QString AddressText(const NetAddress &address) {
    const QString host = address.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(address.host)
                             : address.host;
    return QStringLiteral("%1:%2").arg(host).arg(address.port);
}

} // namespace tc
