/*
 * Shows the poller's stations in a table and passes the operator's changes back to it. The window
 * keeps no list of its own: row i is the poller's reading i, and a change of the list starts from
 * listed() and goes through change(), after which refresh() shows what the poller really holds.
 * Rows are redrawn when the poller reports a changed reading and once a second by the timer.
 * Filling a cell emits the same signal as the operator's edit, so m_filling tells the two apart.
 */
#include "overview/overview_window.h"

#include "overview/overview_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tc {

OverviewWindow::OverviewWindow(StationPoller &poller,
                               std::function<std::optional<uint8_t>()> panelStation,
                               QWidget *parent)
    : QWidget(parent, Qt::Window), m_poller(poller), m_panelStation(std::move(panelStation)) {
    setObjectName(QStringLiteral("OverviewWindow"));
    setWindowTitle(QStringLiteral("总览"));
    resize(860, 360);

    m_polling = new QCheckBox(QStringLiteral("轮询总览站"), this);
    m_polling->setObjectName(QStringLiteral("OverviewPolling"));
    m_polling->setToolTip(QStringLiteral("在面板自身的读取之间依次读取列表中的其他站；"
                                         "窗口关闭后照常读取"));
    m_station = new QSpinBox(this);
    m_station->setObjectName(QStringLiteral("OverviewStation"));
    // The same range AddOverviewStation accepts, so a value from this box is not turned away
    // there.
    m_station->setRange(1, 247);
    m_station->setPrefix(QStringLiteral("站 "));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("OverviewName"));
    m_name->setPlaceholderText(QStringLiteral("名称（可空）"));
    m_add = new QPushButton(QStringLiteral("添加"), this);
    m_add->setObjectName(QStringLiteral("OverviewAdd"));
    m_remove = new QPushButton(QStringLiteral("删除所选"), this);
    m_remove->setObjectName(QStringLiteral("OverviewRemove"));

    m_table = new QTableWidget(0, kOverviewColumns, this);
    m_table->setObjectName(QStringLiteral("OverviewTable"));
    QStringList headers;
    for (int c = 0; c < kOverviewColumns; ++c)
        headers << OverviewHeader(static_cast<OverviewColumn>(c));
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double-click is left out of the triggers, since it chooses the row; a name is edited with
    // the edit key or by clicking a selected cell.
    m_table->setEditTriggers(QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(60);
    m_hint = new QLabel(QStringLiteral("双击一行（或按回车），面板即转到该站。总览只读，不写入。"),
                        this);

    // Why a change of the list was refused (the user may not change it); hidden otherwise.
    m_refusal = new QLabel(this);
    m_refusal->setObjectName(QStringLiteral("OverviewRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_polling);
    top->addStretch();
    top->addWidget(m_station);
    top->addWidget(m_name);
    top->addWidget(m_add);
    top->addWidget(m_remove);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table);
    layout->addWidget(m_hint);
    layout->addWidget(m_refusal);

    connect(m_add, &QPushButton::clicked, this,
            [this] { addStation(m_station->value(), m_name->text()); });
    connect(m_name, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    connect(m_remove, &QPushButton::clicked, this, &OverviewWindow::removeSelected);
    connect(m_polling, &QCheckBox::toggled, this, &OverviewWindow::setPolling);
    // A double-click or Enter on a row (the view's activation; not while a name is edited).
    connect(m_table, &QTableWidget::activated, this,
            [this](const QModelIndex &index) { chooseRow(index.row()); });
    connect(m_table, &QTableWidget::cellChanged, this, &OverviewWindow::nameEdited);
    // The row menu: a load on the row's station (the load window takes it from there).
    auto *startLoad = new QAction(QStringLiteral("开始炉次…"), m_table);
    startLoad->setObjectName(QStringLiteral("OverviewStartLoad"));
    m_table->addAction(startLoad);
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(startLoad, &QAction::triggered, this, [this] {
        const std::vector<OverviewStation> stations = listed();
        // The row is looked up when the action fires and checked against the list, as currentRow()
        // is -1 when no cell is current.
        const int row = m_table->currentRow();
        if (row >= 0 && size_t(row) < stations.size())
            emit loadStartAsked(stations[size_t(row)].station);
    });
    connect(&m_poller, &StationPoller::readingChanged, this, &OverviewWindow::showRow);

    m_timer = new QTimer(this);
    // A silent station's count of seconds grows without any signal from the poller, so the rows
    // are redrawn each second.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &OverviewWindow::refresh);
    m_timer->start();

    // Runs after toggled is connected: with polling already on, this enters setPolling(true),
    // which finds the poller agreeing and saves nothing.
    m_polling->setChecked(m_poller.polling());
    refresh();
}

std::vector<OverviewStation> OverviewWindow::listed() const {
    std::vector<OverviewStation> list;
    for (const StationReading &r : m_poller.readings())
        list.push_back(r.id);
    return list;
}

void OverviewWindow::saveSettings() {
    OverviewSettings s;
    s.stations = listed();
    s.polling = m_poller.polling();
    SaveOverviewSettings(s);
}

void OverviewWindow::change(const std::vector<OverviewStation> &list, const QString &what) {
    // An empty answer means the list was taken and saved; otherwise it is the reason for refusing,
    // and the poller's list is unchanged.
    const QString why = m_poller.changeStations(list, what);
    m_refusal->setText(why.isEmpty() ? QString() : QStringLiteral("未更改：") + why);
    m_refusal->setVisible(!why.isEmpty());
    // Needed after a refusal too: it puts the kept name back over an edited cell.
    refresh();
}

void OverviewWindow::addStation(int station, const QString &name) {
    std::vector<OverviewStation> list = listed();
    // A station already listed is renamed rather than added twice; an address outside the range
    // ends here without a message.
    if (!AddOverviewStation(list, station, name))
        return;
    change(list, QStringLiteral("总览站点列表：添加站 %1").arg(station));
}

void OverviewWindow::removeSelected() {
    std::vector<OverviewStation> list = listed();
    std::vector<OverviewStation> kept;
    QStringList removed;
    // Row and list index agree, so the selected rows are the stations left out of kept: with rows
    // 0 and 2 of stations 1, 5, 9 selected, kept holds 5 and removed holds 1 and 9.
    for (size_t i = 0; i < list.size(); ++i)
        if (!m_table->selectionModel()->isRowSelected(static_cast<int>(i), {}))
            kept.push_back(list[i]);
        else
            removed << QString::number(list[i].station);
    if (removed.isEmpty())
        return;
    change(kept, QStringLiteral("总览站点列表：删除站 %1").arg(removed.join(QStringLiteral("、"))));
}

void OverviewWindow::setPolling(bool on) {
    // Called from code, this ticks the box, and toggled calls setPolling again; that inner call
    // switches the poller and saves, so the outer one finds nothing left to do below.
    if (m_polling->isChecked() != on)
        m_polling->setChecked(on); // comes back here through toggled
    if (m_poller.polling() == on)
        return;
    m_poller.setPolling(on);
    saveSettings();
}

void OverviewWindow::chooseRow(int row) {
    const auto &readings = m_poller.readings();
    if (row < 0 || row >= static_cast<int>(readings.size()))
        return;
    emit stationChosen(readings[static_cast<size_t>(row)].id.station);
}

void OverviewWindow::refresh() {
    const int n = static_cast<int>(m_poller.readings().size());
    if (m_table->rowCount() != n) {
        m_filling = true;
        m_table->setRowCount(n);
        m_filling = false;
    }
    for (int i = 0; i < n; ++i)
        showRow(i);
}

void OverviewWindow::showRow(int index) {
    const auto &readings = m_poller.readings();
    if (index < 0 || index >= static_cast<int>(readings.size()))
        return;
    // The list changed size since the last fill. refresh() first sets the row count, so its own
    // calls back here pass this test and the recursion ends.
    if (m_table->rowCount() != static_cast<int>(readings.size()))
        return refresh();
    const StationReading &r = readings[static_cast<size_t>(index)];
    // Asked at each redraw, since the panel may have moved to another station; without a callback
    // or a station no row is marked as its own.
    const std::optional<uint8_t> own = m_panelStation ? m_panelStation() : std::nullopt;
    const bool isOwn = own && *own == r.id.station;
    const auto texts = OverviewRowTexts(r, QDateTime::currentMSecsSinceEpoch(), isOwn,
                                        isOwn && m_panelSilence ? m_panelSilence() : QString());
    m_filling = true;
    for (int c = 0; c < kOverviewColumns; ++c) {
        QTableWidgetItem *item = m_table->item(index, c);
        if (!item) {
            item = new QTableWidgetItem;
            if (c != static_cast<int>(OverviewColumn::Name))
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(index, c, item);
        }
        // Unchanged texts are left alone, so the redraw each second touches just the cells that
        // differ.
        if (item->text() != texts[static_cast<size_t>(c)])
            item->setText(texts[static_cast<size_t>(c)]);
    }
    m_filling = false;
}

void OverviewWindow::nameEdited(int row, int column) {
    // Signals from the window's own filling are dropped here; taken as edits, they would send the
    // list back to the poller on each redraw.
    if (m_filling || column != static_cast<int>(OverviewColumn::Name))
        return;
    std::vector<OverviewStation> list = listed();
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    OverviewStation &station = list[static_cast<size_t>(row)];
    station.name = m_table->item(row, column)->text().trimmed();
    // Refused, the row shows the name kept.
    change(list,
           QStringLiteral("总览站点列表：站 %1 改名为“%2”").arg(station.station).arg(station.name));
}

} // namespace tc

#include "moc_overview_window.cpp"
