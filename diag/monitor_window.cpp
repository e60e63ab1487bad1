/*
 * Shows the line traffic as a table with the counters, hint and summary below it, and saves the
 * table's text to a file. The window listens to the panel core only while it is shown: showEvent()
 * connects and hideEvent() disconnects. Traffic events go to the table at once, while counter
 * changes only start a timer that redraws the labels. The counters live in the diagnostics object
 * and go on while the window is hidden, so each show redraws them to catch up.
 */
#include "diag/monitor_window.h"

#include "core/panel_core.h"
#include "diag/line_diagnostics.h"
#include "diag/traffic_model.h"
#include "diag/traffic_text.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace tc {
namespace {

// Counters are redrawn at most this often, so a burst of events costs one redraw.
constexpr int kRefreshMs = 200;

QString CountersHtml(const LineCounters &counters) {
    const auto rows = CounterRows(counters.counts(), counters.responseTimes().recent(),
                                  counters.responseTimes().sinceOpen());
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=1>");
    // Two (caption, value) pairs a row, the response times alone in their rows.
    for (size_t i = 0; i < rows.size(); ++i) {
        const bool wide = rows[i].caption.startsWith(QStringLiteral("响应时间"));
        // The label shows rich text, so both strings are escaped. Filling both markers in one
        // arg() call keeps a percent sign in the caption from being read as a marker.
        html += QStringLiteral("<tr><td>%1</td><td align=right><b>%2</b></td>")
                    .arg(rows[i].caption.toHtmlEscaped(), rows[i].value.toHtmlEscaped());
        if (!wide && i + 1 < rows.size() &&
            !rows[i + 1].caption.startsWith(QStringLiteral("响应时间"))) {
            // Uses up the partner row, so the loop does not print it again. Of the 16 rows from
            // CounterRows(), the first 14 make seven lines of two and the last two get a line
            // each.
            ++i;
            html +=
                QStringLiteral("<td>&nbsp;&nbsp;&nbsp;&nbsp;%1</td><td align=right><b>%2</b></td>")
                    .arg(rows[i].caption.toHtmlEscaped(), rows[i].value.toHtmlEscaped());
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

MonitorWindow::MonitorWindow(PanelCore *core, LineDiagnostics *diagnostics, QWidget *parent)
    : QWidget(parent, Qt::Window), m_core(core), m_diagnostics(diagnostics),
      m_model(new TrafficModel(this)) {
    setObjectName(QStringLiteral("MonitorWindow"));
    setWindowTitle(QStringLiteral("通讯监视"));
    // A widget with the Window flag does not inherit its parent's font, so it is copied here.
    if (parent)
        setFont(parent->font());
    resize(940, 640);

    m_pause = new QPushButton(QStringLiteral("暂停"), this);
    m_pause->setObjectName(QStringLiteral("PauseButton"));
    m_pause->setCheckable(true);
    auto *clear = new QPushButton(QStringLiteral("清除"), this);
    clear->setObjectName(QStringLiteral("ClearButton"));
    auto *save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    m_errorsOnly = new QCheckBox(QStringLiteral("只显示错误"), this);
    m_errorsOnly->setObjectName(QStringLiteral("ErrorsOnlyBox"));
    auto *reset = new QPushButton(QStringLiteral("计数清零"), this);
    reset->setObjectName(QStringLiteral("ResetButton"));

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("TrafficView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights and column widths: the view then never measures the rows' contents.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {80, 40, 70, 330};
    for (int c = 0; c < 4; ++c)
        m_view->setColumnWidth(c, widths[c]);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // pixelSize() is -1 for a font set in points; 11 is used then.
    mono.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    m_view->setFont(mono);

    m_counters = new QLabel(this);
    m_counters->setObjectName(QStringLiteral("CountersLabel"));
    // Set outright, so the label does not have to guess from the text whether it is HTML.
    m_counters->setTextFormat(Qt::RichText);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("HintLabel"));
    m_hint->setWordWrap(true);
    QPalette red = m_hint->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    m_hint->setPalette(red);
    m_status = new QStatusBar(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    // A message shown in the status bar covers this label until it is cleared or times out.
    m_status->addWidget(m_summary, 1);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(m_pause), static_cast<QWidget *>(clear),
                       static_cast<QWidget *>(save), static_cast<QWidget *>(m_errorsOnly)})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(reset);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addLayout(buttons);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_counters);
    layout->addWidget(m_hint);
    layout->addWidget(m_status);

    m_refresh = new QTimer(this);
    // The first change after a redraw starts the timer and further ones do not restart it. Changes
    // at 0, 50 and 190 ms give one redraw at about 200 ms, and a steady stream cannot keep putting
    // the redraw off.
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);

    connect(m_pause, &QPushButton::toggled, this, [this](bool on) {
        m_model->setPaused(on);
        m_pause->setText(on ? QStringLiteral("继续") : QStringLiteral("暂停"));
    });
    // The clear button is wired to the table's model and the reset button to the diagnostics, so
    // using one leaves the other's data as it is.
    connect(clear, &QPushButton::clicked, m_model, &TrafficModel::clear);
    connect(save, &QPushButton::clicked, this, &MonitorWindow::askAndSave);
    connect(m_errorsOnly, &QCheckBox::toggled, m_model, &TrafficModel::setErrorsOnly);
    connect(reset, &QPushButton::clicked, m_diagnostics, &LineDiagnostics::reset);
    connect(m_refresh, &QTimer::timeout, this, &MonitorWindow::showCounters);
    // New rows keep the view at the bottom unless the operator scrolled up to read.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_view->verticalScrollBar()->isSliderDown())
            m_view->scrollToBottom();
    });
    showCounters();
}

void MonitorWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    listen();
    showCounters();
}

void MonitorWindow::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    stopListening();
}

// The connections are kept so that stopListening() can break them. A second show without a hide
// between must not connect again, or each event would be appended twice.
void MonitorWindow::listen() {
    if (listening())
        return;
    // The slots below capture this by copy, since the local is gone by the time they run.
    const auto add = [this](const TrafficEntry &e) { m_model->append(e); };
    m_connections = {
        connect(m_core, &PanelCore::frameSent, this,
                [add](const FrameSentEvent &e) { add(DescribeFrameSent(e)); }),
        connect(m_core, &PanelCore::chunkReceived, this,
                [add](const ChunkEvent &e) { add(DescribeChunk(e)); }),
        connect(m_core, &PanelCore::readUnanswered, this,
                [add](const ReadUnansweredEvent &e) { add(DescribeReadUnanswered(e)); }),
        connect(m_core, &PanelCore::writeEnded, this,
                [add](const WriteEndedEvent &e) {
                    if (const auto entry = DescribeWriteEnded(e))
                        add(*entry);
                }),
        connect(m_core, &PanelCore::writeReadBack, this,
                [add](const WriteReadBackEvent &e) { add(DescribeWriteReadBack(e)); }),
        connect(m_diagnostics, &LineDiagnostics::changed, this,
                [this] {
                    if (!m_refresh->isActive())
                        m_refresh->start();
                }),
        connect(m_diagnostics, &LineDiagnostics::hintSaid, this, &MonitorWindow::showHint),
    };
}

// A pending redraw can be dropped because showEvent() redraws anyway. Traffic that passes while
// the window is hidden leaves no rows in the table, though the counters take it in.
void MonitorWindow::stopListening() {
    for (const QMetaObject::Connection &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_refresh->stop();
}

void MonitorWindow::showCounters() {
    const LineCounters &counters = m_diagnostics->counters();
    m_counters->setText(CountersHtml(counters));
    m_summary->setText(CountsSummary(counters.counts(), counters.responseTimes().recent()));
    const QString hint = m_diagnostics->currentHint();
    m_hint->setText(hint);
    // With no hint left the pattern is over, and the message that showHint() put up without a time
    // limit has to be taken down here.
    if (hint.isEmpty())
        m_status->clearMessage();
}

// Runs as soon as a hint is said, ahead of the timed redraw.
void MonitorWindow::showHint(const QString &text) {
    m_hint->setText(text);
    m_status->showMessage(text);
}

bool MonitorWindow::saveText(const QString &path) const {
    QFile file(path);
    // An existing file is emptied first, and text mode writes the platform's own line ends.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    return file.write(m_model->toText().toUtf8()) >= 0;
}

void MonitorWindow::askAndSave() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存通讯记录"),
                                     QStringLiteral("traffic.txt"), QStringLiteral("文本 (*.txt)"));
    // An empty path means the dialog was cancelled, which is no failure. The message goes away
    // after 5 seconds.
    if (!path.isEmpty() && !saveText(path))
        m_status->showMessage(QStringLiteral("无法写入 %1").arg(path), 5000);
}

} // namespace tc
