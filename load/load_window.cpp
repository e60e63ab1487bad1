/*
 * A window over a LoadManager with a form to start a load, a table of the running ones and a
 * searchable list of the load files in the manager's folder. Buttons read the widgets and call the
 * manager; its signals come back to set the status line and refill the tables. A row in the
 * running table stands for the same index in runningStations(), a row in the list for the same
 * index in m_entries, so order and content have to change together. Reports, and exports begun
 * with startExport, work on other threads and hand their outcome back on the window's thread.
 */
#include "load/load_window.h"

#include "load/load_stats.h"
#include "record/local_time_text.h"
#include "record/record_row.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>

namespace tc {

namespace {

// Local time without an offset, so the hour repeated when clocks go back reads the same twice.
QString Time(int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The object name lets findChild reach the widget without a pointer to it; renaming one breaks
// such a lookup.
QLineEdit *Edit(QWidget *parent, const char *name, const QString &placeholder = {}) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setPlaceholderText(placeholder);
    return e;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption) {
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Read-only with one whole row selected at a time, because the callers use currentRow() as an
// index. The headers also fix the number of columns.
QTableWidget *Table(QWidget *parent, const char *name, const QStringList &headers) {
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The row must already exist, so callers set the row count first. setItem takes ownership and
// deletes the item it replaces, so refilling a table leaks nothing.
void SetRow(QTableWidget *t, int row, const QStringList &cells) {
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

} // namespace

// Qt::Window makes this a window of its own even with a parent, which still owns it. The manager
// is used by reference and must outlive the window. The widgets are built first, then connected,
// and filled last, since the filling functions use widgets from all three boxes.
LoadWindow::LoadWindow(LoadManager &manager, std::function<std::vector<LoadStation>()> stations,
                       QWidget *parent)
    : QWidget(parent, Qt::Window), m_manager(manager), m_stations(std::move(stations)) {
    setObjectName(QStringLiteral("LoadWindow"));
    setWindowTitle(QStringLiteral("炉次"));
    resize(900, 760);
    // Callers test m_open before use, so it may be replaced or left empty; then a finished report
    // is announced but not opened.
    m_open = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };

    // The start of a load.
    auto *startBox = new QGroupBox(QStringLiteral("开始炉次"), this);
    m_station = new QComboBox(startBox);
    m_station->setObjectName(QStringLiteral("LoadStation"));
    m_number = Edit(startBox, "LoadNumber");
    m_number->setToolTip(QStringLiteral("1 到 32 个字母、数字、- 或 _；不得与已有炉次相同"));
    m_part = Edit(startBox, "LoadPart");
    m_quantity = Edit(startBox, "LoadQuantity");
    m_order = Edit(startBox, "LoadOrder");
    m_operator = Edit(startBox, "LoadOperator");
    m_group = Edit(startBox, "LoadProgramGroup");
    m_useBand = new QCheckBox(QStringLiteral("允差 ±"), startBox);
    m_useBand->setObjectName(QStringLiteral("LoadUseBand"));
    m_band = new QDoubleSpinBox(startBox);
    m_band->setObjectName(QStringLiteral("LoadBand"));
    m_band->setRange(0.1, 9999);
    m_band->setDecimals(1);
    m_band->setValue(5.0);
    // toggled fires only on a change, so the state that matches the unticked box has to be set by
    // hand here; the date field below needs the same.
    m_band->setEnabled(false);
    m_band->setToolTip(QStringLiteral("以控制器的单位计，报告据此计算超差时间"));
    m_note = Edit(startBox, "LoadNote");
    m_endWithProgram = new QCheckBox(QStringLiteral("程序结束时自动结束炉次"), startBox);
    m_endWithProgram->setObjectName(QStringLiteral("LoadEndWithProgram"));
    m_start = Button(startBox, "LoadStart", QStringLiteral("开始炉次"));

    // Two columns of label and field, so that the list below keeps its room.
    auto *form = new QGridLayout;
    const struct {
        const char *label;
        QWidget *field;
    } cells[] = {
        {"站",           m_station },
        {"炉次号",     m_number  },
        {"零件/材料", m_part    },
        {"数量",        m_quantity},
        {"订单/客户", m_order   },
        {"操作员",     m_operator},
        {"程序组",     m_group   },
    };
    int cell = 0;
    for (const auto &c : cells) {
        // Two cells to a grid row, each a label and a field: cell 3 lands in row 1, columns 2 and
        // 3.
        form->addWidget(new QLabel(QString::fromUtf8(c.label), startBox), cell / 2, cell % 2 * 2);
        form->addWidget(c.field, cell / 2, cell % 2 * 2 + 1);
        ++cell;
    }
    auto *band = new QHBoxLayout;
    band->addWidget(m_useBand);
    band->addWidget(m_band);
    band->addStretch();
    // Seven cells leave cell at 7, so the band takes the free right half of row 3, beside the
    // program group. Another field in the table above would shift this place.
    form->addWidget(new QLabel(QStringLiteral("允差"), startBox), cell / 2, 2);
    form->addLayout(band, cell / 2, 3);
    form->addWidget(new QLabel(QStringLiteral("备注"), startBox), cell / 2 + 1, 0);
    form->addWidget(m_note, cell / 2 + 1, 1, 1, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    auto *startRow = new QHBoxLayout;
    startRow->addWidget(m_endWithProgram);
    startRow->addStretch();
    startRow->addWidget(m_start);
    auto *startLayout = new QVBoxLayout(startBox);
    startLayout->addLayout(form);
    startLayout->addLayout(startRow);

    // The loads running now.
    auto *runBox = new QGroupBox(QStringLiteral("进行中的炉次"), this);
    m_running = Table(runBox, "LoadRunning",
                      {QStringLiteral("站"), QStringLiteral("炉次号"), QStringLiteral("零件/材料"),
                       QStringLiteral("开始"), QStringLiteral("行数"), QStringLiteral("状态")});
    m_running->setMaximumHeight(120);
    m_endDone = Button(runBox, "LoadEndDone", QStringLiteral("结束炉次（完成）"));
    m_endBroken = Button(runBox, "LoadEndBroken", QStringLiteral("结束为中断"));
    auto *runButtons = new QHBoxLayout;
    runButtons->addStretch();
    runButtons->addWidget(m_endDone);
    runButtons->addWidget(m_endBroken);
    auto *runLayout = new QVBoxLayout(runBox);
    runLayout->addWidget(m_running);
    runLayout->addLayout(runButtons);

    // Every load of the folder.
    auto *listBox = new QGroupBox(QStringLiteral("炉次列表"), this);
    m_search = Edit(listBox, "LoadSearch", QStringLiteral("按炉次号或零件查找"));
    m_byDate = new QCheckBox(QStringLiteral("按日期"), listBox);
    m_byDate->setObjectName(QStringLiteral("LoadByDate"));
    m_date = new QDateEdit(QDate::currentDate(), listBox);
    m_date->setObjectName(QStringLiteral("LoadDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setEnabled(false);
    m_list = Table(listBox, "LoadList",
                   {QStringLiteral("炉次号"), QStringLiteral("站"), QStringLiteral("零件/材料"),
                    QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("结果")});
    m_report = Button(listBox, "LoadReport", QStringLiteral("打开报告"));
    m_remake = Button(listBox, "LoadRemake", QStringLiteral("重新生成报告"));
    m_export = Button(listBox, "LoadExport", QStringLiteral("导出数据 CSV…"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_byDate);
    searchRow->addWidget(m_date);
    auto *listButtons = new QHBoxLayout;
    listButtons->addStretch();
    listButtons->addWidget(m_report);
    listButtons->addWidget(m_remake);
    listButtons->addWidget(m_export);
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->addLayout(searchRow);
    listLayout->addWidget(m_list);
    listLayout->addLayout(listButtons);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LoadStatus"));
    m_status->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(startBox);
    layout->addWidget(runBox);
    // The only stretch in this layout, so added height goes to the list of loads.
    layout->addWidget(listBox, 1);
    layout->addWidget(m_status);

    connect(m_start, &QPushButton::clicked, this, &LoadWindow::startLoad);
    connect(m_useBand, &QCheckBox::toggled, m_band, &QWidget::setEnabled);
    connect(m_endDone, &QPushButton::clicked, this, [this] { endSelected(LoadResult::Completed); });
    connect(m_endBroken, &QPushButton::clicked, this,
            [this] { endSelected(LoadResult::Interrupted); });
    connect(m_search, &QLineEdit::textChanged, this, &LoadWindow::refreshList);
    connect(m_byDate, &QCheckBox::toggled, m_date, &QWidget::setEnabled);
    connect(m_byDate, &QCheckBox::toggled, this, &LoadWindow::refreshList);
    connect(m_date, &QDateEdit::dateChanged, this, &LoadWindow::refreshList);
    connect(m_report, &QPushButton::clicked, this, [this] { openReport(false); });
    connect(m_remake, &QPushButton::clicked, this, [this] { openReport(true); });
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this] { openReport(false); });
    connect(m_export, &QPushButton::clicked, this, [this] {
        // An empty path means the dialog was cancelled, and nothing starts. The proposed name is
        // the load file's, less its last suffix, with -rows.csv added.
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("导出炉次数据"),
            QFileInfo(selectedPath()).completeBaseName() + QStringLiteral("-rows.csv"),
            QStringLiteral("CSV 文件 (*.csv)"));
        if (!path.isEmpty())
            startExport(path);
    });

    connect(&m_manager, &LoadManager::loadStarted, this, [this](const QString &number, uint8_t s) {
        say(QStringLiteral("炉次 %1 已在站 %2 开始").arg(number).arg(s));
        // The number just used is taken now, so the form gets a new proposal. The other fields
        // stay as typed for the next load.
        m_number->setText(m_manager.proposedNumber());
        showRunning();
        refreshList();
    });
    connect(&m_manager, &LoadManager::loadEnded, this,
            [this](const QString &number, uint8_t, LoadResult result) {
                say(QStringLiteral("炉次 %1 已结束：%2").arg(number, LoadResultText(result)));
                showRunning();
                refreshList();
            });
    // Also brings failures that come after start() has returned, when the station's program had to
    // be read first.
    connect(&m_manager, &LoadManager::startFailed, this,
            [this](uint8_t, const QString &reason) { say(reason, true); });
    // The table is refilled for each row added, which keeps its row counts current.
    connect(&m_manager, &LoadManager::rowAdded, this, &LoadWindow::showRunning);

    fillStations();
    m_number->setText(m_manager.proposedNumber());
    showRunning();
    refreshList();
}

void LoadWindow::fillStations() {
    // Read before clear(), which drops the items and their data. The choice is found again by
    // station number, since its index may differ in the new list.
    const QVariant before = m_station->currentData();
    m_station->clear();
    // Without a station source the list is empty, and startLoad then refuses for want of a
    // station.
    for (const LoadStation &s : m_stations ? m_stations() : std::vector<LoadStation>{}) {
        const QString text = s.name.isEmpty()
                                 ? QStringLiteral("站 %1").arg(s.station)
                                 : QStringLiteral("站 %1（%2）").arg(s.station).arg(s.name);
        // The number is stored as an int, the type prepareStart searches for and startLoad reads
        // back.
        m_station->addItem(text, int(s.station));
    }
    const int at = m_station->findData(before);
    if (at >= 0)
        m_station->setCurrentIndex(at);
}

// Readies the form for one station but starts nothing. Station and number are filled in, so the
// focus goes to the part, the first field left to type.
void LoadWindow::prepareStart(uint8_t station) {
    fillStations();
    const int at = m_station->findData(int(station));
    if (at >= 0)
        m_station->setCurrentIndex(at);
    else
        say(QStringLiteral("站 %1 不在可选的站中（面板的站或总览的站）").arg(station), true);
    m_number->setText(m_manager.proposedNumber());
    m_part->setFocus();
}

LoadFields LoadWindow::formFields() const {
    LoadFields f;
    f.number = m_number->text().trimmed();
    f.part = m_part->text().trimmed();
    f.quantity = m_quantity->text().trimmed();
    f.order = m_order->text().trimmed();
    f.operatorName = m_operator->text().trimmed();
    f.programGroup = m_group->text().trimmed();
    // Unticked leaves the tolerance unset, which is not the same as 0: without a band no time
    // counts as outside, while a band of 0 would count nearly every deviation.
    if (m_useBand->isChecked())
        f.tolerance = m_band->value();
    f.note = m_note->text().trimmed();
    f.endWithProgram = m_endWithProgram->isChecked();
    return f;
}

// Runs in a fixed order: station chosen, refusal tested, operator asked, load started. Each early
// return leaves its reason in the status line.
void LoadWindow::startLoad() {
    if (m_station->currentIndex() < 0) {
        say(QStringLiteral("未选站：面板没有站号，总览也没有站"), true);
        return;
    }
    const uint8_t station = uint8_t(m_station->currentData().toInt());
    const LoadFields f = formFields();
    // The arg call with several strings replaces all markers in one pass, so a part typed as %4
    // stays text and does not swallow the quantity.
    const QString what =
        QStringLiteral("在%1开始炉次 %2？\n零件/材料：%3　数量：%4\n订单/客户：%5　操作员：%6")
            .arg(m_station->currentText(), f.number, f.part, f.quantity, f.order, f.operatorName);
    // A start that cannot happen is refused (and logged) before anyone confirms it.
    if (!m_manager.startRefusal(station, f).isEmpty()) {
        say(QStringLiteral("未开始：") + m_manager.start(station, f), true);
        return;
    }
    // Approved from the outset: without m_confirm the load starts unasked.
    LoadApproval approval(true);
    if (m_confirm)
        approval = m_confirm(this, LoadStep::Start, what);
    if (!approval.go) {
        // No go with an empty refusal means the operator cancelled; otherwise the refusal says why
        // approval was denied.
        if (approval.refusal.isEmpty())
            say(QStringLiteral("未开始：操作员取消"));
        else
            say(QStringLiteral("未开始：") + approval.refusal, true);
        return;
    }
    // The test above was made before the dialog, and things may have changed while it was open, so
    // this answer is the one that decides.
    const QString refusal = m_manager.start(station, f, approval.signature);
    if (!refusal.isEmpty())
        say(QStringLiteral("未开始：") + refusal, true);
    else if (m_manager.starting(station))
        say(QStringLiteral("正在读取站 %1 的程序……").arg(station));
}

void LoadWindow::endSelected(LoadResult result) {
    const std::vector<uint8_t> stations = m_manager.runningStations();
    int row = m_running->currentRow();
    // With a single load running there is nothing to choose, so no selection is needed.
    if (row < 0 && stations.size() == 1)
        row = 0;
    // The stations are fetched afresh and may be fewer than the rows the table shows, so the row
    // is checked against them before it is used.
    if (row < 0 || size_t(row) >= stations.size()) {
        say(QStringLiteral("未结束：请先在进行中的炉次里选一行"), true);
        return;
    }
    const uint8_t station = stations[size_t(row)];
    // r is read only for the question's text. After the dialog just the station number is used,
    // since the load may have ended in the meantime.
    const LoadManager::Running *r = m_manager.running(station);
    const QString what = QStringLiteral("结束站 %1 的炉次 %2，结果为“%3”？")
                             .arg(station)
                             .arg(r->header.fields.number, LoadResultText(result));
    LoadApproval approval(true);
    if (m_confirm)
        approval = m_confirm(this, LoadStep::End, what);
    if (!approval.go) {
        if (approval.refusal.isEmpty())
            say(QStringLiteral("未结束：操作员取消"));
        else
            say(QStringLiteral("未结束：") + approval.refusal, true);
        return;
    }
    const QString refusal = m_manager.end(
        station, result,
        result == LoadResult::Completed ? QStringLiteral("手动") : QStringLiteral("操作员中断"),
        approval.signature);
    // Only a refusal is reported here; the message for a load that did end comes from the
    // loadEnded handler.
    if (!refusal.isEmpty())
        say(QStringLiteral("未结束：") + refusal, true);
}

// Rebuilds the table in the order of runningStations(), which endSelected relies on to turn a row
// back into a station.
void LoadWindow::showRunning() {
    const std::vector<uint8_t> stations = m_manager.runningStations();
    const int selected = m_running->currentRow();
    m_running->setRowCount(int(stations.size()));
    for (size_t i = 0; i < stations.size(); ++i) {
        const LoadManager::Running *r = m_manager.running(stations[i]);
        // A resumed load shows its gap even if it also ends with the program: a gapMs of 95000
        // reads 0:01:35.
        const QString state =
            r->resumed ? QStringLiteral("面板重启后继续，间断 %1").arg(DurationText(r->gapMs))
            : r->header.fields.endWithProgram ? QStringLiteral("进行中，程序结束时自动结束")
                                              : QStringLiteral("进行中");
        SetRow(m_running, int(i),
               {QString::number(r->header.station), r->header.fields.number, r->header.fields.part,
                Time(r->header.startMs), QString::number(r->rows), state});
    }
    if (selected >= 0 && selected < m_running->rowCount())
        m_running->selectRow(selected);
    m_endDone->setEnabled(!stations.empty());
    m_endBroken->setEnabled(!stations.empty());
}

void LoadWindow::refreshList() {
    // Noted before m_entries is cleared, because selectedPath() looks the row up there. The number
    // is kept rather than the row, which a new load or another filter can shift.
    const QString number = selectedPath().isEmpty()
                               ? QString()
                               : LoadNumberOfFileName(QFileInfo(selectedPath()).fileName());
    const QString search = m_search->text().trimmed();
    m_entries.clear();
    // The folder is read again on each call, so also at each change of the search text. The
    // entries belong to this loop, which lets it move the matching ones out below.
    for (LoadListEntry &e : ReadLoadFolder(m_manager.folder())) {
        const LoadFields &f = e.header.fields;
        // An empty search passes everything; otherwise the text must occur in the number or the
        // part, in either case of letters.
        if (!search.isEmpty() && !f.number.contains(search, Qt::CaseInsensitive) &&
            !f.part.contains(search, Qt::CaseInsensitive))
            continue;
        if (m_byDate->isChecked()) {
            // A load counts for every day it ran on.
            const QDate from = LocalDay(e.header.startMs);
            // An open load runs up to today. One from 22:00 on the 3rd to 06:00 on the 4th is
            // listed under both days.
            const QDate to = e.end ? LocalDay(e.end->endedMs) : QDate::currentDate();
            if (m_date->date() < from || m_date->date() > to)
                continue;
        }
        m_entries.push_back(std::move(e));
    }
    // Newest first.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const auto &a, const auto &b) { return a.header.startMs > b.header.startMs; });
    m_list->setRowCount(int(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const LoadListEntry &e = m_entries[i];
        SetRow(m_list, int(i),
               {e.header.fields.number, QString::number(e.header.station), e.header.fields.part,
                Time(e.header.startMs), e.end ? Time(e.end->endedMs) : QString(),
                e.end ? LoadResultText(e.end->result) : QStringLiteral("进行中")});
    }
    if (!number.isEmpty())
        selectLoad(number);
}

// Searches only the entries that passed the current filters, so false can also mean that the load
// is filtered out.
bool LoadWindow::selectLoad(const QString &number) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].header.fields.number == number) {
            m_list->selectRow(int(i));
            return true;
        }
    }
    return false;
}

// Empty when no row is current; callers take that as nothing selected.
QString LoadWindow::selectedPath() const {
    const int row = m_list->currentRow();
    if (row < 0 || size_t(row) >= m_entries.size())
        return {};
    return m_entries[size_t(row)].path;
}

void LoadWindow::openReport(bool makeAgain) {
    const QString path = selectedPath();
    if (path.isEmpty()) {
        say(QStringLiteral("请先在炉次列表里选一行"), true);
        return;
    }
    const QString pdf = LoadReportPath(path);
    // An existing PDF is opened as it is; makeAgain skips this and has it written anew.
    if (!makeAgain && QFile::exists(pdf)) {
        if (m_open)
            m_open(pdf);
        return;
    }
    say(QStringLiteral("正在生成报告：%1").arg(QFileInfo(pdf).fileName()));
    // Passing this as the context drops the callback once the window is gone, so the captured
    // pointer is not used after that.
    MakeLoadReport(path, this, [this](const LoadReportOutcome &o) {
        if (!o.error.isEmpty()) {
            say(QStringLiteral("报告未生成：") + o.error, true);
        } else {
            say(QStringLiteral("报告已生成：%1（%2 行，用时 %3 ms）")
                    .arg(o.pdfPath)
                    .arg(o.rows)
                    .arg(o.elapsedMs));
            if (m_open)
                m_open(o.pdfPath);
        }
        // Emitted on failure too, after the status text is set; receivers must look at the
        // outcome's error.
        emit reportReady(o);
    });
}

namespace {

struct ExportOutcome {
    QString why; // empty: written
    size_t rows = 0;
};

// Reads the whole load file and writes its rows: any thread.
ExportOutcome ExportLoadRows(const QString &loadPath, const QString &path) {
    ExportOutcome outcome;
    const std::optional<LoadFileData> data = ReadLoadFile(loadPath, &outcome.why);
    if (!data)
        return outcome;
    // The style follows the user's locale, unlike the load summary with its fixed point style.
    const CsvStyle style = CsvStyleFor(QLocale());
    QFile out(path);
    // The whole text is built in memory and written in one call, so a single comparison of sizes
    // detects a short write.
    QByteArray bytes = RecordHeaderLine(style);
    for (const RecordRow &row : data->rows)
        bytes += RecordRowLine(row, style);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        outcome.why = QStringLiteral("无法写入 %1").arg(path);
    // Set even when writing failed, so why must be tested before the count is believed.
    outcome.rows = data->rows.size();
    return outcome;
}

} // namespace

// Works on the calling thread and returns only when the file is written or has failed. The result
// is empty on success, else the reason, which the status line shows too.
QString LoadWindow::exportRows(const QString &path) {
    const ExportOutcome outcome = ExportLoadRows(selectedPath(), path);
    if (!outcome.why.isEmpty())
        say(QStringLiteral("未导出：") + outcome.why, true);
    else
        say(QStringLiteral("已导出 %1 行到 %2").arg(outcome.rows).arg(path));
    return outcome.why;
}

void LoadWindow::startExport(const QString &path) {
    // One export at a time. The flag is read and changed only on the window's thread, so it needs
    // no lock.
    if (m_exporting) {
        say(QStringLiteral("正在导出，请等上一次导出结束"), true);
        return;
    }
    m_exporting = true;
    say(QStringLiteral("正在导出到 %1").arg(path));
    // Shared by the worker and the handler below, so it lives as long as either needs it. The
    // worker is done writing before finished is emitted, so the two never use it at once.
    auto outcome = std::make_shared<ExportOutcome>();
    QThread *thread = QThread::create(
        [loadPath = selectedPath(), path, outcome] { *outcome = ExportLoadRows(loadPath, path); });
    // finished comes from the worker; queued to the window's thread, dropped with the window.
    connect(thread, &QThread::finished, this, [this, path, outcome] {
        // Cleared before rowsExported is emitted, so a receiver can start the next export at once.
        m_exporting = false;
        if (!outcome->why.isEmpty())
            say(QStringLiteral("未导出：") + outcome->why, true);
        else
            say(QStringLiteral("已导出 %1 行到 %2").arg(outcome->rows).arg(path));
        emit rowsExported(outcome->why);
    });
    // The thread has no parent, so it deletes itself when done, even if the window has gone by
    // then.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LoadWindow::say(const QString &text, bool bad) {
    // An empty style sheet takes the red of an earlier error off again.
    m_status->setStyleSheet(bad ? QStringLiteral("color: #C00000;") : QString());
    m_status->setText(text);
}

QString LoadWindow::statusText() const { return m_status->text(); }

} // namespace tc

#include "moc_load_window.cpp"
