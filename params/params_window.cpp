/*
 * Runs the parameter window: its buttons start jobs on a reader or a restore engine, and the
 * signals of those engines bring progress, item results and the ending back into the same widgets.
 * One job runs at a time: begin() sets m_job, finish() clears it, and the actions that start a job
 * or change the layout turn away while it is set. The table, its filter, the count of differences
 * and the saved CSV all work from m_rows. A restore passes through start, preview and
 * confirmation, and may be started a second time once the question about a running program is
 * answered.
 */
#include "params/params_window.h"

#include "line/line_master.h"
#include "params/parameter_set.h"
#include "params/restore_preview_box.h"
#include "serial/serial_link.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace tc {

namespace {

// The restore's rows (the waiting line, the preview) in a box that takes room in the window
// only while one of them is shown, so the compare table has the room the rest of the time.
class FoldingBox : public QWidget {
  public:
    using QWidget::QWidget;

    // Hide a row before adding it if it should start folded: the explicit hide() also keeps Qt
    // from showing the row along with the box. The closing fold() then sets the box to match.
    void addRow(QBoxLayout *column, QWidget *row, int stretch) {
        column->addWidget(row, stretch);
        row->installEventFilter(this);
        m_rows.push_back(row);
        fold();
    }

  protected:
    // Watches the rows, not the box itself, so the setVisible() in fold() does not lead back here.
    // The event is passed on, as the filter only listens.
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The ToParent events come when a row is shown or hidden relative to the box, even while
        // the box is invisible. Plain Show and Hide events would not come then, and a folded box
        // could not open again.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            fold();
        return QWidget::eventFilter(watched, event);
    }

  private:
    void fold() {
        // isHidden() asks whether the row itself is hidden; isVisible() would be false for every
        // row of a folded box and keep it folded for good.
        const bool any =
            std::any_of(m_rows.begin(), m_rows.end(), [](QWidget *w) { return !w->isHidden(); });
        setVisible(any);
    }
    // Not owned: the rows are children of the box through its layout, and Qt deletes them with it.
    std::vector<QWidget *> m_rows;
};

// Each call makes a new object over the same stored settings. QSettings cannot be copied, so the
// return relies on C++17 building it in place; a changed value is written out at the latest when
// the temporary is destroyed.
QSettings PanelSettings() {
    return QSettings(QStringLiteral("tcpanel"), QStringLiteral("tcpanel"));
}

// Row colours by state: what needs the operator's eye stands out.
struct StateLook {
    CompareState state;
    const char *colour; // empty: the table's own
};
constexpr StateLook kStateLooks[] = {
    {CompareState::Differs,          "#ffd0d0"},
    {CompareState::OnlyInFile,       "#fff0c0"},
    {CompareState::OnlyInController, "#fff0c0"},
    {CompareState::Same,             ""       },
    {CompareState::NotReadable,      "#e8e8e8"},
    {CompareState::Measurement,      "#e8f0ff"},
};

// A state that has no line in the table gives an empty string as well, and showRows then leaves
// the cell's background alone.
QString StateColour(CompareState state) {
    for (const StateLook &l : kStateLooks)
        if (l.state == state)
            return QString::fromLatin1(l.colour);
    return {};
}

// Both the counts in the status and the filter use this test, so they agree: rows of Differs,
// Same, OnlyInFile and Measurement count as 2 different, and the filter leaves those same 2 on
// view. Measurements and unreadable items do not count.
bool Differing(CompareState state) {
    return state == CompareState::Differs || state == CompareState::OnlyInFile ||
           state == CompareState::OnlyInController;
}

} // namespace

// With no path saved the layout is left as the caller passed it and the result is true, so a first
// start is not an error.
bool LoadSavedProfile(RegisterLayout &layout, QString *error) {
    const QString path = PanelSettings().value(QLatin1String(kProfileSettingsKey)).toString();
    if (path.isEmpty())
        return true;
    return layout.loadProfileFile(path, error);
}

