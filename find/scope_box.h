#pragma once
#include "find/scan_plan.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace tc {

// The scan's scope, as the operator chooses it: the ports (the panel's own first, then the
// serial devices present, each with its /dev/serial/by-id name, then the network addresses
// opened last; another path or address can be added), the baud rates and formats of the
// panel's lists, and the station range. Everything but the recent addresses is ticked at
// first: the whole scope of the panel's lists, stations 1 to 247. A network address whose
// device server keeps its own line settings (tcp://, mbtcp://) is scanned for stations only,
// at the panel's setting (ScanScope::stationsOnly); while only such addresses are ticked, the
// baud rate and format boxes are greyed, their ticks kept for the next serial port.
class ScopeBox : public QWidget {
    Q_OBJECT
  public:
    explicit ScopeBox(QWidget *parent = nullptr);

    // Lists the panel's port (first) and the devices present, ticked unless the operator
    // unticked them at an earlier offer, then the recent network addresses, unticked unless
    // the operator ticked them at an earlier offer.
    void offerPorts(const QString &panelPort, const QStringList &recentAddresses = {});
    // The scope, with the panel's setting and station to try first.
    ScanScope scope(uint32_t panelBaud, int panelFormat, int panelStation) const;

    void setBauds(const std::vector<uint32_t> &bauds);
    void setFormats(const std::vector<int> &formats);
    void setStations(int first, int last);
    void setOnlyPort(const QString &port);

  signals:
    void changed();

  private:
    void addPort(const QString &path, const QString &shown, bool ticked);
    void greySweepBoxes();

    QListWidget *m_ports;
    QLineEdit *m_otherPort;
    std::vector<QCheckBox *> m_bauds;
    std::vector<QCheckBox *> m_formats;
    QSpinBox *m_first;
    QSpinBox *m_last;
    QStringList m_unticked;
    QStringList m_tickedAddresses;
};

// What the scope does with its network addresses, one line each, empty without any:
// "tcp://10.0.0.7:4001：只查找站号，按面板的 9600 8_N_2（串口服务器的线路设置不由面板设定）",
// "rfc2217://10.0.0.7:4002：各波特率和格式逐一发送给串口服务器".
QString NetScopeNote(const ScanScope &scope);

} // namespace tc
