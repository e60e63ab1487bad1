/*
 * Shows the program as an editable table beside its chart, follows the run and writes changed
 * cells to the controller. m_edits is the shared state: polls and fresh reads put the controller's
 * words into it, typing and opened files put edits into it, and the table, the chart, saving and
 * writing read from it. refresh takes the controller's view, then computes the run before the
 * table marks its segment. writeChanges hands the changes to m_writer, whose signals report each
 * cell and then the end.
 */
#include "program/program_window.h"

#include "core/panel_core.h"
#include "program/program_file.h"
#include "serial/line_clock.h"

#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#ifndef TC_PANEL_VERSION
// Used when the build defines no version. It has to be a string literal, because saveTo puts it
// inside QStringLiteral.
#define TC_PANEL_VERSION "0"
#endif

namespace tc {
namespace {

// The status bit that makes writeChanges ask first; FindRun's test for a running program uses the
// same bit.
constexpr uint16_t kProLamp = 0x8000;
// Cell backgrounds. styleCell picks at most one of them, in a fixed order of priority, since
// several states can hold for a cell at once.
const QColor kInvalidColor(0xFF, 0xA0, 0xA0);
const QColor kChangedColor(0xFF, 0xE6, 0x78);
const QColor kWritingColor(0xA0, 0xC8, 0xFF);
const QColor kWrittenColor(0xB4, 0xF0, 0xB4);
const QColor kFailedColor(0xFF, 0xC8, 0x96);

struct CommandButton {
    const char *caption;
    ProgramCommandId id;
};
constexpr CommandButton kCommandButtons[] = {
    {"RUN",  ProgramCommandId::Run },
    {"UP",   ProgramCommandId::Up  },
    {"DOWN", ProgramCommandId::Down},
    {"STOP", ProgramCommandId::Stop},
    {"TURN", ProgramCommandId::Turn},
};

// The name used in the log and the write list: cell 7 is column 1 of segment 3, so "T3". The
// letters are indexed by ProgramField and must keep its order.
QString CellName(int cell) {
    constexpr const char *kNames[kProgramFields] = {"S", "T", "O"};
    return QStringLiteral("%1%2")
        .arg(QLatin1String(kNames[static_cast<int>(FieldOfCell(cell))]))
        .arg(SegmentOfCell(cell));
}

// Closing the box without an answer counts as no.
bool AskYesNo(QWidget *parent, const QString &question) {
    return QMessageBox::question(parent, QStringLiteral("程序"), question) == QMessageBox::Yes;
}

} // namespace

// m_writer takes the line from m_links and not from links, which has been moved from by then;
// m_links must therefore be declared before m_writer in the class.
ProgramWindow::ProgramWindow(ProgramWindowLinks links, const QFont &font, QWidget *parent)
    : QWidget(parent, Qt::Window), m_links(std::move(links)),
      m_writer(new ProgramWriter(m_links.line, this)) {
    setObjectName(QStringLiteral("ProgramWindow"));
    setWindowTitle(QStringLiteral("程序"));
    setFont(font);
    resize(1100, 640);
    // writeChanges asks its question through this member and goes on when it returns true.
    m_confirm = [this](const QString &q) { return AskYesNo(this, q); };

    // The table, the chart and the labels must exist before refresh runs at the end of the
    // constructor, because it fills them all.
    buildTable();
    m_chart = new ProgramChart(m_links.history, this);
    m_chart->setMinimumSize(520, 360);
    m_runLabel = new QLabel(this);
    m_runLabel->setObjectName(QStringLiteral("RunLabel"));
    m_runLabel->setWordWrap(true);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("WriteStatus"));
    m_status->setWordWrap(true);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_writeLog = new QListWidget(this);
    m_writeLog->setObjectName(QStringLiteral("WriteLog"));
    m_writeLog->setMaximumHeight(90);
    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("ProgramFiles"));
    m_files->setMaximumHeight(110);

    auto *left = new QVBoxLayout;
    left->addWidget(m_table);
    left->addWidget(new QLabel(
        QStringLiteral("T 单位: 分钟, 两位小数 (1.50 = 1 分 30 秒); 也可输入 h:mm (1:30 = 90.00)"),
        this));
    left->addWidget(buildButtons());
    left->addWidget(m_progressBar);
    left->addWidget(m_status);
    left->addWidget(m_writeLog);
    left->addWidget(new QLabel(QStringLiteral("程序文件 (双击打开):"), this));
    left->addWidget(m_files);

    auto *commands = new QHBoxLayout;
    for (const CommandButton &c : kCommandButtons) {
        auto *b = new QPushButton(QString::fromLatin1(c.caption), this);
        b->setObjectName(QStringLiteral("Program%1").arg(QLatin1String(c.caption)));
        // Copied so that the lambda holds the command itself and not a reference to the loop
        // variable.
        const ProgramCommandId id = c.id;
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (m_links.command)
                m_links.command(id);
        });
        commands->addWidget(b);
    }
    commands->addStretch();
    commands->addWidget(new QLabel(QStringLiteral("程序时间倍率:"), this));
    m_scale = new QDoubleSpinBox(this);
    m_scale->setObjectName(QStringLiteral("TimeScale"));
    m_scale->setRange(0.1, 1000);
    m_scale->setValue(1);
    m_scale->setToolTip(
        QStringLiteral("控制器按实际时间运行 (1); 模拟器把程序时间加快 (默认 10 倍)"));
    connect(m_scale, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { setTimeScale(v); });
    commands->addWidget(m_scale);

    auto *right = new QVBoxLayout;
    right->addWidget(m_chart, 1);
    right->addWidget(m_runLabel);
    right->addLayout(commands);

    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 0);
    top->addLayout(right, 1);

    connect(m_writer, &ProgramWriter::cellStarted, this, &ProgramWindow::writerCellStarted);
    connect(m_writer, &ProgramWriter::cellEnded, this, &ProgramWindow::writerCellEnded);
    connect(m_writer, &ProgramWriter::finished, this, &ProgramWindow::writerFinished);
    connect(m_files, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { openFile(item->data(Qt::UserRole).toString()); });
    // Each new sample re-reads the controller's view and redraws everything. Without a history no
    // run can be found, and the window shows the program as not running.
    if (m_links.history)
        connect(m_links.history, &TrendHistory::sampleAdded, this, [this] { refresh(); });
    refresh();
    refreshFileList();
}

