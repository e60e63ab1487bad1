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
// serial devices present, each with its /dev/serial/by-id name; another path can be added),
// the baud rates and formats of the panel's lists, and the station range. Everything is
// ticked at first: the whole scope of the panel's lists, stations 1 to 247.
class ScopeBox : public QWidget {
    Q_OBJECT
  public:
    explicit ScopeBox(QWidget *parent = nullptr);

    // Lists the panel's port (first) and the devices present, ticked unless the operator
    // unticked them at an earlier offer.
    void offerPorts(const QString &panelPort);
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

    QListWidget *m_ports;
    QLineEdit *m_otherPort;
    std::vector<QCheckBox *> m_bauds;
    std::vector<QCheckBox *> m_formats;
    QSpinBox *m_first;
    QSpinBox *m_last;
    QStringList m_unticked;
};

} // namespace tc