// The order matters: the build functions create the widgets that the connect functions,
// showProfile() and finish() then use without a null check. finish() serves here to set the idle
// state of the buttons; its jobEnded signal reaches nobody, as no one can have connected yet.
// Qt::Window keeps this a window of its own even with a parent.
ParamsWindow::ParamsWindow(LineMaster &line, RegisterLayout &layout, EventLog *log, QWidget *parent)
    : QWidget(parent, Qt::Window), m_line(line), m_layout(layout), m_reader(line, layout),
      m_restore(line, layout, log) {
    setObjectName(QStringLiteral("ParamsWindow"));
    setWindowTitle(QStringLiteral("参数"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(buildProfileRow());
    column->addWidget(buildFileRow());
    column->addWidget(buildActionRow());
    column->addWidget(buildRestoreBox(), 1);
    column->addWidget(buildCompareBox(), 1);
    connectEngines();
    connectRestore();
    showProfile();
    finish(QStringLiteral("就绪"));
    resize(720, 600);
}

QWidget *ParamsWindow::buildProfileRow() {
    auto *box = new QWidget(this);
    auto *grid = new QVBoxLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("寄存器配置："), box));
    m_profileName = new QLabel(box);
    m_profileName->setObjectName(QStringLiteral("ProfileName"));
    row->addWidget(m_profileName, 1);
    m_profileButton = new QPushButton(QStringLiteral("选择配置…"), box);
    m_builtInButton = new QPushButton(QStringLiteral("内置配置"), box);
    row->addWidget(m_profileButton);
    row->addWidget(m_builtInButton);
    grid->addLayout(row);
    m_shared = new QLabel(box);
    m_shared->setObjectName(QStringLiteral("SharedWriteRegisters"));
    m_shared->setWordWrap(true);
    grid->addWidget(m_shared);
    connect(m_profileButton, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择寄存器配置"),
                                                          {}, QStringLiteral("JSON (*.json)"));
        // A cancelled dialog gives an empty path, which chooseProfile would take as the wish for
        // the built-in layout, so it must stop here.
        if (!path.isEmpty())
            chooseProfile(path);
    });
    connect(m_builtInButton, &QPushButton::clicked, this, [this] { chooseProfile({}); });
    return box;
}

QWidget *ParamsWindow::buildFileRow() {
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("文件："), box));
    m_file = new QLineEdit(box);
    m_file->setObjectName(QStringLiteral("ParamsFile"));
    row->addWidget(m_file, 1);
    m_browse = new QPushButton(QStringLiteral("浏览…"), box);
    row->addWidget(m_browse);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        // The source is asked at the click, so the dialog opens in the folder that holds now.
        // Calling an unset std::function throws, hence the test before each use of m_context.
        const QString start = m_context ? m_context().folder : QString();
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("选择参数文件"),
                                                          start, QStringLiteral("JSON (*.json)"));
        if (!path.isEmpty())
            setFile(path);
    });
    return box;
}

QWidget *ParamsWindow::buildActionRow() {
    auto *box = new QWidget(this);
    auto *grid = new QVBoxLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_backup = new QPushButton(QStringLiteral("备份"), box);
    m_compare = new QPushButton(QStringLiteral("比较"), box);
    m_restoreButton = new QPushButton(QStringLiteral("恢复"), box);
    m_cancel = new QPushButton(QStringLiteral("取消"), box);
    m_stopOnFailure = new QCheckBox(QStringLiteral("恢复时遇到失败即停止"), box);
    m_backup->setObjectName(QStringLiteral("BackupButton"));
    m_compare->setObjectName(QStringLiteral("CompareButton"));
    m_restoreButton->setObjectName(QStringLiteral("RestoreButton"));
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_stopOnFailure->setObjectName(QStringLiteral("StopOnFailure"));
    // The casts give the braced list one element type; with mixed button and check box pointers
    // the loop would not compile.
    for (QWidget *w : {static_cast<QWidget *>(m_backup), static_cast<QWidget *>(m_compare),
                       static_cast<QWidget *>(m_restoreButton), static_cast<QWidget *>(m_cancel),
                       static_cast<QWidget *>(m_stopOnFailure)})
        row->addWidget(w);
    row->addStretch(1);
    grid->addLayout(row);
    m_progress = new QProgressBar(box);
    m_progress->setObjectName(QStringLiteral("ParamsProgress"));
    // Qt fills in the value and the maximum, so 12 of 80 reads "12 / 80 项".
    m_progress->setFormat(QStringLiteral("%v / %m 项"));
    grid->addWidget(m_progress);
    m_status = new QLabel(box);
    m_status->setObjectName(QStringLiteral("ParamsStatus"));
    m_status->setWordWrap(true);
    grid->addWidget(m_status);
    connect(m_backup, &QPushButton::clicked, this, &ParamsWindow::backup);
    connect(m_compare, &QPushButton::clicked, this, &ParamsWindow::compare);
    connect(m_restoreButton, &QPushButton::clicked, this, &ParamsWindow::restore);
    connect(m_cancel, &QPushButton::clicked, this, &ParamsWindow::cancel);
    return box;
}