void ProgramWindow::buildTable() {
    m_table = new QTableWidget(kProgramSegments, kColumns, this);
    m_table->setObjectName(QStringLiteral("SegmentTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("S 设定值"), QStringLiteral("T 分钟"),
                                        QStringLiteral("O 输出 %"), QStringLiteral("时长")});
    for (int row = 0; row < kProgramSegments; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The last column shows the duration worked out from T. It is enabled but cannot be
            // edited or selected.
            if (col == kProgramFields)
                item->setFlags(Qt::ItemIsEnabled);
            m_table->setItem(row, col, item);
        }
    }
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setMinimumWidth(380);
    // Connected after the items are in place, because setItem also fires cellChanged and
    // cellEdited would take the empty cells for edits.
    connect(m_table, &QTableWidget::cellChanged, this, &ProgramWindow::cellEdited);
}

QWidget *ProgramWindow::buildButtons() {
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    struct Button {
        const char *name;
        const char *caption;
        // The slots here return void. writeChanges returns bool and does not fit this type, so the
        // write button has no slot in the list and is connected through a lambda after the loop.
        void (ProgramWindow::*slot)();
        // Where the loop stores the new button: a member for write and revert, a local for save
        // and open.
        QPushButton **member;
    };
    QPushButton *save = nullptr, *open = nullptr;
    const Button buttons[] = {
        {"WriteButton",  "写入",    nullptr,                        &m_write },
        {"RevertButton", "撤销",    &ProgramWindow::readController, &m_revert},
        {"SaveButton",   "保存…", &ProgramWindow::saveClicked,    &save    },
        {"OpenButton",   "打开…", &ProgramWindow::openClicked,    &open    },
    };
    for (const Button &b : buttons) {
        auto *button = new QPushButton(QString::fromUtf8(b.caption), box);
        button->setObjectName(QLatin1String(b.name));
        if (b.slot)
            connect(button, &QPushButton::clicked, this, b.slot);
        *b.member = button;
        row->addWidget(button);
    }
    connect(m_write, &QPushButton::clicked, this, [this] { writeChanges(); });
    // Without a line nothing can be written, so the button stays off; writerFinished applies the
    // same test when it turns the button on again.
    m_write->setEnabled(m_links.line != nullptr);
    return box;
}

