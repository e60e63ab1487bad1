/*
 * Runs the search for a controller from a window: it turns the chosen scope into a plan, hands it
 * to the ScanEngine and lists the results as they arrive. The panel is reached only through the
 * callbacks of PanelSide. startScan closes the panel's port if it was open, and scanFinished opens
 * it again, on the engine's finished signal. Afterwards the results can be put to use in the
 * panel, added to the overview's stations or saved as CSV. Table rows and engine results share
 * their index, which the actions on a selected row rely on.
 */
#include "find/find_window.h"

#include "find/scan_engine.h"
#include "find/scope_box.h"
#include "overview/station_list.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tc {
namespace {

// "2 分 05 秒", "12 秒"
QString DurationText(int64_t us) {
    // Rounds up, so a remainder below one second still shows as 1 and not 0. 59,000,001 us becomes
    // 60 s and is shown as "1 分 00 秒".
    const int64_t s = (us + 999'999) / 1'000'000;
    if (s < 60)
        return QStringLiteral("%1 秒").arg(s);
    return QStringLiteral("%1 分 %2 秒").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QPushButton *Button(QWidget *parent, const char *name, const char *caption) {
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// addRow fills its cells in this order; a column added here needs a cell there at the same place.
constexpr const char *kColumns[] = {"端口", "波特率", "格式", "站号", "应答", "响应时间 (ms)"};

} // namespace

FindWindow::FindWindow(PanelSide panel, QWidget *parent)
    : QWidget(parent, Qt::Window), m_panel(std::move(panel)), m_scope(new ScopeBox(this)),
      m_engine(new ScanEngine(this)), m_expected(new QLabel(this)), m_left(new QLabel(this)),
      m_summary(new QLabel(this)), m_progress(new QProgressBar(this)),
      m_table(new QTableWidget(0, static_cast<int>(std::size(kColumns)), this)),
      m_stopAtFirst(new QCheckBox(QStringLiteral("找到温控仪后停止"), this)),
      m_clock(new QTimer(this)) {
    setObjectName(QStringLiteral("FindWindow"));
    setWindowTitle(QStringLiteral("查找温控仪"));
    m_expected->setObjectName(QStringLiteral("FindExpected"));
    m_left->setObjectName(QStringLiteral("FindLeft"));
    m_summary->setObjectName(QStringLiteral("FindSummary"));
    m_summary->setWordWrap(true);
    m_progress->setObjectName(QStringLiteral("FindProgress"));
    m_stopAtFirst->setObjectName(QStringLiteral("FindStopAtFirst"));
    m_stopAtFirst->setChecked(true);
    m_table->setObjectName(QStringLiteral("FindResults"));
    QStringList headers;
    for (const char *c : kColumns)
        headers << QString::fromUtf8(c);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();

    // The order of these calls is the order on screen, as buildNetNote and buildButtons add to the
    // layout themselves. buildButtons must come after the layout exists and before the bottom row,
    // which takes m_use and m_save, and before buildOverviewButton, which connects to m_start.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scope);
    layout->addWidget(m_stopAtFirst);
    layout->addWidget(m_expected);
    buildNetNote(layout);
    buildButtons();
    layout->addWidget(m_progress);
    layout->addWidget(m_left);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_summary);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_use);
    bottom->addWidget(buildOverviewButton());
    bottom->addWidget(m_save);
    layout->addLayout(bottom);
    resize(720, 560);

    // The time left is shown once a second from the plan, not counted down blindly.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &FindWindow::showProgress);
    connect(m_scope, &ScopeBox::changed, this, &FindWindow::showExpected);
    connect(m_engine, &ScanEngine::probeEnded, this, &FindWindow::showProgress);
    connect(m_engine, &ScanEngine::resultAdded, this, &FindWindow::addRow);
    connect(m_engine, &ScanEngine::finished, this, &FindWindow::scanFinished);
    // Each port's reason stays: the summary at the end repeats them all.
    connect(m_engine, &ScanEngine::portFailed, this,
            [this](const QString &, const QString &reason) {
                m_summary->setText(m_engine->tally().portNotes.join(QLatin1Char('\n')));
                Q_UNUSED(reason);
            });
    // Comes after the connects, so that a change it causes in the scope box reaches showExpected.
    refreshScope();
}

FindWindow::~FindWindow() = default;

void FindWindow::buildButtons() {
    m_start = Button(this, "FindStart", "开始");
    m_cancel = Button(this, "FindCancel", "取消");
    m_use = Button(this, "FindUse", "使用");
    m_save = Button(this, "FindSave", "保存 CSV…");
    // Nothing runs and nothing has been found yet; startScan and scanFinished switch these buttons
    // from here on.
    m_cancel->setEnabled(false);
    m_use->setEnabled(false);
    m_save->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, &FindWindow::startScan);
    connect(m_cancel, &QPushButton::clicked, this, &FindWindow::cancelScan);
    connect(m_use, &QPushButton::clicked, this, &FindWindow::useSelected);
    connect(m_save, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存查找结果"),
                                                          QStringLiteral("查找结果.csv"),
                                                          QStringLiteral("CSV (*.csv)"));
        // An empty path means that the dialog was dismissed, which is no failure and leaves the
        // summary alone.
        if (!path.isEmpty() && !saveCsv(path))
            m_summary->setText(QStringLiteral("无法写入 %1").arg(path));
    });
    auto *row = new QHBoxLayout;
    row->addWidget(m_start);
    row->addWidget(m_cancel);
    row->addStretch();
    // The cast holds because the constructor has installed a QVBoxLayout before calling this.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
}

