/*
 * Shows a monitor's alarm book in two tabs, one listing the current alarms and one the history,
 * and sends the user's actions back to that monitor. The window keeps no alarms of its own:
 * refresh() reads the book again and fills the station filters, the list and the history table
 * from it. The monitor's changed signal reaches refresh() through a short timer, while an action
 * calls it directly once the monitor has answered. Outcomes end up in the note under the list, and
 * refusals raised here are logged through the monitor as well.
 */
#include "alarm/alarm_window.h"

#include "alarm/alarm_list_model.h"
#include "alarm/alarm_monitor.h"
#include "alarm/alarm_shelve_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <set>

namespace tc {

namespace {

QPushButton *Button(const char *name, const char *caption, QWidget *parent) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The entry 全部 carries -1 because priorities count from 0, so 0 could not stand for "no filter".
// PriorityOf relies on this.
QComboBox *PriorityBox(const char *name, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItem(QStringLiteral("全部"), -1);
    for (int p = 0; p < kAlarmPriorityCount; ++p)
        box->addItem(AlarmPriorityText(static_cast<AlarmPriority>(p)), p);
    return box;
}

// The entry 全部 carries 0, and a box with no entries also reads as 0, so both mean no station
// filter. Data 3 gives station 3.
std::optional<uint8_t> StationOf(const QComboBox *box) {
    const int s = box->currentData().toInt();
    return s > 0 ? std::optional<uint8_t>(static_cast<uint8_t>(s)) : std::nullopt;
}

// Tests for >= 0, unlike StationOf, since 0 is a real priority here and only the -1 of PriorityBox
// means no filter.
std::optional<AlarmPriority> PriorityOf(const QComboBox *box) {
    const int p = box->currentData().toInt();
    return p >= 0 ? std::optional<AlarmPriority>(static_cast<AlarmPriority>(p)) : std::nullopt;
}

// Quotes a field only when a comma, a quote or a line feed would break the row, and doubles the
// quotes inside: a,"b" becomes "a,""b""". The text is taken by value because replace() changes it
// in place.
QString CsvField(QString text) {
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return text;
}

// In the same order as HistoryFields; the table's header and the CSV's first row both come from
// here.
const char *const kHistoryHeads[] = {"时间",   "站",     "报警",   "优先级", "事件",
                                     "原状态", "新状态", "操作者", "值",     "备注"};
// Has to equal the number of heads and of the fields HistoryFields returns, since fillHistory
// indexes the fields up to it. A new column means changing all three.
constexpr int kHistoryColumns = 10;

// One transition as display text, used by both the table and the export, so the two show the same
// wording. CSV quoting is left to the export, as the table needs the plain text.
QStringList HistoryFields(const AlarmTransition &t) {
    return {AlarmTimeText(t.wallMs),
            QStringLiteral("站 %1").arg(t.key.station),
            AlarmSourceText(t.key.source),
            AlarmPriorityText(t.priority),
            AlarmEventText(t.event),
            AlarmStateText(t.from),
            AlarmStateText(t.to),
            t.who,
            t.value,
            t.reason};
}

} // namespace

// Widgets made here without a parent get one when a layout or the tab widget takes them in. The
// order below matters in places: signals are connected after the first values are set, and
// applyAccess() needs the buttons to be in the window already.
AlarmWindow::AlarmWindow(AlarmMonitor &monitor, QWidget *parent)
    : QWidget(parent, Qt::Window), m_monitor(monitor), m_model(new AlarmListModel(this)),
      m_tabs(new QTabWidget(this)), m_list(new QTableView), m_station(new QComboBox),
      m_priority(PriorityBox("AlarmPriorityFilter", this)),
      m_outOfService(new QCheckBox(QStringLiteral("显示停用"))), m_note(new QLabel),
      m_history(new QTableWidget(0, kHistoryColumns)), m_historyStation(new QComboBox),
      m_historyPriority(PriorityBox("HistoryPriorityFilter", this)), m_from(new QDateTimeEdit),
      m_to(new QDateTimeEdit), m_flash(new QTimer(this)), m_refresh(new QTimer(this)) {
    setObjectName(QStringLiteral("AlarmWindow"));
    setWindowTitle(QStringLiteral("报警"));
    resize(900, 560);

    // 当前报警
    auto *now = new QWidget;
    m_station->setObjectName(QStringLiteral("AlarmStationFilter"));
    m_outOfService->setObjectName(QStringLiteral("AlarmShowOutOfService"));
    m_list->setObjectName(QStringLiteral("AlarmList"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(22);
    m_list->horizontalHeader()->setStretchLastSection(true);
    // A header ignores widths for columns it does not have, so these come after setModel().
    m_list->setColumnWidth(AlarmListModel::Time, 150);
    m_list->setColumnWidth(AlarmListModel::Station, 60);
    m_list->setColumnWidth(AlarmListModel::Name, 90);
    m_list->setColumnWidth(AlarmListModel::Priority, 60);
    m_list->setColumnWidth(AlarmListModel::State, 110);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("站:")));
    filters->addWidget(m_station);
    filters->addWidget(new QLabel(QStringLiteral("优先级:")));
    filters->addWidget(m_priority);
    filters->addWidget(m_outOfService);
    filters->addStretch();
    auto *buttons = new QHBoxLayout;
    QPushButton *ackSelected = Button("AckSelected", "确认所选", now);
    QPushButton *ackVisible = Button("AckAllVisible", "确认全部可见", now);
    QPushButton *shelve = Button("ShelveSelected", "搁置…", now);
    QPushButton *outOfService = Button("OutOfServiceSelected", "停用所选", now);
    QPushButton *inService = Button("InServiceSelected", "恢复使用所选", now);
    QPushButton *reload = Button("ReloadAlarmSettings", "重新载入设置", now);
    // The reload button is left out of this row and added after the stretch, which sets it apart
    // at the right edge.
    for (QPushButton *b : {ackSelected, ackVisible, shelve, outOfService, inService})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(reload);
    m_note->setObjectName(QStringLiteral("AlarmNote"));
    m_note->setWordWrap(true);
    auto *nowLayout = new QVBoxLayout(now);
    nowLayout->addLayout(filters);
    nowLayout->addWidget(m_list, 1);
    nowLayout->addLayout(buttons);
    nowLayout->addWidget(m_note);
    m_tabs->addTab(now, QStringLiteral("当前报警"));

    // 历史
    auto *past = new QWidget;
    m_history->setObjectName(QStringLiteral("AlarmHistory"));
    m_historyStation->setObjectName(QStringLiteral("HistoryStationFilter"));
    m_from->setObjectName(QStringLiteral("HistoryFrom"));
    m_to->setObjectName(QStringLiteral("HistoryTo"));
    QStringList heads;
    for (const char *h : kHistoryHeads)
        heads << QString::fromUtf8(h);
    m_history->setHorizontalHeaderLabels(heads);
    m_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_history->verticalHeader()->hide();
    m_history->verticalHeader()->setDefaultSectionSize(22);
    m_history->horizontalHeader()->setStretchLastSection(true);
    m_history->setColumnWidth(0, 150);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    m_from->setDisplayFormat(format);
    m_to->setDisplayFormat(format);
    // The range runs from 7 days back to 1 day ahead, so transitions of the coming day still fall
    // inside it. Both ends are set before their signals are connected, so neither starts a fill of
    // the table.
    m_from->setDateTime(QDateTime::currentDateTime().addDays(-7));
    m_to->setDateTime(QDateTime::currentDateTime().addDays(1));
    QPushButton *exportCsv = Button("ExportHistory", "导出 CSV…", past);
    auto *historyFilters = new QHBoxLayout;
    historyFilters->addWidget(new QLabel(QStringLiteral("站:")));
    historyFilters->addWidget(m_historyStation);
    historyFilters->addWidget(new QLabel(QStringLiteral("优先级:")));
    historyFilters->addWidget(m_historyPriority);
    historyFilters->addWidget(new QLabel(QStringLiteral("从:")));
    historyFilters->addWidget(m_from);
    historyFilters->addWidget(new QLabel(QStringLiteral("到:")));
    historyFilters->addWidget(m_to);
    historyFilters->addStretch();
    historyFilters->addWidget(exportCsv);
    auto *pastLayout = new QVBoxLayout(past);
    pastLayout->addLayout(historyFilters);
    pastLayout->addWidget(m_history, 1);
    m_tabs->addTab(past, QStringLiteral("历史"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    connect(&m_monitor, &AlarmMonitor::accessChanged, this, &AlarmWindow::applyAccess);
    // Finds the buttons by name among the window's children, so it can only run once addTab() has
    // taken both pages in.
    applyAccess();
    connect(ackSelected, &QPushButton::clicked, this, &AlarmWindow::acknowledgeSelected);
    connect(ackVisible, &QPushButton::clicked, this, &AlarmWindow::acknowledgeAllVisible);
    connect(shelve, &QPushButton::clicked, this, &AlarmWindow::shelveSelected);
    connect(outOfService, &QPushButton::clicked, this, [this] { setSelectedInService(false); });
    connect(inService, &QPushButton::clicked, this, [this] { setSelectedInService(true); });
    // The note shows either the success text or the reason the monitor gave; the lists are read
    // again in both cases.
    connect(reload, &QPushButton::clicked, this, [this] {
        QString why;
        m_note->setText(m_monitor.reloadSettings(&why) ? QStringLiteral("报警设置已重新载入")
                                                       : why);
        refresh();
    });
    // activated is emitted for a user's choice only, so the rebuilding of the boxes in
    // fillStations() does not set filters or fill the history by itself.
    connect(m_station, &QComboBox::activated, this,
            [this] { m_model->setStationFilter(StationOf(m_station)); });
    connect(m_priority, &QComboBox::activated, this,
            [this] { m_model->setPriorityFilter(PriorityOf(m_priority)); });
    connect(m_outOfService, &QCheckBox::toggled, m_model, &AlarmListModel::setShowOutOfService);
    connect(m_historyStation, &QComboBox::activated, this, &AlarmWindow::fillHistory);
    connect(m_historyPriority, &QComboBox::activated, this, &AlarmWindow::fillHistory);
    connect(m_from, &QDateTimeEdit::dateTimeChanged, this, &AlarmWindow::fillHistory);
    connect(m_to, &QDateTimeEdit::dateTimeChanged, this, &AlarmWindow::fillHistory);
    connect(exportCsv, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出报警历史"),
                                                          QStringLiteral("alarm-history.csv"),
                                                          QStringLiteral("CSV 文件 (*.csv)"));
        // An empty path means the file dialog was cancelled.
        if (path.isEmpty())
            return;
        QString error;
        if (!exportHistory(path, &error)) {
            m_note->setText(error);
            m_monitor.logRefusal(error);
        }
    });

    m_flash->setInterval(kFlashMs);
    connect(m_flash, &QTimer::timeout, this, &AlarmWindow::flash);
    m_flash->start();
    // Many transitions at once (a line of stations coming back) make one refresh.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(100);
    connect(m_refresh, &QTimer::timeout, this, &AlarmWindow::refresh);
    connect(&m_monitor, &AlarmMonitor::changed, this, [this] {
        // A running timer is not started again, since that would put the refresh off with every
        // change and a steady stream could hold it back for good. Changes at 0, 40 and 90 ms give
        // one refresh at about 100 ms.
        if (!m_refresh->isActive())
            m_refresh->start();
    });
    // The first fill; without it the window would stay empty until the monitor reports a change.
    refresh();
}

void AlarmWindow::flash() {
    m_lit = !m_lit;
    m_model->setFlashPhase(m_lit);
}

// Collects the stations from the current alarms and the history, so a station with nothing but
// past transitions can still be chosen. The set removes duplicates and gives ascending order.
void AlarmWindow::fillStations() {
    std::set<uint8_t> stations;
    for (const auto &[key, a] : m_monitor.book().all())
        stations.insert(key.station);
    for (const AlarmTransition &t : m_monitor.book().history())
        stations.insert(t.key.station);
    for (QComboBox *box : {m_station, m_historyStation}) {
        const int chosen = box->currentData().toInt();
        if (box->count() == static_cast<int>(stations.size()) + 1)
            continue;
        box->clear();
        box->addItem(QStringLiteral("全部"), 0);
        for (uint8_t s : stations)
            box->addItem(QStringLiteral("站 %1").arg(s), s);
        // findData() gives -1 when the chosen station is no longer listed, and max() turns that
        // into row 0, 全部. On the first call the box is empty, so the choice reads as 0 and lands
        // on 全部 too.
        box->setCurrentIndex(std::max(0, box->findData(chosen)));
    }
}

void AlarmWindow::refresh() {
    // Comes before fillHistory(), which reads its station filter from one of these boxes.
    fillStations();
    // Keep the selection by alarm across the new rows.
    const std::vector<AlarmKey> selected = selectedKeys();
    // The selected keys have to be taken before this, because afterwards a row number may belong
    // to another alarm.
    m_model->refresh(m_monitor.book());
    if (!selected.empty()) {
        // Selects across all columns, because selectedKeys() uses selectedRows(), which reports
        // only rows selected in full. Alarms that have left the list simply drop out of the
        // selection.
        QItemSelection keep;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (std::find(selected.begin(), selected.end(), m_model->alarmAt(row).key) !=
                selected.end())
                keep.select(m_model->index(row, 0),
                            m_model->index(row, AlarmListModel::ColumnCount - 1));
        m_list->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    }
    // Hands the current phase over again so that the new rows flash in step with the timer.
    m_model->setFlashPhase(m_lit);
    fillHistory();
}

// Applies the filters of the history tab together, a missing one letting everything through. The
// table and the export both use it, so a file holds the rows on show.
std::vector<AlarmTransition> AlarmWindow::historyShown() const {
    std::vector<AlarmTransition> out;
    const std::optional<uint8_t> station = StationOf(m_historyStation);
    const std::optional<AlarmPriority> priority = PriorityOf(m_historyPriority);
    const int64_t from = m_from->dateTime().toMSecsSinceEpoch();
    const int64_t to = m_to->dateTime().toMSecsSinceEpoch();
    const auto &h = m_monitor.book().history();
    // Walks the book's history backwards to put the newest first.
    for (auto it = h.rbegin(); it != h.rend(); ++it) {
        if (station && it->key.station != *station)
            continue;
        if (priority && it->priority != *priority)
            continue;
        // Both ends are included: with a range of 1000 to 2000, a transition at 2000 stays and one
        // at 2001 is left out.
        if (it->wallMs < from || it->wallMs > to)
            continue;
        out.push_back(*it);
    }
    return out;
}

// Updates are off while the cells are filled, so the table is painted once and not for every cell.
void AlarmWindow::fillHistory() {
    const std::vector<AlarmTransition> rows = historyShown();
    m_history->setUpdatesEnabled(false);
    // Surplus rows go together with their items, while added rows start without any, which is why
    // item() can be null below. Existing items are reused and only their text changes.
    m_history->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const QStringList fields = HistoryFields(rows[static_cast<size_t>(r)]);
        for (int c = 0; c < kHistoryColumns; ++c) {
            QTableWidgetItem *item = m_history->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_history->setItem(r, c, item);
            }
            item->setText(fields[c]);
        }
    }
    m_history->setUpdatesEnabled(true);
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed export leaves
// an earlier file at that path as it was. The error pointer may be null.
bool AlarmWindow::exportHistory(const QString &path, QString *error) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, f.errorString());
        return false;
    }
    QStringList heads;
    for (const char *h : kHistoryHeads)
        heads << QString::fromUtf8(h);
    // The UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding and show the
    // Chinese text properly.
    QByteArray out("\xEF\xBB\xBF");
    out += heads.join(QLatin1Char(',')).toUtf8() + "\r\n";
    for (const AlarmTransition &t : historyShown()) {
        QStringList fields = HistoryFields(t);
        // Each field is quoted before the join, since afterwards a comma in a value could not be
        // told from a separator. The heads contain none and are joined as they are.
        for (QString &field : fields)
            field = CsvField(field);
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    f.write(out);
    // Also false when the write() above failed, so that result needs no check of its own.
    if (!f.commit()) {
        if (error)
            *error = QStringLiteral("无法写入 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Returns keys, not rows, so that the caller can hold on to them while the list changes.
std::vector<AlarmKey> AlarmWindow::selectedKeys() const {
    std::vector<AlarmKey> out;
    if (!m_list->selectionModel())
        return out;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        if (i.row() < m_model->rowCount())
            out.push_back(m_model->alarmAt(i.row()).key);
    return out;
}

// Joins what was done and what was refused into one note, the done part first, and logs only the
// refusals. With both lists empty the note is cleared.
void AlarmWindow::say(const QStringList &done, const QStringList &refused) {
    QString text = done.join(QStringLiteral("；"));
    if (!refused.isEmpty()) {
        const QString no = refused.join(QStringLiteral("；"));
        m_monitor.logRefusal(no);
        text = text.isEmpty() ? no : text + QStringLiteral("；") + no;
    }
    m_note->setText(text);
}

// An empty list is answered here with a refusal and does not reach the monitor.
void AlarmWindow::acknowledge(const std::vector<AlarmKey> &keys) {
    if (keys.empty()) {
        say({}, {QStringLiteral("没有可确认的报警")});
        return;
    }
    const AlarmActionOutcome o = m_monitor.acknowledge(keys);
    report(o, QStringLiteral("已确认 %1 个报警").arg(o.done));
}

// A denial covers the whole action and replaces the note; otherwise some alarms may be done and
// others refused, and say() shows both. With two done and one refused the note reads 已确认 2
// 个报警；followed by the reason.
void AlarmWindow::report(const AlarmActionOutcome &outcome, const QString &done) {
    if (!outcome.denied.isEmpty())
        m_note->setText(outcome.denied); // logged by the monitor already
    else
        say(outcome.done ? QStringList{done} : QStringList{}, outcome.refused);
    // Shows the new states at once, without waiting for the timer behind the changed signal.
    refresh();
}

void AlarmWindow::acknowledgeSelected() { acknowledge(selectedKeys()); }

// Goes by the model's rows, not the whole book, and passes on only the unacknowledged ones. If
// there are none, acknowledge() says so.
void AlarmWindow::acknowledgeAllVisible() {
    std::vector<AlarmKey> keys;
    for (const Alarm &a : m_model->rows())
        if (AlarmUnacked(a.status.state))
            keys.push_back(a.key);
    acknowledge(keys);
}

void AlarmWindow::shelveSelected() {
    // Taken before the dialog opens: exec() runs an event loop in which a refresh can move the
    // rows, and the keys still name the alarms the user picked.
    const std::vector<AlarmKey> keys = selectedKeys();
    if (keys.empty()) {
        say({}, {QStringLiteral("请先选择要搁置的报警")});
        return;
    }
    QStringList names;
    for (const AlarmKey &k : keys)
        names << AlarmName(k);
    AlarmShelveDialog dialog(names.join(QStringLiteral("、")), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    shelve(keys, dialog.durationMs(), dialog.reason());
}

// The part of shelving without the dialog; the duration is in milliseconds.
void AlarmWindow::shelve(const std::vector<AlarmKey> &keys, int64_t durationMs,
                         const QString &reason) {
    const AlarmActionOutcome o = m_monitor.shelve(keys, durationMs, reason);
    report(o, QStringLiteral("已搁置 %1 个报警").arg(o.done));
}

void AlarmWindow::setSelectedInService(bool inService) {
    const std::vector<AlarmKey> keys = selectedKeys();
    if (keys.empty()) {
        say({}, {QStringLiteral("请先选择报警")});
        return;
    }
    const AlarmActionOutcome o = m_monitor.setInService(keys, inService);
    report(o, inService ? QStringLiteral("已恢复使用 %1 个报警").arg(o.done)
                        : QStringLiteral("已停用 %1 个报警").arg(o.done));
}

// An empty refusal means the user may do it. Runs again on each accessChanged; the tooltip is set
// whether or not the button is enabled.
void AlarmWindow::applyAccess() {
    const auto set = [this](const char *name, AlarmAccess access) {
        if (auto *b = findChild<QPushButton *>(QString::fromLatin1(name))) {
            b->setEnabled(m_monitor.accessRefusal(access).isEmpty());
            b->setToolTip(m_monitor.accessNeeds(access));
        }
    };
    // These names must match those given to Button() in the constructor, as a name that finds no
    // button is passed over.
    for (const char *name : {"AckSelected", "AckAllVisible", "ShelveSelected"})
        set(name, AlarmAccess::Acknowledge);
    for (const char *name : {"OutOfServiceSelected", "InServiceSelected", "ReloadAlarmSettings"})
        set(name, AlarmAccess::Settings);
}

} // namespace tc

#include "moc_alarm_window.cpp"