void ProgramWindow::refresh() {
    if (m_links.controller) {
        // The old view is kept because converting the edits needs both decimal points. The
        // conversion comes before setController, so the edits already suit the new view when the
        // fresh words arrive.
        const ControllerView before = m_view;
        m_view = m_links.controller();
        // Edits of S made at another decimal point, or before it was read, mean other words.
        if (before.decimalPoint != m_view.decimalPoint ||
            (!before.decimalPointKnown && m_view.decimalPointKnown))
            m_edits.changeDecimalPoint(before.decimalPoint, m_view.decimalPoint, QLocale());
    }
    // The time each cell's word was read. Dividing the register number finds the block that holds
    // it, so cells in one block share that block's time.
    std::array<int64_t, kProgramCells> readUs{};
    for (int c = 0; c < kProgramCells; ++c)
        readUs[static_cast<size_t>(c)] =
            m_view.storedUs[static_cast<size_t>(CellRegister(c) / kBlockRegisters)];
    m_edits.setController(m_view.table, readUs);
    updateRun(); // first: the table marks the segment the run is in
    fillTable();
}

// A scale of 0 or less counts as 1. Setting the box fires valueChanged and enters this method
// again; that inner call finds both values equal and goes no deeper.
void ProgramWindow::setTimeScale(double scale) {
    m_timeScale = scale > 0 ? scale : 1;
    if (m_scale->value() != m_timeScale)
        m_scale->setValue(m_timeScale);
    updateRun();
}

void ProgramWindow::cellEdited(int row, int column) {
    // cellChanged also fires when fillTable or styleCell sets a text, font or colour. m_filling
    // keeps those from being taken for typing, and the duration column is not an edit.
    if (m_filling || column >= kProgramFields)
        return;
    const int cell = row * kProgramFields + column;
    m_edits.setText(cell, m_table->item(row, column)->text(), m_view.decimalPoint, QLocale());
    // The result of an earlier write no longer applies. Left in place it would hide the changed
    // colour, since styleCell ranks an outcome above a change.
    m_outcomes[static_cast<size_t>(cell)].clear();
    fillTable();
    updateRun();
}

void ProgramWindow::fillTable() {
    // The old value is restored at the end instead of false, because styleCell sets the same flag
    // inside this loop and must not clear it for the cells that follow.
    const bool wasFilling = m_filling;
    m_filling = true;
    const QLocale locale;
    for (int c = 0; c < kProgramCells; ++c) {
        QTableWidgetItem *item = m_table->item(c / kProgramFields, c % kProgramFields);
        // An invalid cell keeps the text as typed, so the user can correct it; the others are
        // rewritten in the panel's format.
        if (!m_edits.invalid(c))
            item->setText(
                ShownCellText(FieldOfCell(c), m_edits.value(c), m_view.decimalPoint, locale));
        styleCell(c);
    }
    for (int n = 1; n <= kProgramSegments; ++n) {
        m_table->item(n - 1, kProgramFields)
            ->setText(DurationText(m_edits.value(CellOf(n, ProgramField::T))));
        const bool current = m_run.running && m_run.segment == n;
        // The table takes ownership of the new header item and deletes the one it replaces, so
        // making one at each refresh does not leak.
        m_table->setVerticalHeaderItem(
            n - 1,
            new QTableWidgetItem(current ? QStringLiteral("▶ %1").arg(n) : QString::number(n)));
        for (int col = 0; col < kColumns; ++col) {
            QTableWidgetItem *item = m_table->item(n - 1, col);
            QFont f = item->font();
            f.setBold(current);
            item->setFont(f);
        }
    }
    m_filling = wasFilling;
}