void FindWindow::refreshScope() {
    // The scope in the boxes belongs to the running scan, so the offered ports are left alone
    // until it is over.
    if (m_engine->running())
        return;
    m_scope->offerPorts(m_panel.portText(),
                        m_panel.recentAddresses ? m_panel.recentAddresses() : QStringList());
}

// Under the expected duration: what the scan does with each network address ticked.
void FindWindow::buildNetNote(QVBoxLayout *layout) {
    m_netNote = new QLabel(this);
    m_netNote->setObjectName(QStringLiteral("FindNetNote"));
    m_netNote->setWordWrap(true);
    m_netNote->hide();
    layout->addWidget(m_netNote);
}

// An empty note hides the label, so it takes no room in the layout.
void FindWindow::showNetNote(const ScanScope &scope) {
    const QString note = NetScopeNote(scope);
    m_netNote->setText(note);
    m_netNote->setVisible(!note.isEmpty());
}

// Builds a plan just to count and time it; no probe is made. It is also the one place that enables
// the start button, which is why scanFinished ends with it. A scope without probes keeps the
// button off.
void FindWindow::showExpected() {
    const ScanScope scope = scanScope();
    showNetNote(scope);
    const ScanPlan plan(scope);
    m_expected->setText(QStringLiteral("共 %1 次探测，无应答时约 %2")
                            .arg(plan.total())
                            .arg(DurationText(plan.silentLeftUs(kTurnaroundFloorUs))));
    m_start->setEnabled(plan.total() > 0 && !m_engine->running());
}

void FindWindow::showProgress() {
    // A QProgressBar with both minimum and maximum at 0 shows a busy animation, so an empty plan
    // still gets a maximum of 1.
    m_progress->setMaximum(std::max(1, m_engine->probesTotal()));
    m_progress->setValue(m_engine->plannedDone());
    // Once the engine has stopped the label is not written again here, and scanFinished clears it.
    if (m_engine->running())
        m_left->setText(QStringLiteral("剩余最长约 %1").arg(DurationText(m_engine->worstLeftUs())));
}

// Both refusals come before anything is touched, so a refused start keeps the old results and the
// state of the panel's port.
bool FindWindow::startScan() {
    if (m_engine->running())
        return false;
    if (m_panel.communicating()) {
        m_summary->setText(QStringLiteral("面板正在通讯：请先取消“通讯”，再开始查找。"));
        return false;
    }
    m_table->setRowCount(0);
    m_summary->clear();
    // The scan needs the device to itself; the panel gets its port back at the end.
    m_reopenPanelPort = m_panel.portOpen();
    // The flag is taken before the port is closed; read afterwards it would say closed, and
    // scanFinished would not open the port again.
    if (m_reopenPanelPort)
        m_panel.setPortOpen(false);
    // The box is read once, before the engine starts; ticking it during the scan counts for the
    // next one.
    m_engine->setStopAtFirstFind(m_stopAtFirst->isChecked());
    m_engine->start(scanScope());
    m_start->setEnabled(false);
    m_cancel->setEnabled(true);
    m_use->setEnabled(false);
    m_save->setEnabled(false);
    // Stays locked until scanFinished, so the boxes go on showing the scope that is being scanned.
    m_scope->setEnabled(false);
    // Keeps the time left moving during a long probe, when no probeEnded signal arrives.
    m_clock->start();
    showProgress();
    return true;
}

// Only asks the engine to stop. The port, the scope and the other buttons come back in
// scanFinished, when the engine signals its end.
void FindWindow::cancelScan() {
    m_engine->cancel();
    m_cancel->setEnabled(false);
}