QWidget *ParamsWindow::buildCompareBox() {
    auto *box = new QWidget(this);
    auto *grid = new QVBoxLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    m_onlyDiffering = new QCheckBox(QStringLiteral("只显示不同"), box);
    m_onlyDiffering->setObjectName(QStringLiteral("OnlyDiffering"));
    m_saveCsv = new QPushButton(QStringLiteral("保存比较…"), box);
    m_saveCsv->setObjectName(QStringLiteral("SaveCompare"));
    m_compareFiles = new QPushButton(QStringLiteral("比较两个文件…"), box);
    m_compareFiles->setObjectName(QStringLiteral("CompareFilesButton"));
    connect(m_compareFiles, &QPushButton::clicked, this, &ParamsWindow::askFilesToCompare);
    row->addWidget(m_onlyDiffering);
    row->addStretch(1);
    row->addWidget(m_compareFiles);
    row->addWidget(m_saveCsv);
    grid->addLayout(row);
    // The four columns are matched by the headings and the cells that showRows fills; a new column
    // has to be added in all of these places.
    m_table = new QTableWidget(0, 4, box);
    m_table->setObjectName(QStringLiteral("CompareTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("文件"),
                                        QStringLiteral("控制器"), QStringLiteral("状态")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    grid->addWidget(m_table, 3);
    m_notes = new QPlainTextEdit(box);
    m_notes->setObjectName(QStringLiteral("ParamsNotes"));
    m_notes->setReadOnly(true);
    // Past 2000 lines the oldest are dropped as new ones are appended, so a long session of notes
    // stays bounded.
    m_notes->setMaximumBlockCount(2000);
    grid->addWidget(m_notes, 1);
    connect(m_onlyDiffering, &QCheckBox::toggled, this, &ParamsWindow::applyFilter);
    connect(m_saveCsv, &QPushButton::clicked, this, [this] {
        const QString folder = m_context ? m_context().folder : QString();
        // Borrows the backup's name: "params-st1-20261215-100203.json" becomes
        // "compare-st1-20261215-100203.csv". Without a station the name says 0, because two files
        // can be compared and saved with no line in use.
        const QString name =
            BackupFileName(m_line.station().value_or(0), QDateTime::currentDateTime())
                .replace(QStringLiteral("params-"), QStringLiteral("compare-"))
                .replace(QStringLiteral(".json"), QStringLiteral(".csv"));
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存比较"),
                                                          QDir(folder).filePath(name),
                                                          QStringLiteral("CSV (*.csv)"));
        if (!path.isEmpty())
            saveCompareCsv(path);
    });
    return box;
}

// Connected once for the window's life, since both engines are members and serve one job after
// another. The first progress signal also ends the busy display that begin() set, by giving the
// bar a real range.
void ParamsWindow::connectEngines() {
    connect(&m_reader, &ParameterReader::progress, m_progress, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(&m_reader, &ParameterReader::finished, this, &ParamsWindow::readFinished);
    connect(&m_restore, &ParameterRestore::progress, m_progress, [this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
    });
    connect(&m_restore, &ParameterRestore::itemDone, this,
            [this](const ParameterRestore::ItemResult &r) {
                // Both texts go in with one arg() call, so a percent sign with a digit inside an
                // item's name is not taken for a place to fill.
                note(QStringLiteral("%1：%2").arg(r.name, r.text));
            });
    connect(&m_restore, &ParameterRestore::finished, this, &ParamsWindow::restoreFinished);
}

QWidget *ParamsWindow::buildRestoreBox() {
    auto *box = new FoldingBox(this);
    box->setObjectName(QStringLiteral("RestoreBox"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    m_waitRow = new QWidget(box);
    m_waitRow->setObjectName(QStringLiteral("RestoreWaiting"));
    auto *row = new QHBoxLayout(m_waitRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_waitText = new QLabel(m_waitRow);
    m_waitText->setObjectName(QStringLiteral("RestoreWaitingText"));
    m_waitText->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    auto *cancel = new QPushButton(QStringLiteral("取消"), m_waitRow);
    cancel->setObjectName(QStringLiteral("RestoreWaitingCancel"));
    row->addWidget(m_waitText);
    row->addWidget(cancel);
    row->addStretch(1);
    // Hidden before addRow, as is the preview below, so the box starts folded and takes no room.
    m_waitRow->hide();
    box->addRow(column, m_waitRow, 0);
    m_preview = new RestorePreviewBox(box);
    m_preview->hide();
    box->addRow(column, m_preview, 1);
    connect(cancel, &QPushButton::clicked, this, &ParamsWindow::cancel);
    return box;
}

void ParamsWindow::connectRestore() {
    connect(&m_restore, &ParameterRestore::planReady, this, &ParamsWindow::showPreview);
    connect(&m_restore, &ParameterRestore::waiting, this, &ParamsWindow::showWaiting);
    connect(&m_restore, &ParameterRestore::waitOver, this, [this] {
        m_waitRow->hide();
        // The wait can end because the restore itself ended; the closing text from finish() must
        // then stay in the status.
        if (running())
            m_status->setText(QStringLiteral("正在恢复…"));
    });
    // The preview and the status are dealt with before confirm(), so any text that the engine's
    // signals bring during that call is the one that stays.
    connect(m_preview, &RestorePreviewBox::confirmed, this, [this](const QSet<QString> &chosen) {
        m_preview->hide();
        m_status->setText(QStringLiteral("正在恢复…"));
        m_restore.confirm(chosen);
    });
    // Cancelling the preview takes the same path as the cancel buttons; the preview is then hidden
    // in restoreFinished, not here.
    connect(m_preview, &RestorePreviewBox::cancelled, this, &ParamsWindow::cancel);
}

void ParamsWindow::showPreview() {
    // Filled before it is shown, so the operator does not see an earlier plan. Showing it also
    // unfolds the box around it.
    m_preview->showPlan(m_restore.plan());
    m_preview->show();
    m_progress->setRange(0, 1); // nothing runs on the line until the operator confirms
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("请核对恢复预览：%1 项待写入，%2 项不写入；确认后才写入")
                          .arg(m_restore.plan().writes.size())
                          .arg(m_restore.plan().held.size()));
}

void ParamsWindow::showWaiting(const QString &text) {
    const QString said = QStringLiteral("%1（%2 秒内无应答即放弃）")
                             .arg(text)
                             .arg(ParameterRestore::kGiveUpMs / 1000);
    m_waitText->setText(said);
    m_waitRow->show();
    m_status->setText(said);
}

// Trimmed, so a pasted path with blanks around it still opens. The text is only a path: the file
// is read when an action needs it, not when the box changes.
QString ParamsWindow::file() const { return m_file->text().trimmed(); }
void ParamsWindow::setFile(const QString &path) { m_file->setText(path); }

// The link may be null and is tested before isOpen(). The station is an optional, so the test asks
// whether one is set, not whether it is nonzero. On failure the status already holds the reason
// and callers just return.
bool ParamsWindow::lineReady() {
    const bool open = m_line.link() && m_line.link()->isOpen();
    if (open && m_line.communication() && m_line.station())
        return true;
    m_status->setText(QStringLiteral("请先打开串口并勾选通讯"));
    return false;
}

// Call it before starting an engine: readFinished chooses its branch by m_job, and an ending that
// came during start() would otherwise be overwritten by a job that is already over. The file box
// and the two-file comparison stay enabled; compareFiles checks running() itself.
void ParamsWindow::begin(Job job, const QString &text) {
    m_job = job;
    m_status->setText(text);
    m_progress->setRange(0, 0); // busy until the first count comes
    for (QWidget *w :
         {static_cast<QWidget *>(m_backup), static_cast<QWidget *>(m_compare),
          static_cast<QWidget *>(m_restoreButton), static_cast<QWidget *>(m_profileButton),
          static_cast<QWidget *>(m_builtInButton)})
        w->setEnabled(false);
    m_cancel->setEnabled(true);
}

void ParamsWindow::finish(const QString &text) {
    m_job = Job::None;
    m_status->setText(text);
    // A maximum of 0 means the bar is still in its busy display, as when a job ends before any
    // count came. Otherwise the range is kept, so the last count stays readable after the job.
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 1);
    for (QWidget *w :
         {static_cast<QWidget *>(m_backup), static_cast<QWidget *>(m_compare),
          static_cast<QWidget *>(m_restoreButton), static_cast<QWidget *>(m_profileButton),
          static_cast<QWidget *>(m_builtInButton)})
        w->setEnabled(true);
    m_cancel->setEnabled(false);
    // Sent last, when m_job is None and the buttons are enabled, so a listener may start the next
    // job from its slot.
    emit jobEnded(text);
}

void ParamsWindow::backup() {
    if (running() || !lineReady())
        return;
    begin(Job::Backup, QStringLiteral("正在备份…"));
    m_reader.start();
}

// The file is loaded before begin(), so a bad one costs no traffic on the line and leaves nothing
// to undo. The set is kept in m_fileSet until the reader is done and readFinished compares the
// two.
void ParamsWindow::compare() {
    if (running() || !lineReady())
        return;
    QString error;
    if (!LoadParameterSet(file(), m_fileSet, &error)) {
        m_status->setText(QStringLiteral("不能打开文件：%1").arg(error));
        return;
    }
    noteProfileMismatches();
    begin(Job::Compare, QStringLiteral("正在读取控制器…"));
    m_reader.start();
}

void ParamsWindow::restore() {
    if (running() || !lineReady())
        return;
    QString error;
    if (!LoadParameterSet(file(), m_fileSet, &error)) {
        m_status->setText(QStringLiteral("不能打开文件：%1").arg(error));
        return;
    }
    startRestore(false);
}

// Works on m_fileSet as last loaded and does not read the file again, which lets the answer to the
// running-program question start it directly. The notes are cleared first because every finished
// item adds a line to them.
void ParamsWindow::startRestore(bool allowRunning) {
    m_notes->clear();
    begin(Job::Restore, QStringLiteral("正在恢复…"));
    m_restore.start(m_fileSet, restoreOptions(allowRunning));
}

// The choices are taken at the start: ticking the stop box during a restore affects the next one.
// Only the file's name is handed on, so "/data/a.json" goes in as "a.json".
ParameterRestore::Options ParamsWindow::restoreOptions(bool allowRunning) const {
    ParameterRestore::Options o;
    o.stopOnFailure = m_stopOnFailure->isChecked();
    o.allowRunningProgram = allowRunning;
    o.fileName = QFileInfo(file()).fileName();
    o.confirmFirst = true;
    o.panelVersion = PanelVersion();
    return o;
}

void ParamsWindow::cancel() {
    if (m_job == Job::Restore)
        m_restore.cancel();
    else if (running())
        m_reader.cancel();
    // Asked again because the engine may end the job inside its cancel(); finish() has then set
    // the closing text, which must not be replaced by "cancelling".
    if (running())
        m_status->setText(QStringLiteral("正在取消（等待线上的请求）…"));
}

// Each path ends in exactly one finish(), without which the buttons would stay disabled. m_job has
// to be read before that call, because finish() resets it.
void ParamsWindow::readFinished(bool ok, const QString &error) {
    if (m_job == Job::Backup && ok) {
        // A copy, because the reader's set lacks the port and line settings, which only the
        // context source knows.
        ParameterSet set = m_reader.set();
        const ParamsContext context = m_context ? m_context() : ParamsContext{};
        set.port = context.port;
        set.lineSettings = context.lineSettings;
        QDir().mkpath(context.folder);
        const QString path =
            QDir(context.folder)
                .filePath(BackupFileName(set.station, QDateTime::currentDateTime()));
        QString saveError;
        if (!SaveParameterSet(set, path, &saveError))
            return finish(QStringLiteral("备份失败：%1").arg(saveError));
        // Only after a successful save, so the next comparison or restore uses the new backup and
        // a failed one leaves the earlier path in the box.
        setFile(path);
        return finish(QStringLiteral("已备份 %1 项到 %2").arg(m_reader.itemCount()).arg(path));
    }
    if (m_job == Job::Compare && ok) {
        // The summary belongs to the rows of a restore; cleared here, it does not end up in the
        // CSV of a plain comparison.
        m_restoreSummary.clear();
        showRows(CompareSets(m_fileSet, m_reader.set(), &m_layout));
        int differing = 0;
        for (const CompareRow &r : m_rows)
            differing += Differing(r.state) ? 1 : 0;
        return finish(QStringLiteral("比较完成：%1 项不同").arg(differing));
    }
    finish(QStringLiteral("%1：%2").arg(
        m_job == Job::Backup ? QStringLiteral("备份未完成") : QStringLiteral("比较未完成"), error));
}

void ParamsWindow::restoreFinished(ParameterRestore::Ending ending, const QString &text) {
    if (ending == ParameterRestore::Ending::NeedsConfirmation) {
        // The job is closed before the question goes up: the answer starts a new restore only when
        // running() is false.
        finish(text);
        return askRunningProgram(text);
    }
    m_preview->hide();
    m_waitRow->hide();
    // With no final comparison the table and its summary stay as they were, so the two still
    // belong together.
    if (!m_restore.finalCompare().empty()) {
        showRows(m_restore.finalCompare());
        m_restoreSummary = text;
    }
    finish(QStringLiteral("恢复") + text);
}

// Non-modal, so that the panel goes on polling and drawing while the operator decides.
void ParamsWindow::askRunningProgram(const QString &text) {
    // Removes the box of an earlier question, which otherwise stays a child of the window after it
    // closes. The QPointer is null if there is none, and deleting null does nothing.
    delete m_question;
    m_question = new QMessageBox(QMessageBox::Question, QStringLiteral("恢复"),
                                 text + QStringLiteral("，仍要恢复参数吗？"),
                                 QMessageBox::Yes | QMessageBox::No, this);
    m_question->setObjectName(QStringLiteral("RunningProgramQuestion"));
    connect(m_question, &QMessageBox::finished, this, [this](int result) {
        // Another job may have been started through the public methods in the meantime, so
        // running() is asked at the answer. Any answer but Yes leaves the restore ended.
        if (result == QMessageBox::Yes && !running())
            startRestore(true);
    });
    m_question->open();
}

// Row r of the table is m_rows[r], and applyFilter relies on that; turning on sorting in the table
// would break the match. The headings are set on each call because two files and a file against
// the controller share the table.
void ParamsWindow::showRows(const std::vector<CompareRow> &rows) {
    m_rows = rows;
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), m_twoFiles ? QStringLiteral("文件 1") : QStringLiteral("文件"),
         m_twoFiles ? QStringLiteral("文件 2") : QStringLiteral("控制器"), QStringLiteral("状态")});
    m_table->setRowCount(static_cast<int>(m_rows.size()));
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const CompareRow &row = m_rows[static_cast<size_t>(r)];
        const QString cells[] = {row.name, row.fileText, row.controllerText,
                                 CompareStateText(row.state)};
        const QString colour = StateColour(row.state);
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (!colour.isEmpty())
                item->setBackground(QColor(colour));
            // The table takes ownership of the new item and deletes the one it replaces, so no
            // colour of an earlier comparison remains.
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    // Must follow the filling: hidden flags belong to row numbers, and those of the previous rows
    // would otherwise hide the wrong items.
    applyFilter();
}