void ProgramWindow::styleCell(int cell) {
    const bool wasFilling = m_filling;
    m_filling = true;
    QTableWidgetItem *item = m_table->item(cell / kProgramFields, cell % kProgramFields);
    const QString &outcome = m_outcomes[static_cast<size_t>(cell)];
    QColor color;
    QString tip = outcome;
    // The first match wins: invalid, being written, outcome of the last write, changed. A cell
    // with a bad value thus shows red even if an earlier write of it succeeded.
    if (m_edits.invalid(cell)) {
        color = kInvalidColor;
        tip = m_edits.error(cell);
    } else if (cell == m_writing) {
        color = kWritingColor;
    } else if (!outcome.isEmpty()) {
        // Green depends on this exact text coming from the writer through writerCellEnded; any
        // other outcome text is coloured as a failure, including that of a cell not sent.
        color = outcome == QStringLiteral("已写入") ? kWrittenColor : kFailedColor;
    } else if (m_edits.changed(cell)) {
        color = kChangedColor;
        tip = QStringLiteral("已改动, 控制器中为 %1")
                  .arg(ShownCellText(FieldOfCell(cell),
                                     m_edits.controller().raw[static_cast<size_t>(cell)],
                                     m_view.decimalPoint, QLocale()));
    }
    // With no state to show, the colour is invalid and an empty brush brings back the table's own
    // background.
    item->setBackground(color.isValid() ? QBrush(color) : QBrush());
    item->setToolTip(tip);
    m_filling = wasFilling;
}

// Finds the run anew, computes its progress and redraws the chart and the run text. It needs the
// current m_view and m_edits, so callers change those first.
void ProgramWindow::updateRun() {
    m_run = m_links.history ? FindRun(*m_links.history) : RunPosition{};
    const int dp = m_view.decimalPoint;
    // Where the pass starts from: the newest PV when nothing runs, the PV at the run's first
    // sample in pass 1, and the controller's S8 in later passes. The cast to double keeps the
    // fraction: S8 505 with decimal point 1 gives 50.5, where whole-number division would give 50.
    double start = m_run.pv;
    if (m_run.running && m_run.group > 1)
        start = m_edits.controller().at(kProgramSegments, ProgramField::S) /
                double(FieldDivisor(ProgramField::S, dp));
    else if (m_run.running)
        start = m_run.runStartPv;
    // Progress is measured on the controller's own words, since those are what it runs, while the
    // chart's profile below includes the edits not yet written.
    const auto controllerSpans = ProfileSpans(m_edits.controller(), dp, start);
    m_progress = ComputeProgress(controllerSpans, m_run, m_timeScale);
    m_chart->setProfile(ProfileSpans(m_edits.shown(), dp, start), m_timeScale, dp);
    // programElapsed is in real seconds, so the pass began that long before the newest sample: 90
    // s elapsed puts it 90000 ms earlier. With nothing running it is 0 and this equals nowMs.
    const qint64 passStart = m_run.nowMs - static_cast<qint64>(m_progress.programElapsed * 1000.0);
    // Segment 0 stands for no run.
    m_chart->setRun(passStart, m_run.runStartMs, m_run.running ? m_run.segment : 0, m_run.nowMs);
    m_chart->rebuild();
    // The replot is queued, so several calls within one event are drawn once.
    m_chart->replot(QCustomPlot::rpQueuedReplot);
    m_runLabel->setText(runText());
}

