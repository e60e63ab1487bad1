/*
 * Builds the scope controls and turns their state into a ScanScope. Ticks and station values live
 * in the widgets themselves; their change signals all lead to changed(), which also regreys the
 * baud rate and format boxes. offerPorts() rebuilds the port list and carries the operator's ticks
 * across in two string lists, and scope() reads the widgets afresh at each call. ParseNetAddress()
 * together with SetsLineSettings() decides both the greying and which ports are scanned for
 * stations only, so the two must stay in step.
 */
#include "find/scope_box.h"

#include "find/scan_result.h"
#include "net/net_address.h"
#include "serial/line_format.h"
#include "serial/serial_devices.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

namespace tc {
namespace {

// The item's text may carry a by-id alias as well, so lookups and the scope take the port's path
// from this role.
constexpr int kPathRole = Qt::UserRole;

QSpinBox *StationBox(QWidget *parent, const char *name, int value) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    // The range is set before the value: a new QSpinBox stops at 99 and would cut 247 down to it.
    box->setRange(1, 247);
    box->setValue(value);
    return box;
}

} // namespace

ScopeBox::ScopeBox(QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);

    m_ports = new QListWidget(this);
    m_ports->setObjectName(QStringLiteral("FindPorts"));
    m_ports->setMaximumHeight(90);
    m_otherPort = new QLineEdit(this);
    m_otherPort->setObjectName(QStringLiteral("FindOtherPort"));
    m_otherPort->setPlaceholderText(QStringLiteral("/dev/ttyUSB0 或 tcp://主机:端口"));
    auto *add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("FindAddPort"));
    // A blank entry adds nothing, and a path already listed keeps the tick it has; the field is
    // cleared in each case.
    connect(add, &QPushButton::clicked, this, [this] {
        const QString path = m_otherPort->text().trimmed();
        if (!path.isEmpty())
            addPort(path, path, true);
        m_otherPort->clear();
    });
    auto *other = new QHBoxLayout;
    other->addWidget(m_otherPort);
    other->addWidget(add);
    grid->addWidget(new QLabel(QStringLiteral("端口"), this), 0, 0, Qt::AlignTop);
    grid->addWidget(m_ports, 0, 1);
    grid->addLayout(other, 1, 1);
    // Also fires while addPort() fills in an item that is already in the list, which is how a
    // typed port reaches changed() without an emit of its own.
    connect(m_ports, &QListWidget::itemChanged, this, &ScopeBox::changed);

    auto *bauds = new QHBoxLayout;
    for (uint32_t baud : kListedBaudRates) {
        auto *box = new QCheckBox(QString::number(baud), this);
        box->setObjectName(QStringLiteral("FindBaud%1").arg(baud));
        // Ticked before the signal is connected, so building the widget does not emit changed().
        box->setChecked(true);
        // Kept as a number for setBauds() and scope() to read back, so the label is never parsed.
        box->setProperty("baud", baud);
        connect(box, &QCheckBox::toggled, this, &ScopeBox::changed);
        bauds->addWidget(box);
        m_bauds.push_back(box);
    }
    grid->addWidget(new QLabel(QStringLiteral("波特率"), this), 2, 0);
    grid->addLayout(bauds, 2, 1);

    auto *formats = new QHBoxLayout;
    // The boxes are stored in table order: a box's position in m_formats is its format index,
    // which setFormats() and scope() rely on.
    for (int f = 0; f < static_cast<int>(std::size(kLineFormats)); ++f) {
        auto *box = new QCheckBox(FormatText(f), this);
        box->setObjectName(QStringLiteral("FindFormat") + FormatText(f));
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &ScopeBox::changed);
        formats->addWidget(box);
        m_formats.push_back(box);
    }
    grid->addWidget(new QLabel(QStringLiteral("格式"), this), 3, 0);
    grid->addLayout(formats, 3, 1);

    m_first = StationBox(this, "FindFirstStation", 1);
    m_last = StationBox(this, "FindLastStation", 247);
    connect(m_first, &QSpinBox::valueChanged, this, &ScopeBox::changed);
    connect(m_last, &QSpinBox::valueChanged, this, &ScopeBox::changed);
    auto *stations = new QHBoxLayout;
    stations->addWidget(m_first);
    stations->addWidget(new QLabel(QStringLiteral("至"), this));
    stations->addWidget(m_last);
    stations->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("站号"), this), 4, 0);
    grid->addLayout(stations, 4, 1);
    // Connected to its own signal, so whatever emits changed() also updates the greying.
    // setEnabled() does not emit toggled(), so this cannot loop.
    connect(this, &ScopeBox::changed, this, &ScopeBox::greySweepBoxes);
}

void ScopeBox::greySweepBoxes() {
    bool sweeps = false, ticked = false;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() != Qt::Checked)
            continue;
        ticked = true;
        const std::optional<NetAddress> address =
            ParseNetAddress(m_ports->item(i)->data(kPathRole).toString());
        sweeps = sweeps || !address || SetsLineSettings(address->transport);
    }
    // With no port ticked the boxes stay usable, so the sweep can be chosen before the port.
    const bool on = sweeps || !ticked;
    for (QCheckBox *box : m_bauds)
        box->setEnabled(on);
    for (QCheckBox *box : m_formats)
        box->setEnabled(on);
}

