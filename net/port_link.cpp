/*
 * Puts a serial adapter and a network link behind one interface and sends each call to the one
 * chosen at the last open. Name, baud rate and format go to both, so the choice can wait until
 * open parses the name. Signals of both are connected once, in the constructor, and filtered on
 * arrival by which link is active.
 */
#include "net/port_link.h"

namespace tc {

PortLink::PortLink(QObject *parent) : SerialLink(parent) {
    for (SerialLink *link :
         {static_cast<SerialLink *>(&m_serial), static_cast<SerialLink *>(&m_net)}) {
        connect(link, &SerialLink::receiveData, this,
                [this, link](QObject *, const QByteArray &bytes, qint64 firstByteUs) {
                    if (link == &active())
                        emit receiveData(this, bytes, firstByteUs);
                });
        connect(link, &SerialLink::bytesArriving, this, [this, link](qint64 firstByteUs) {
            if (link == &active())
                emit bytesArriving(firstByteUs);
        });
        connect(link, &SerialLink::receiveOverflow, this,
                [this, link](quint64 chunks, quint64 bytes) {
                    if (link == &active())
                        emit receiveOverflow(chunks, bytes);
                });
        connect(link, &SerialLink::portLost, this, [this, link] {
            if (link == &active())
                emit portLost();
        });
    }
    // These need no filter here: NetLink emits them only while it is open itself.
    connect(&m_net, &SerialLink::connectionDropped, this, &SerialLink::connectionDropped);
    connect(&m_net, &SerialLink::connectionRestored, this, &SerialLink::connectionRestored);
}

void PortLink::setCommName(const QString &name) {
    m_commName = name;
    m_serial.setCommName(name);
    m_net.setCommName(name);
}

void PortLink::setBaudRate(uint32_t baud) {
    m_serial.setBaudRate(baud);
    m_net.setBaudRate(baud);
}

void PortLink::setFormat(Parity parity, StopBits stopBits) {
    m_serial.setFormat(parity, stopBits);
    m_net.setFormat(parity, stopBits);
}

OpenError PortLink::open() {
    if (isOpen())
        return OpenError::AlreadyOpen;
    // Chosen after the open check, so a link in use is not swapped for the other. A new name
    // therefore takes effect at the next open.
    m_onNetwork = ParseNetAddress(m_commName).has_value();
    const OpenError result = active().open();
    // Only an address that did connect is remembered; failed attempts and serial ports leave the
    // list as it is.
    if (result == OpenError::None && m_onNetwork) {
        m_recent = RememberAddress(m_recent, m_commName);
        if (m_recentInSettings)
            SaveRecentAddresses(m_recent);
    }
    return result;
}

void PortLink::keepRecentInSettings() {
    m_recentInSettings = true;
    // Replaces the list in memory, so addresses opened before this call are lost from it.
    m_recent = LoadRecentAddresses();
}

void PortLink::close() {
    m_serial.close();
    m_net.close();
}

bool PortLink::transmit(const uint8_t *bytes, uint16_t length) {
    return active().transmit(bytes, length);
}

const SerialLink &PortLink::active() const {
    return m_onNetwork ? static_cast<const SerialLink &>(m_net) : m_serial;
}

SerialLink &PortLink::active() { return m_onNetwork ? static_cast<SerialLink &>(m_net) : m_serial; }

} // namespace tc

#include "moc_port_link.cpp"