QString ProgramWindow::runText() const {
    if (!m_run.running)
        return QStringLiteral("程序未运行");
    // A time of day with no date, so an end after midnight shows as the hour alone.
    const QString end = QDateTime::fromMSecsSinceEpoch(m_progress.expectedEndMs)
                            .toString(QLocale().timeFormat(QLocale::LongFormat));
    return QStringLiteral("运行组 %1  运行段 %2\n本段: 已用 %3  剩余 %4\n程序: 已用 %5  剩余 %6\n"
                          "预计结束: %7%8")
        .arg(m_run.group)
        .arg(m_run.segment)
        .arg(ClockDuration(m_progress.segmentElapsed), ClockDuration(m_progress.segmentRemaining),
             ClockDuration(m_progress.programElapsed), ClockDuration(m_progress.programRemaining),
             end, m_progress.estimate ? QStringLiteral(" (估计: PV 偏离程序曲线)") : QString());
}

QString ProgramWindow::statusText() const { return m_status->text(); }

// Checks come first and anything that asks the user or the gate comes last, so nobody is asked
// about a write that would be refused anyway. Returns false when no write was started; the status
// line gives the reason, except when the writer is busy or the user says no.
bool ProgramWindow::writeChanges() {
    if (m_writer->busy())
        return false;
    // One invalid cell blocks the whole write, so the controller does not get half of an edited
    // program.
    if (m_edits.anyInvalid()) {
        m_status->setText(QStringLiteral("有无效的值 (红色), 未写入任何值"));
        return false;
    }
    const std::vector<CellWrite> changes = m_edits.changes();
    if (changes.empty()) {
        m_status->setText(QStringLiteral("没有改动"));
        return false;
    }
    const bool anyS = std::any_of(changes.begin(), changes.end(), [](const CellWrite &w) {
        return FieldOfCell(w.cell) == ProgramField::S;
    });
    // The raw word for an S depends on the decimal point: 50.0 is 500 with one decimal and 50 with
    // none. T and O have fixed divisors, so changes to those alone may go ahead.
    if (anyS && !m_view.decimalPointKnown) {
        refuseWrite(changes, DecimalPointUnknownText(), QStringLiteral("未发出：小数点未知"));
        return false;
    }
    if (!m_links.line || !m_links.line->communication() || !m_links.line->station()) {
        refuseWrite(changes, QStringLiteral("通讯未开启, 未写入"),
                    QStringLiteral("未发出：通讯未开"));
        return false;
    }
    if ((m_view.statusWord & kProLamp) != 0 &&
        !m_confirm(QStringLiteral("程序正在运行, 控制器正在执行的段可能随之改变。仍要写入吗?")))
        return false;
    if (m_links.gate) {
        const int station = *m_links.line->station();
        const QString what =
            QStringLiteral("程序窗口写入 %1 个值（站 %2）").arg(changes.size()).arg(station);
        // The gate can refuse with a text for the status line. When it returns a signature, one
        // log entry names all the cells and the station before any cell is sent.
        const GateAnswer answer = m_links.gate(UserAction::ProgramWindow, what);
        if (!answer.go) {
            m_status->setText(QStringLiteral("未写入：") + answer.refusal);
            return false;
        }
        if (!answer.signature.isEmpty() && m_links.log) {
            QStringList cells;
            for (const CellWrite &w : changes)
                cells << CellName(w.cell);
            m_links.log->append(EventKind::Write, QDateTime::currentMSecsSinceEpoch(),
                                static_cast<uint8_t>(station),
                                QStringLiteral("程序窗口：写入 %1（站 %2）；%3")
                                    .arg(cells.join(QStringLiteral("、")))
                                    .arg(station)
                                    .arg(answer.signature));
        }
    }
    // Results of the last write are cleared before start, because the writer's signals fill these
    // same members from the first cell on.
    m_outcomes.fill(QString());
    m_summary = {};
    m_writeLog->clear();
    m_progressBar->setRange(0, static_cast<int>(changes.size()));
    m_progressBar->setValue(0);
    m_status->setText(QStringLiteral("写入 %1 个值…").arg(changes.size()));
    // Stays off until writerFinished turns it on again.
    m_write->setEnabled(false);
    return m_writer->start(changes, m_view.decimalPoint);
}

