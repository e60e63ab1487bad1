#include "monitor/monitor_window.h"

#include "core/panel_core.h"
#include "diag/line_diagnostics.h"
#include "diag/traffic_text.h"
#include "monitor/traffic_delegate.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_view.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tc {
namespace {

bool IsResponseTimeRow(const CounterRow &row) {
    return row.caption.startsWith(QStringLiteral("响应时间"));
}

QLabel *PlainLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A one-line label whose size does not follow its text: the status bar gives it the width
// there is, and a new text repaints it without measuring the text for a layout.
class LineLabel : public QLabel {
  public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return {0, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

MonitorWindow::MonitorWindow(PanelCore *core, LineDiagnostics *diagnostics, QWidget *parent)
    : QWidget(parent, Qt::Window), m_core(core), m_diagnostics(diagnostics),
      m_model(new TrafficModel(this)), m_delegate(new TrafficDelegate(this)) {
    setObjectName(QStringLiteral("MonitorWindow"));
    setWindowTitle(QStringLiteral("通讯监视"));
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

    m_view = new TrafficView(this);
    m_view->setObjectName(QStringLiteral("TrafficView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Fixed row heights and column widths: the view then never measures the rows' contents.
    // The operator widens a column by dragging its edge in the header, or fits it to its
    // longest visible line by a double click there; a cut cell's tooltip holds all of it.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_view->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {80, 40, 70, 330};
    for (int c = 0; c < 4; ++c)
        m_view->setColumnWidth(c, widths[c]);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    m_view->setFont(mono);
    // The scroll bar moves with every refresh until the ring is full: drawn flat in the
    // window's colours it costs a few plain fills, where the style's gradients cost more
    // than the new rows.
    m_view->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: palette(window); width: 14px; margin: 0; }"
        "QScrollBar::handle:vertical { background: palette(mid); min-height: 24px;"
        " margin: 1px 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));

    m_counters = makeCounters();
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("HintLabel"));
    m_hint->setWordWrap(true);
    QPalette red = m_hint->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    m_hint->setPalette(red);
    m_status = new QStatusBar(this);
    m_summary = new LineLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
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
    m_refresh->setSingleShot(true);
    m_refresh->setInterval(kRefreshMs);

    // Each button acts on the lines that came before it was pressed.
    connect(m_pause, &QPushButton::toggled, this, [this](bool on) {
        refresh();
        m_model->setPaused(on);
        m_view->settle();
        m_pause->setText(on ? QStringLiteral("继续") : QStringLiteral("暂停"));
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        m_pending.clear();
        m_model->clear();
    });
    connect(save, &QPushButton::clicked, this, &MonitorWindow::askAndSave);
    connect(m_errorsOnly, &QCheckBox::toggled, this, [this](bool on) {
        refresh();
        m_model->setErrorsOnly(on);
    });
    connect(reset, &QPushButton::clicked, m_diagnostics, &LineDiagnostics::reset);
    connect(m_refresh, &QTimer::timeout, this, &MonitorWindow::refresh);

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

void MonitorWindow::listen() {
    if (listening())
        return;
    const auto add = [this](const TrafficEntry &e) { addLine(e); };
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
        connect(m_diagnostics, &LineDiagnostics::changed, this, &MonitorWindow::refreshSoon),
        connect(m_diagnostics, &LineDiagnostics::hintSaid, this, &MonitorWindow::showHint),
    };
}

void MonitorWindow::stopListening() {
    for (const QMetaObject::Connection &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_refresh->stop();
    // The lines that came while it was shown belong to it.
    m_model->append(m_pending);
    m_pending.clear();
    m_view->settle();
}

void MonitorWindow::addLine(const TrafficEntry &entry) {
    m_pending.push_back(entry);
    refreshSoon();
}

void MonitorWindow::refreshSoon() {
    if (!m_refresh->isActive())
        m_refresh->start();
}

void MonitorWindow::refresh() {
    m_refresh->stop();
    if (!m_pending.empty()) {
        std::vector<TrafficEntry> lines;
        lines.swap(m_pending);
        // One insertion for them all; the view, at the end, copies the rows it showed up
        // and draws only the new ones, and stays at the end unless the operator scrolled up.
        m_model->append(lines);
        m_view->settle();
    }
    showCounters();
}

QWidget *MonitorWindow::makeCounters() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("Counters"));
    const LineCounters &counters = m_diagnostics->counters();
    const std::vector<CounterRow> rows = CounterRows(
        counters.counts(), counters.responseTimes().recent(), counters.responseTimes().sinceOpen());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // Each value has a fixed size, wide enough for its longest likely text, so that a new
    // value repaints its label and lays out nothing; a longer one shows whole in its tooltip.
    const auto width = [&](const char *widest) {
        return metrics.horizontalAdvance(QString::fromUtf8(widest)) + 2;
    };
    const int countWidth = width("000000000");
    const int rightWidth =
        std::max({countWidth, width("00: 00000，00: 00000"), width("00000 / 00000 / 00000")});
    const int timesWidth = width("00000.0 / 00000.0 / 00000.0 / 00000.0 ms（000 次）");

    // Two (caption, value) pairs a row, then the response times alone in their rows.
    auto *pairs = new QGridLayout;
    pairs->setHorizontalSpacing(8);
    pairs->setVerticalSpacing(1);
    pairs->setColumnMinimumWidth(2, 16);
    pairs->setColumnStretch(5, 1);
    auto *times = new QGridLayout;
    times->setHorizontalSpacing(8);
    times->setVerticalSpacing(1);
    times->setColumnStretch(2, 1);
    int pair = 0;
    int timeRow = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        QLabel *caption = PlainLabel(rows[i].caption, box);
        QLabel *value = PlainLabel(QString(), box);
        value->setObjectName(QStringLiteral("CounterValue%1").arg(i));
        value->setFont(bold);
        // The exceptions and the response times have texts of any length.
        m_counterTips.push_back(IsResponseTimeRow(rows[i]) ||
                                rows[i].caption.contains(QStringLiteral("异常")));
        if (IsResponseTimeRow(rows[i])) {
            value->setFixedSize(timesWidth, metrics.height());
            value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            times->addWidget(caption, timeRow, 0);
            times->addWidget(value, timeRow++, 1);
        } else {
            const int column = pair % 2 == 0 ? 0 : 3;
            value->setFixedSize(column == 0 ? countWidth : rightWidth, metrics.height());
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            pairs->addWidget(caption, pair / 2, column);
            pairs->addWidget(value, pair / 2, column + 1);
            ++pair;
        }
        m_counterValues.push_back(value);
    }
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(pairs);
    layout->addLayout(times);
    return box;
}

void MonitorWindow::showCounters() {
    const LineCounters &counters = m_diagnostics->counters();
    const std::vector<CounterRow> rows = CounterRows(
        counters.counts(), counters.responseTimes().recent(), counters.responseTimes().sinceOpen());
    for (size_t i = 0; i < rows.size() && i < m_counterValues.size(); ++i) {
        QLabel *value = m_counterValues[i];
        if (value->text() == rows[i].value)
            continue;
        value->setText(rows[i].value);
        // A value longer than its label was made for shows whole in its tooltip.
        if (m_counterTips[i])
            value->setToolTip(rows[i].value);
    }
    m_summary->setText(CountsSummary(counters.counts(), counters.responseTimes().recent()));
    const QString hint = m_diagnostics->currentHint();
    m_hint->setText(hint);
    if (hint.isEmpty())
        m_status->clearMessage();
}

void MonitorWindow::showHint(const QString &text) {
    m_hint->setText(text);
    m_status->showMessage(text);
}

bool MonitorWindow::saveText(const QString &path) {
    refresh();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    return file.write(m_model->toText().toUtf8()) >= 0;
}

void MonitorWindow::askAndSave() {
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("保存通讯记录"),
                                     QStringLiteral("traffic.txt"), QStringLiteral("文本 (*.txt)"));
    if (!path.isEmpty() && !saveText(path))
        m_status->showMessage(QStringLiteral("无法写入 %1").arg(path), 5000);
}

} // namespace tc

#include "moc_monitor_window.cpp"