// Appends one row for each result signalled. useSelected and addFoundToOverview use the row number
// as an index into the engine's results, so sorting the table or leaving out a result would make
// them pick the wrong device.
void FindWindow::addRow(const ScanResult &r) {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QString cells[] = {r.setting.port,
                             QString::number(r.setting.baud),
                             FormatText(r.setting.format),
                             QString::number(r.station),
                             r.what,
                             QString::number(r.responseMs, 'f', 1)};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
        m_table->setItem(row, c, new QTableWidgetItem(cells[c]));
    m_table->resizeColumnsToContents();
    // Selects the first controller found, but leaves a selection alone that is already there, be
    // it an earlier controller or the user's own choice.
    if (r.verdict == ProbeVerdict::Controller && m_table->selectedItems().isEmpty())
        m_table->selectRow(row);
}

void FindWindow::scanFinished(bool cancelled) {
    m_clock->stop();
    showProgress();
    // Ended at the first find or with every probe made: the bar says it is over. A cancel
    // leaves it where the scan stopped.
    if (!cancelled)
        m_progress->setValue(m_progress->maximum());
    // The last controller in the results wins: with stations 3 and 7 found in that order, 7 is
    // kept. A scan without a controller leaves the earlier find in place.
    for (const ScanResult &r : m_engine->results())
        if (r.verdict == ProbeVerdict::Controller)
            m_lastFound = ScanFind{r.setting, r.station};
    m_left->clear();
    m_summary->setText(ScanSummary(m_engine->tally()));
    // Opens the port only if startScan closed it and nobody has opened it since.
    if (m_reopenPanelPort && !m_panel.portOpen())
        m_panel.setPortOpen(true);
    m_reopenPanelPort = false;
    m_cancel->setEnabled(false);
    m_scope->setEnabled(true);
    m_use->setEnabled(!m_engine->results().empty());
    m_save->setEnabled(!m_engine->results().empty());
    // Comes last, so that the plan is worked out with the new m_lastFound and the start button is
    // enabled again.
    showExpected();
}

// The scope box gets the panel's current settings at the time of the call, and the last find is
// added here because the box does not hold it.
ScanScope FindWindow::scanScope() const {
    ScanScope scope = m_scope->scope(m_panel.baud(), m_panel.format(), m_panel.station());
    scope.lastFound = m_lastFound;
    return scope;
}

// An empty answer means permission, and so does having no check set. A refusal goes to the
// summary, so callers only have to return.
bool FindWindow::allowed(const QString &what) {
    const QString why = m_access ? m_access(what) : QString();
    if (!why.isEmpty())
        m_summary->setText(QStringLiteral("未执行：") + why);
    return why.isEmpty();
}

bool FindWindow::useSelected() {
    if (!allowed(QStringLiteral("查找向导：使用")))
        return false;
    const std::vector<ScanResult> &results = m_engine->results();
    // The row is -1 when the table has no current one. The upper bound keeps a row from indexing
    // past the engine's results.
    int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(results.size())) {
        // Falls back to the first controller: for another device followed by a controller, row 1
        // is taken. With no controller at all row 0 is taken, and with no results row stays -1 and
        // the method returns false below.
        row = -1;
        for (size_t i = 0; i < results.size() && row < 0; ++i)
            if (results[i].verdict == ProbeVerdict::Controller)
                row = static_cast<int>(i);
        if (row < 0 && !results.empty())
            row = 0; // another device, after asking
    }
    if (row < 0 || m_engine->running())
        return false;
    const ScanResult &chosen = results[static_cast<size_t>(row)];
    if (chosen.verdict != ProbeVerdict::Controller) {
        QMessageBox ask(QMessageBox::Question, QStringLiteral("使用其他设备"),
                        QStringLiteral("%1 站号 %2 不像是温控仪：\n%3\n仍然使用它吗？")
                            .arg(chosen.setting.port)
                            .arg(chosen.station)
                            .arg(chosen.what),
                        QMessageBox::NoButton, this);
        QPushButton *yes = ask.addButton(QStringLiteral("使用"), QMessageBox::AcceptRole);
        ask.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        ask.exec();
        // Closing the dialog in any other way counts as a no, and the window stays open for
        // another choice.
        if (ask.clickedButton() != yes)
            return false;
    }
    // Handed over before close(), as chosen refers into the engine's results and closing calls the
    // engine's cancel().
    m_panel.use(chosen);
    close();
    return true;
}