// Shows the reason on the status line and logs one entry per cell with its old value, all with the
// same time. With no station on the line, the entry names the station of the last view.
void ProgramWindow::refuseWrite(const std::vector<CellWrite> &changes, const QString &screen,
                                const QString &logged) {
    m_status->setText(screen);
    if (!m_links.log)
        return;
    const int station =
        m_links.line && m_links.line->station() ? *m_links.line->station() : m_view.station;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const CellWrite &w : changes)
        m_links.log->append(
            EventKind::Write, now,
            QStringLiteral("程序窗口：写入 %1（站 %2）：原值 %3，%4")
                .arg(CellName(w.cell))
                .arg(station)
                .arg(ShownCellText(FieldOfCell(w.cell), w.before, m_view.decimalPoint, QLocale()),
                     logged));
}

void ProgramWindow::writerCellStarted(int cell) {
    m_writing = cell;
    styleCell(cell);
}

void ProgramWindow::writerCellEnded(int cell, ProgramWriter::CellResult result, const QString &text,
                                    int16_t readBack) {
    // Cleared before fillTable below, or the cell would keep the writing colour.
    m_writing = -1;
    m_outcomes[static_cast<size_t>(cell)] = text;
    switch (result) {
    case ProgramWriter::CellResult::Written:
        m_summary.add(CellName(cell), ItemOutcome::Written);
        break;
    case ProgramWriter::CellResult::Failed:
        // The failure kind comes from the writer, and the cell's name with its text becomes the
        // stop reason that writerFinished puts in the status line.
        m_summary.add(CellName(cell), m_writer->failure());
        m_summary.stopReason = QStringLiteral("%1：%2").arg(CellName(cell), text);
        break;
    case ProgramWriter::CellResult::NotSent:
        m_summary.add(CellName(cell), ItemOutcome::NotTried);
        break;
    }
    if (result == ProgramWriter::CellResult::Written) {
        // Read back just now: newer than any block of the image stored so far.
        m_edits.markWritten(cell, readBack, LineClockUs());
        // The bar counts written cells: of three changes with the second failed and the third not
        // sent, it stops at 1 of 3.
        m_progressBar->setValue(m_progressBar->value() + 1);
    }
    m_writeLog->addItem(QStringLiteral("%1: %2").arg(CellName(cell), text));
    fillTable();
}

void ProgramWindow::writerFinished(bool ok) {
    m_write->setEnabled(m_links.line != nullptr);
    // The account every job gives: "写入完成：3 项已写入并回读一致", or "写入未完成（T3：无应答）：
    // 已写入并回读一致 1，…（共 3 项）；无应答：T3；未尝试：O3".
    m_summary.stopReason = ok ? QString() : m_summary.stopReason;
    m_status->setText(QStringLiteral("写入") + m_summary.text());
    // Written words are now part of the controller's table, so its spans and the remaining times
    // are worked out again.
    updateRun();
}

void ProgramWindow::readController() {
    // "撤销": the edits go; the table shows the controller's words, read afresh when the line
    // allows, else as the last poll gave them.
    m_edits.revert();
    m_outcomes.fill(QString());
    fillTable();
    updateRun();
    if (!m_links.line || !m_links.line->communication() || !m_links.line->station())
        return;
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ProgramRead;
    request.source = RequestSource::ProgramWindow;
    request.station = *m_links.line->station();
    // One request covers registers 14 to 37, the whole program, so its words come from the same
    // answer.
    request.first = kFirstProgramRegister;
    request.count = kProgramCells;
    m_links.line->submit(request, [this](const LineOutcome &o) {
        // Without a full answer of 24 words the table stays as the last poll gave it.
        if (o.result != RequestResult::Answered || o.registers.size() != kProgramCells)
            return;
        ProgramTable read;
        // Register words are unsigned on the line; the cast restores the sign, so 65436 becomes
        // -100.
        for (int c = 0; c < kProgramCells; ++c)
            read.raw[static_cast<size_t>(c)] =
                static_cast<int16_t>(o.registers[static_cast<size_t>(c)]);
        std::array<int64_t, kProgramCells> readUs;
        // All cells get the time the answer ended, raised to at least 1 so that the stamp is not
        // 0.
        readUs.fill(std::max<int64_t>(o.endedUs, 1));
        m_edits.setController(read, readUs);
        fillTable();
        updateRun();
    });
}