// A file read under another register layout is compared all the same, with a word on it.
void ParamsWindow::noteProfileMismatches() {
    m_notes->clear();
    for (const QString &line : ProfileMismatches(m_fileSet, m_layout))
        note(QStringLiteral("注意：%1").arg(line));
}

// The file in the box is the first; the dialog asks for the second (and for the first too
// when the box is empty).
void ParamsWindow::askFilesToCompare() {
    const QString folder = m_context ? m_context().folder : QString();
    QString first = file();
    if (first.isEmpty())
        first = QFileDialog::getOpenFileName(this, QStringLiteral("选择第一个参数文件"), folder,
                                             QStringLiteral("JSON (*.json)"));
    if (first.isEmpty())
        return;
    const QString second = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择与 %1 比较的参数文件").arg(QFileInfo(first).fileName()),
        QFileInfo(first).absolutePath(), QStringLiteral("JSON (*.json)"));
    if (!second.isEmpty())
        compareFiles(first, second);
}

bool ParamsWindow::compareFiles(const QString &first, const QString &second) {
    if (running()) {
        m_status->setText(QStringLiteral("请等当前操作结束后再比较文件"));
        return false;
    }
    // Loaded into locals, so a file that fails leaves the table, the notes and m_fileSet
    // untouched, even if the first one loaded well.
    ParameterSet sets[2];
    const QString paths[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        QString error;
        if (!LoadParameterSet(paths[i], sets[i], &error)) {
            m_status->setText(
                QStringLiteral("不能打开文件 %1：%2").arg(QFileInfo(paths[i]).fileName(), error));
            return false;
        }
    }
    const FileComparison comparison = CompareFiles(sets[0], sets[1]);
    // Set only around showRows, which picks the headings by it; the next comparison with the
    // controller thus gets the usual ones.
    m_twoFiles = true;
    showRows(comparison.rows);
    m_twoFiles = false;
    int differing = 0;
    for (const CompareRow &r : m_rows)
        differing += Differing(r.state) ? 1 : 0;
    m_notes->clear();
    note(QStringLiteral("文件 1：%1").arg(first));
    note(QStringLiteral("文件 2：%1").arg(second));
    for (const QString &line : comparison.notes)
        note(line);
    m_status->setText(
        QStringLiteral("两个文件比较完成：%1 项不同%2")
            .arg(differing)
            .arg(comparison.notes.isEmpty()
                     ? QString()
                     : QStringLiteral("；") + comparison.notes.join(QStringLiteral("；"))));
    return true;
}