void FindWindow::closeEvent(QCloseEvent *event) {
    m_engine->cancel();
    QWidget::closeEvent(event);
}

bool FindWindow::saveCsv(const QString &path) {
    QFile file(path);
    // Truncates an existing file at once, so a write that fails afterwards does not leave the old
    // content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray csv = ResultsCsv(m_engine->results());
    // QFile buffers, so a full disk may show only at the flush; both the byte count and the flush
    // have to succeed.
    return file.write(csv) == csv.size() && file.flush();
}

// Needs m_start, so buildButtons has to run first.
QPushButton *FindWindow::buildOverviewButton() {
    m_addToOverview = Button(this, "FindAddToOverview", "加入总览");
    m_addToOverview->setToolTip(QStringLiteral("把找到的温控仪的站号加入总览的站点列表"));
    m_addToOverview->setEnabled(false);
    connect(m_addToOverview, &QPushButton::clicked, this, &FindWindow::addFoundToOverview);
    // Only once a scan has ended with a controller among its results.
    connect(m_engine, &ScanEngine::finished, this, [this] {
        const auto &results = m_engine->results();
        m_addToOverview->setEnabled(
            std::any_of(results.begin(), results.end(),
                        [](const ScanResult &r) { return r.verdict == ProbeVerdict::Controller; }));
    });
    // A new scan's results replace the old ones.
    connect(m_start, &QPushButton::clicked, this, [this] { m_addToOverview->setEnabled(false); });
    return m_addToOverview;
}

// Picks one result to stand for a line, then adds the controllers that share its port, baud rate
// and format. If the selected row is not a controller, the first controller found stands in for
// it.
bool FindWindow::addFoundToOverview() {
    if (!allowed(QStringLiteral("查找向导：加入总览")))
        return false;
    const std::vector<ScanResult> &results = m_engine->results();
    if (m_engine->running())
        return false;
    const auto isController = [](const ScanResult &r) {
        return r.verdict == ProbeVerdict::Controller;
    };
    const int row = m_table->currentRow();
    const ScanResult *line = nullptr;
    if (row >= 0 && row < static_cast<int>(results.size()) &&
        isController(results[static_cast<size_t>(row)]))
        line = &results[static_cast<size_t>(row)];
    for (size_t i = 0; i < results.size() && !line; ++i)
        if (isController(results[i]))
            line = &results[i];
    if (!line) {
        m_summary->setText(QStringLiteral("没有找到温控仪，无站号可加入总览"));
        return false;
    }
    // The overview reads its stations through the panel's port: one line's stations.
    const auto sameLine = [line](const ScanResult &r) { return r.setting == line->setting; };
    // Loaded afresh for each press, so the stations already in the settings are kept and the new
    // ones join them.
    OverviewSettings settings = LoadOverviewSettings();
    QStringList added, listed;
    for (const ScanResult &r : results) {
        if (!isController(r) || !sameLine(r))
            continue;
        const QString name = QStringLiteral("站 %1").arg(r.station);
        // Compares the station number alone, against the list as it grows, so a number that turns
        // up twice in the results is not added twice.
        const bool there =
            std::any_of(settings.stations.begin(), settings.stations.end(),
                        [&r](const OverviewStation &s) { return s.station == r.station; });
        if (there) {
            if (!listed.contains(name))
                listed << name;
        } else if (AddOverviewStation(settings.stations, r.station, {})) {
            // Named only when AddOverviewStation reports success, so the summary does not claim a
            // station that was turned down.
            added << name;
        }
    }
    SaveOverviewSettings(settings);
    QStringList said;
    if (!added.isEmpty())
        said << QStringLiteral("已加入总览：%1").arg(added.join(QStringLiteral("、")));
    if (!listed.isEmpty())
        said << QStringLiteral("已在总览中：%1").arg(listed.join(QStringLiteral("、")));
    QString text = said.join(QStringLiteral("；"));
    // Stations found on another line than the panel's present one are added all the same, but the
    // summary then tells the user to switch the panel over first.
    if (!(line->setting == ScanSetting{m_panel.portText(), m_panel.baud(), m_panel.format()}))
        text += QStringLiteral("\n总览经面板的端口读取：请先按“使用”让面板改用 %1 %2 %3")
                    .arg(line->setting.port)
                    .arg(line->setting.baud)
                    .arg(FormatText(line->setting.format));
    m_summary->setText(text);
    // Sent after the settings are saved, so a receiver that loads them again finds the new list.
    // It is also sent when all the stations were listed before.
    emit overviewStationsAdded();
    return true;
}

} // namespace tc

#include "moc_find_window.cpp"