// Does the same as the 撤销 button, including the fresh read.
void ProgramWindow::revertChanges() { readController(); }

bool ProgramWindow::saveTo(const QString &path) {
    // The file gets the table the chart's profile is drawn from, edits included, with the station
    // and decimal point of the current view. The decimal point must go along, since the S words
    // cannot be read without it.
    ProgramFile file{m_edits.shown(), m_view.station, m_view.decimalPoint,
                     QStringLiteral(TC_PANEL_VERSION)};
    QString error;
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool ok = SaveProgramFile(path, file, &error);
    m_status->setText(ok ? QStringLiteral("已保存 %1").arg(QFileInfo(path).fileName())
                         : QStringLiteral("保存失败: %1").arg(error));
    refreshFileList();
    return ok;
}

// Loads a file as edits and writes nothing to the controller; the user still has to press the
// write button. Every failure returns before loadTable, so the table keeps its contents.
bool ProgramWindow::openFile(const QString &path) {
    QString error;
    const std::optional<ProgramFile> file = LoadProgramFile(path, &error);
    if (!file) {
        m_status->setText(QStringLiteral("打开失败: %1").arg(error));
        return false;
    }
    // The file's S words must be converted to the controller's decimal point, which cannot be done
    // before that has been read.
    if (!m_view.decimalPointKnown) {
        m_status->setText(QStringLiteral("打开失败: 控制器的小数点尚未读出"));
        return false;
    }
    const std::optional<ProgramTable> table =
        TableAtDecimalPoint(*file, m_view.decimalPoint, &error);
    if (!table) {
        m_status->setText(QStringLiteral("打开失败: %1").arg(error));
        return false;
    }
    m_edits.loadTable(*table);
    m_outcomes.fill(QString());
    fillTable();
    updateRun();
    QString text = QStringLiteral("已打开 %1: %2 处改动待写入")
                       .arg(QFileInfo(path).completeBaseName())
                       .arg(m_edits.changes().size());
    // Divisors are compared and not the decimal points themselves, because 0 and 2 both mean a
    // divisor of 1 and need no conversion.
    if (FieldDivisor(ProgramField::S, file->decimalPoint) !=
        FieldDivisor(ProgramField::S, m_view.decimalPoint))
        text += QStringLiteral(" (S 已从文件的小数点 %1 换算为控制器的小数点 %2)")
                    .arg(file->decimalPoint)
                    .arg(m_view.decimalPoint);
    m_status->setText(text);
    return true;
}

void ProgramWindow::refreshFileList() {
    m_files->clear();
    for (const ProgramListEntry &e : ListProgramFiles(m_links.folder)) {
        auto *item = new QListWidgetItem(
            QStringLiteral("%1  (%2)")
                .arg(e.name, QLocale().toString(e.modified, QLocale::ShortFormat)),
            m_files);
        // The double-click handler set up in the constructor opens the file by this path; the
        // visible text holds just the name and the time.
        item->setData(Qt::UserRole, e.path);
    }
}

void ProgramWindow::saveClicked() {
    QDir().mkpath(m_links.folder);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存程序"), m_links.folder, QStringLiteral("程序 (*.json)"));
    // Empty when the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The suffix is added when the typed name lacks it.
    saveTo(path.endsWith(QLatin1String(kProgramFileSuffix))
               ? path
               : path + QLatin1String(kProgramFileSuffix));
}

void ProgramWindow::openClicked() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("打开程序"), m_links.folder, QStringLiteral("程序 (*.json)"));
    if (!path.isEmpty())
        openFile(path);
}

} // namespace tc

#include "moc_program_window.cpp"