// Hides rows without removing them, so unticking the box brings them back with no new comparison.
void ParamsWindow::applyFilter() {
    const bool only = m_onlyDiffering->isChecked();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        m_table->setRowHidden(r, only && !Differing(m_rows[static_cast<size_t>(r)].state));
}

// Writes all of m_rows, including those the filter hides. An existing file is replaced.
bool ParamsWindow::saveCompareCsv(const QString &path) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(CompareCsv(m_rows, m_restoreSummary)) < 0) {
        m_status->setText(QStringLiteral("不能保存比较：%1").arg(out.errorString()));
        return false;
    }
    m_status->setText(QStringLiteral("比较已保存到 %1").arg(path));
    return true;
}

// Refused during a job because both engines were built on this layout, and its registers must not
// change between their requests.
bool ParamsWindow::chooseProfile(const QString &path) {
    if (running())
        return false;
    QString error;
    if (path.isEmpty()) {
        // m_layout is a reference, so the assignment changes the caller's own layout and not a
        // copy held by the window.
        m_layout = RegisterLayout();
    } else if (!m_layout.loadProfileFile(path, &error)) {
        m_status->setText(QStringLiteral("配置未载入：%1").arg(error));
        return false;
    }
    // Stored only after a successful load, so a bad file is not picked up at the next start. An
    // empty path is stored too and makes LoadSavedProfile keep the built-in layout.
    PanelSettings().setValue(QLatin1String(kProfileSettingsKey), path);
    showProfile();
    m_status->setText(QStringLiteral("寄存器配置：%1").arg(m_layout.profileName()));
    return true;
}

void ParamsWindow::showProfile() {
    m_profileName->setText(m_layout.profileName());
    const QStringList shared = m_layout.sharedWriteRegisters();
    m_shared->setText(
        shared.isEmpty()
            ? QStringLiteral("没有共用写寄存器的项")
            : QStringLiteral("共用写寄存器（不恢复）：%1").arg(shared.join(QStringLiteral("；"))));
}

void ParamsWindow::setStatus(const QString &text) { m_status->setText(text); }

void ParamsWindow::note(const QString &line) { m_notes->appendPlainText(line); }

} // namespace tc

#include "moc_params_window.cpp"