// The path is the key: a second entry with the same path is refused, so the first one's text and
// tick win. This keeps the scope's ports distinct, which ScanPlan needs because it finds a state
// by its setting.
void ScopeBox::addPort(const QString &path, const QString &shown, bool ticked) {
    for (int i = 0; i < m_ports->count(); ++i)
        if (m_ports->item(i)->data(kPathRole).toString() == path)
            return;
    auto *item = new QListWidgetItem(shown, m_ports);
    item->setData(kPathRole, path);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void ScopeBox::offerPorts(const QString &panelPort, const QStringList &recentAddresses) {
    // The operator's ticks stay: a port unticked before is offered unticked again, an address
    // ticked before ticked again.
    for (int i = 0; i < m_ports->count(); ++i) {
        const QString path = m_ports->item(i)->data(kPathRole).toString();
        const bool ticked = m_ports->item(i)->checkState() == Qt::Checked;
        // Old entries are removed first, so a path is held at most once and its latest tick
        // counts. Paths not listed now are left alone, so a device that was unplugged keeps its
        // earlier choice.
        m_unticked.removeAll(path);
        m_tickedAddresses.removeAll(path);
        // Two lists because the defaults differ: devices start ticked, so their unticking must be
        // remembered, while recent addresses start unticked and need the opposite.
        if (!ticked)
            m_unticked << path;
        else if (ParseNetAddress(path))
            m_tickedAddresses << path;
    }
    // The ticks had to be saved above, as they go with the items. A typed port goes too, unless it
    // is offered again below.
    m_ports->clear();
    // Added first so that it leads the list; if the same path turns up among the devices or
    // addresses, addPort() skips it there.
    if (!panelPort.isEmpty())
        addPort(panelPort, panelPort, !m_unticked.contains(panelPort));
    for (const SerialDeviceEntry &device : ListSerialDevices()) {
        const QString shown = device.byIdAlias.isEmpty() ? device.path
                                                         : device.path + QStringLiteral("  (") +
                                                               device.byIdAlias + QLatin1Char(')');
        addPort(device.path, shown, !m_unticked.contains(device.path));
    }
    for (const QString &address : recentAddresses)
        addPort(address, address, m_tickedAddresses.contains(address));
    // Needed even when nothing was added: clearing the list does not emit itemChanged, and the
    // greying depends on what is left.
    emit changed();
}

// Replaces the list without saving its ticks first, so choices made since the last offerPorts()
// are not remembered.
void ScopeBox::setOnlyPort(const QString &port) {
    m_ports->clear();
    addPort(port, port, true);
    emit changed();
}

void ScopeBox::setBauds(const std::vector<uint32_t> &bauds) {
    // The count serves as a yes or no. A rate without a box is ignored, and boxes whose rate is
    // missing from the list are unticked.
    for (QCheckBox *box : m_bauds)
        box->setChecked(std::count(bauds.begin(), bauds.end(), box->property("baud").toUInt()));
}

void ScopeBox::setFormats(const std::vector<int> &formats) {
    for (size_t f = 0; f < m_formats.size(); ++f)
        m_formats[f]->setChecked(std::count(formats.begin(), formats.end(), static_cast<int>(f)));
}

// The spin boxes clamp to 1 to 247, so 0 becomes 1. The two values are not compared with each
// other.
void ScopeBox::setStations(int first, int last) {
    m_first->setValue(first);
    m_last->setValue(last);
}

// Ports keep the order of the list, which becomes ScanPlan's port order. Greyed boxes are read
// like the others, since stationsOnly makes the plan pass over their ticks. lastFound stays unset
// here and is left to the caller.
ScanScope ScopeBox::scope(uint32_t panelBaud, int panelFormat, int panelStation) const {
    ScanScope s;
    for (int i = 0; i < m_ports->count(); ++i)
        if (m_ports->item(i)->checkState() == Qt::Checked)
            s.ports << m_ports->item(i)->data(kPathRole).toString();
    for (QCheckBox *box : m_bauds)
        if (box->isChecked())
            s.bauds.push_back(box->property("baud").toUInt());
    for (size_t f = 0; f < m_formats.size(); ++f)
        if (m_formats[f]->isChecked())
            s.formats.push_back(static_cast<int>(f));
    for (const QString &port : s.ports) {
        const std::optional<NetAddress> address = ParseNetAddress(port);
        if (address && !SetsLineSettings(address->transport))
            s.stationsOnly << port;
    }
    s.firstStation = m_first->value();
    s.lastStation = m_last->value();
    s.lastBaud = panelBaud;
    s.lastFormat = panelFormat;
    s.usedStation = panelStation;
    return s;
}

// Reads stationsOnly instead of judging the transport again, so the note tells what ScanPlan will
// do with this very scope. Serial ports get no line.
QString NetScopeNote(const ScanScope &scope) {
    QStringList lines;
    for (const QString &port : scope.ports) {
        if (!ParseNetAddress(port))
            continue;
        if (scope.stationsOnly.contains(port))
            lines << QStringLiteral(
                         "%1：只查找站号，按面板的 %2 %3（串口服务器的线路设置不由面板设定）")
                         .arg(port)
                         .arg(scope.lastBaud)
                         .arg(FormatText(scope.lastFormat));
        else
            lines << QStringLiteral("%1：各波特率和格式逐一发送给串口服务器").arg(port);
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tc

#include "moc_scope_box.cpp"
