/*
 * Ties the trend chart, the station picker and the event list together in one window. The picker
 * decides which histories the chart draws, and new samples reach the chart through redraw, which
 * either moves the range to the newest sample or rebuilds the range in view. Record files and
 * event pages are read on pool threads and come back as queued calls on the application's thread,
 * where the widgets are touched. One flag per kind of read keeps a second from starting before the
 * first has been taken over. Record rows go into the panel's own history, so loading them switches
 * the picker back to that station.
 */
#include "trend/trend_window.h"

#include "trend/locale_time.h"
#include "trend/station_picker.h"
#include "trend/station_trends.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <memory>

namespace tc {

namespace {

struct CurveBox {
    TrendCurve curve;
    const char *objectName;
    const char *caption;
};
// The position here is also the position in m_curveBoxes, while the toggle handler passes on the
// entry's curve. Both loops over the table run to kTrendCurveCount, so a new curve needs an entry
// here as well.
constexpr CurveBox kCurveBoxes[kTrendCurveCount] = {
    {TrendCurve::Pv,  "PvBox",  "PV 测量值"},
    {TrendCurve::Sv,  "SvBox",  "SV 设定值"},
    {TrendCurve::Out, "OutBox", "OUT 输出"  },
};

constexpr int kEventListHeight = 150;

} // namespace

// The order matters: the follow box and the minutes get their first values before their signals
// are connected, because the handlers end in followLatest, which needs m_chart. The closing
// followLatest call then sets the first range, once everything it uses exists.
TrendWindow::TrendWindow(TrendHistory *history, const QFont &font, QWidget *parent)
    : QWidget(parent, Qt::Window), m_history(history) {
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowTitle(QStringLiteral("趋势"));
    setFont(font);
    resize(1000, 700);

    m_follow = new QCheckBox(QStringLiteral("跟随最近"), this);
    m_follow->setObjectName(QStringLiteral("FollowBox"));
    m_follow->setChecked(true);
    m_minutes = new QSpinBox(this);
    m_minutes->setObjectName(QStringLiteral("MinutesBox"));
    m_minutes->setRange(1, 24 * 60);
    m_minutes->setValue(kDefaultFollowMinutes);
    m_minutes->setSuffix(QStringLiteral(" 分钟"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_follow);
    bar->addWidget(m_minutes);
    bar->addSpacing(24);
    for (int i = 0; i < kTrendCurveCount; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(kCurveBoxes[i].caption), this);
        box->setObjectName(QString::fromLatin1(kCurveBoxes[i].objectName));
        box->setChecked(true);
        m_curveBoxes[i] = box;
        bar->addWidget(box);
    }
    bar->addStretch(1);
    m_open = new QPushButton(QStringLiteral("打开记录…"), this);
    m_open->setObjectName(QStringLiteral("OpenRecordButton"));
    // Stays off until setRecordFileReader brings a reader; from then on updateOpenButton decides.
    m_open->setEnabled(false);
    m_save = new QPushButton(QStringLiteral("保存图片…"), this);
    m_save->setObjectName(QStringLiteral("SavePngButton"));
    bar->addWidget(m_open);
    bar->addWidget(m_save);

    // Said only for a record file cut to its newest rows.
    m_recordNotice = new QLabel(this);
    m_recordNotice->setObjectName(QStringLiteral("RecordNotice"));
    m_recordNotice->setStyleSheet(QStringLiteral("color: #b35900;"));
    m_recordNotice->hide();

    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("Readout"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_chart = new TrendChart(history, this);
    m_events = new QListWidget(this);
    m_events->setObjectName(QStringLiteral("EventList"));
    m_events->setFixedHeight(kEventListHeight);
    m_events->setUniformItemSizes(true); // keeps thousands of lines cheap to lay out

    m_picker = new StationPicker(this);
    m_picker->hide(); // until the overview lists a station
    auto *chartRow = new QHBoxLayout;
    chartRow->addWidget(m_chart, 1);
    chartRow->addWidget(m_picker);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_recordNotice);
    layout->addWidget(m_readout);
    layout->addLayout(chartRow, 1);
    m_earlier = new QPushButton(QStringLiteral("更早的事件"), this);
    m_earlier->setObjectName(QStringLiteral("EarlierEventsButton"));
    m_earlier->hide(); // until an event file has lines before those shown
    auto *eventsRow = new QHBoxLayout;
    eventsRow->addWidget(new QLabel(QStringLiteral("事件"), this));
    eventsRow->addStretch(1);
    eventsRow->addWidget(m_earlier);
    layout->addLayout(eventsRow);
    layout->addWidget(m_events);
    connect(m_earlier, &QPushButton::clicked, this, [this] {
        // The limit is raised before the page is read because putEventPage takes only as many
        // lines as fit under it. It stays raised, so addEventLine also trims at the larger count
        // from then on.
        m_maxEventLines = kMaxPagedEventLines;
        readEventPage(m_eventsFrom);
    });

    // Fires for a click and for setFollow alike, but only on a real change. Switching off leaves
    // the range where it is.
    connect(m_follow, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            followLatest();
    });
    connect(m_minutes, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
        if (following())
            followLatest();
    });
    for (int i = 0; i < kTrendCurveCount; ++i)
        connect(m_curveBoxes[i], &QCheckBox::toggled, this,
                [this, i](bool on) { m_chart->setCurveShown(kCurveBoxes[i].curve, on); });
    connect(m_open, &QPushButton::clicked, this, &TrendWindow::openClicked);
    connect(m_save, &QPushButton::clicked, this, &TrendWindow::saveClicked);
    // A drag or zoom ends following, or the next sample would pull the view back to the newest
    // data. showRange does not count as the operator's move, so followLatest does not switch
    // itself off here.
    connect(m_chart, &TrendChart::rangeMovedByOperator, this, [this] { setFollow(false); });
    connect(m_chart, &TrendChart::traced, m_readout, &QLabel::setText);
    connect(history, &TrendHistory::sampleAdded, this, &TrendWindow::sampleAdded);
    connect(history, &TrendHistory::samplesLoaded, m_chart, &TrendChart::rebuild);
    connect(m_picker, &StationPicker::chosenChanged, this, &TrendWindow::showChosen);
    connect(m_picker, &StationPicker::overlayChanged, this, &TrendWindow::showChosen);
    connect(m_picker, &StationPicker::refused, this, &TrendWindow::refused);
    followLatest();
}

// Both members are set before stationsChanged runs at the end, since it reads them. ownStation may
// be an empty function; the own entry then carries no station number. The trends object is kept as
// a bare pointer and must outlive its use here.
void TrendWindow::setStationTrends(const StationTrends *trends,
                                   std::function<std::optional<uint8_t>()> ownStation) {
    m_trends = trends;
    m_ownStation = std::move(ownStation);
    connect(trends, &StationTrends::stationsChanged, this, &TrendWindow::stationsChanged);
    connect(trends, &StationTrends::sampleAdded, this, [this](uint8_t station) {
        if (drawn(station))
            redraw();
    });
    stationsChanged();
}

// The panel's own station first, then the overview's, in its order. A station taken off the
// list has lost its history already: the chart lets go of it first.
void TrendWindow::stationsChanged() {
    showChosen();
    std::vector<StationPicker::Entry> entries;
    const std::optional<uint8_t> own = m_ownStation ? m_ownStation() : std::nullopt;
    // Remembers the number the entry was built with, so that sampleAdded can tell a changed
    // station by comparing and needn't rebuild the entries for each sample.
    m_ownNamed = own;
    entries.push_back({StationPicker::kOwn, own ? QStringLiteral("本站 (站 %1)").arg(int{*own})
                                                : QStringLiteral("本站")});
    // trimmed() removes the trailing blank of a station without a name: station 2 with an empty
    // name becomes "站 2".
    for (const OverviewStation &s : m_trends->stations())
        entries.push_back(
            {s.station, QStringLiteral("站 %1 %2").arg(int{s.station}).arg(s.name).trimmed()});
    m_picker->setEntries(entries);
    m_picker->setVisible(!m_trends->stations().empty());
}

// The own key is handled before the cast, so only station keys are narrowed to uint8_t. Callers
// must expect null: showChosen falls back to the own history for the chosen station and skips an
// overlaid one.
const TrendHistory *TrendWindow::historyOf(int key) const {
    if (key == StationPicker::kOwn)
        return m_history;
    return m_trends ? m_trends->history(static_cast<uint8_t>(key)) : nullptr;
}

const TrendHistory *TrendWindow::shownHistory() const { return m_chart->history(); }

bool TrendWindow::drawn(int key) const {
    const auto &overlaid = m_picker->overlaid();
    return key == m_picker->chosen() ||
           std::any_of(overlaid.begin(), overlaid.end(),
                       [key](const StationPicker::Overlaid &o) { return o.key == key; });
}

// The chart draws what the picker holds: the chosen station's history (the panel's own when
// it is gone from the list) and the overlaid stations still listed.
void TrendWindow::showChosen() {
    const TrendHistory *chosen = historyOf(m_picker->chosen());
    std::vector<TrendOverlay> overlay;
    for (const StationPicker::Overlaid &o : m_picker->overlaid())
        if (const TrendHistory *history = historyOf(o.key))
            overlay.push_back({history, m_picker->name(o.key), TrendChart::overlayColor(o.place)});
    // Chosen history and overlay are handed over in one call, so the chart does not redraw in
    // between with a pointer from the old selection. The colour goes by the station's place and
    // not by its position in this vector, so a skipped station does not shift the colours of the
    // others.
    m_chart->setSources(chosen ? chosen : m_history, std::move(overlay));
    updateOpenButton();
    if (following())
        followLatest();
}

void TrendWindow::setRecordFileReader(RecordFileReader reader) {
    m_reader = std::move(reader);
    updateOpenButton();
}

void TrendWindow::updateOpenButton() {
    // Three conditions must hold: a reader is set, no read is under way, and the own station is
    // chosen, since the rows go into its history. Whatever changes one of them has to call this
    // again.
    m_open->setEnabled(m_reader && !m_recordReading && m_picker->chosen() == StationPicker::kOwn);
}

bool TrendWindow::following() const { return m_follow->isChecked(); }

// Goes through the check box, which is the only store of the follow state, so the box and the
// behaviour cannot differ. Switching it on runs followLatest through the toggled handler.
void TrendWindow::setFollow(bool follow) { m_follow->setChecked(follow); }

// The spin box clamps to its range of 1 to 1440, so 2000 becomes 1440. While following, a changed
// value moves the range at once.
void TrendWindow::setFollowMinutes(int minutes) { m_minutes->setValue(minutes); }

// The newest sample drawn at the right edge: the chosen station's, or the newest of the
// overlaid ones.
void TrendWindow::followLatest() {
    // The lowest value stands for "no sample found". If it is still there after all drawn
    // histories were asked, the range ends at the present time, so an empty chart still shows a
    // sensible time axis.
    qint64 latest = std::numeric_limits<qint64>::lowest();
    const auto take = [&latest](const TrendHistory *h) {
        if (h && h->size() > 0)
            latest = std::max(latest, h->at(h->size() - 1).wallMs);
    };
    take(m_chart->history());
    for (const TrendOverlay &o : m_chart->overlay())
        take(o.history);
    if (latest == std::numeric_limits<qint64>::lowest())
        latest = QDateTime::currentMSecsSinceEpoch();
    // With 10 minutes and the newest sample at 1,000,000 ms, the range is 400,000 to 1,000,000.
    m_chart->showRange(latest - m_minutes->value() * 60'000LL, latest);
}

void TrendWindow::sampleAdded(const TrendSample &) {
    // The panel's station box changed: "本站 (站 N)" follows it.
    if (m_trends && m_ownStation && m_ownStation() != m_ownNamed)
        stationsChanged();
    if (drawn(StationPicker::kOwn))
        redraw();
}

void TrendWindow::redraw() {
    // A hidden window does nothing per sample; showing it draws the history once.
    if (!isVisible())
        return;
    // followLatest moves the range; rebuild keeps it and only hands the samples in it to the plot
    // again, so a view the operator chose stays put while data arrives.
    if (following())
        followLatest();
    else
        m_chart->rebuild();
}

void TrendWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_trends)
        stationsChanged(); // the panel's station may have changed meanwhile
    if (following())
        followLatest();
    else
        m_chart->rebuild();
}

void TrendWindow::LoadSamples(std::vector<TrendSample> samples) {
    // Chosen before the rows are loaded, so that the chart already draws the history they go into
    // when samplesLoaded makes it rebuild.
    m_picker->choose(StationPicker::kOwn); // the file is the panel's own station's
    m_history->LoadSamples(std::move(samples));
    // The history keeps only rows earlier than its first live sample, so a file that lies wholly
    // within the live time leaves nothing and the range is not moved.
    if (m_history->loadedCount() == 0)
        return;
    // Following must be off before the range is set, or the next live sample would move the view
    // away from the file. The range covers the loaded rows alone: with 3 of them it runs from
    // at(0) to at(2), whatever live samples come after.
    setFollow(false);
    m_chart->showRange(m_history->at(0).wallMs, m_history->at(m_history->loadedCount() - 1).wallMs);
}

// Reads on the calling thread and returns when the rows are drawn. Refused while a pool read is
// under way, whose result would otherwise replace these rows later.
bool TrendWindow::openRecordFile(const QString &path) {
    if (!m_reader || m_recordReading)
        return false;
    return showRecord(m_reader(path));
}

// The reader runs on a thread of the pool with its own copy; the window takes the rows when
// they are read, if it is still there.
bool TrendWindow::readRecordFile(const QString &path) {
    if (!m_reader || m_recordReading)
        return false;
    // Set on the window's thread before the job starts, so a second call is turned away at once.
    // recordFileRead clears it.
    m_recordReading = true;
    m_open->setText(QStringLiteral("正在读取…"));
    updateOpenButton();
    QThreadPool::globalInstance()->start(
        [self = QPointer<TrendWindow>(this), reader = m_reader, path]() mutable {
            auto read = std::make_shared<RecordSamples>(reader(path));
            // Posted to the application object, which does not depend on the window still
            // existing. The QPointer is only tested inside the queued call, on the thread where
            // the window is destroyed, so it cannot go away between the test and the use. The
            // shared pointer lets the rows be moved out at the end rather than copied.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self = std::move(self), path, read] {
                    if (self)
                        self->recordFileRead(path, std::move(*read));
                },
                Qt::QueuedConnection);
        });
    return true;
}

void TrendWindow::recordFileRead(const QString &path, RecordSamples read) {
    m_recordReading = false;
    m_open->setText(QStringLiteral("打开记录…"));
    updateOpenButton();
    const bool loaded = showRecord(std::move(read));
    // Sent before the message box is made, so a listener learns the result without waiting for the
    // operator. open() returns at once as well, and the box deletes itself when closed.
    emit recordRead(loaded);
    if (!loaded) {
        auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("趋势"),
                                    QStringLiteral("记录文件中没有可显示的数据: %1").arg(path),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}

// Both ways of opening a file end here: the rows drawn, and the notice when they are only the
// file's newest.
bool TrendWindow::showRecord(RecordSamples read) {
    if (read.samples.empty())
        return false;
    LoadSamples(std::move(read.samples));
    if (m_history->loadedCount() == 0)
        return false;
    const auto mib = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
    m_recordNotice->setText(QStringLiteral("记录文件过大（%1 MiB）：只显示最新的 %2 MiB，自 %3 起")
                                .arg(mib(read.fileBytes), mib(read.fileBytes - read.fromOffset),
                                     LocaleDateTimeText(m_history->at(0).wallMs, locale())));
    m_recordNotice->setVisible(read.cut);
    return true;
}

bool TrendWindow::savePng(const QString &path) { return m_chart->savePng(path); }

void TrendWindow::openClicked() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("打开记录"), m_recordFolder,
                                     QStringLiteral("记录文件 (record-*.csv);;CSV (*.csv)"));
    if (!path.isEmpty())
        readRecordFile(path);
}

// The suggested name carries the time to the second, so pictures saved one after another get
// different names. An empty path means the dialog was cancelled, which ends without a message.
void TrendWindow::saveClicked() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString name = QStringLiteral("trend-%1.png").arg(stamp);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存图片"),
                                                      QDir(m_recordFolder).filePath(name),
                                                      QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (!savePng(path))
        QMessageBox::warning(this, QStringLiteral("趋势"),
                             QStringLiteral("保存图片失败: %1").arg(path));
}

// The item has no parent here; it belongs to the caller until addItem or insertItem gives it to
// the list.
QListWidgetItem *TrendWindow::eventItem(qint64 wallMs, const QString &text) const {
    // A line longer than the list is wide ends in "…"; its tooltip holds all of it.
    const QString line = LocaleDateTimeText(wallMs, locale()) + QStringLiteral("   ") + text;
    auto *item = new QListWidgetItem(line);
    item->setToolTip(line);
    return item;
}

void TrendWindow::addEventLine(qint64 wallMs, const QString &text) {
    QScrollBar *scroll = m_events->verticalScrollBar();
    // Read before the line is added, because adding changes the maximum. A reader who has scrolled
    // up is left in place; one at the end keeps seeing the newest line.
    const bool atEnd = scroll->value() == scroll->maximum();
    m_events->addItem(eventItem(wallMs, text));
    // One line in, at most one out, so the count stays at the limit. takeItem hands the item back
    // to the caller, which is why it has to be deleted.
    if (m_events->count() > m_maxEventLines)
        delete m_events->takeItem(0);
    if (atEnd)
        m_events->scrollToBottom();
}

// upTo is the byte offset where the first page ends. m_eventsFrom then moves towards the file's
// start as pages are taken, and an upTo of 0 reads nothing.
void TrendWindow::setEventFile(const QString &path, qint64 upTo) {
    m_eventPath = path;
    m_eventsFrom = upTo;
    readEventPage(upTo);
}

// Reads the page before offset before on a thread of the pool; the window takes it when it is
// read, if it is still there.
void TrendWindow::readEventPage(qint64 before) {
    // One read at a time: two reads from the same offset would put the same lines in twice. At
    // offset 0 nothing earlier is left.
    if (m_eventsReading || m_eventPath.isEmpty() || before <= 0)
        return;
    m_eventsReading = true;
    m_earlier->setEnabled(false);
    QThreadPool::globalInstance()->start(
        [self = QPointer<TrendWindow>(this), path = m_eventPath, before] {
            const EventPage page = ReadEventPage(path, before);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, page] {
                    if (self)
                        self->putEventPage(page);
                },
                Qt::QueuedConnection);
        });
}

// A page of earlier lines goes above those the list has; the list keeps its place.
void TrendWindow::putEventPage(const EventPage &page) {
    m_eventsReading = false;
    m_earlier->setEnabled(true);
    QScrollBar *scroll = m_events->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    const int room = std::max(0, m_maxEventLines - m_events->count());
    // When the page does not fit, its oldest lines are left out. With a limit of 100, 90 lines
    // listed and 30 in the page, room is 10, skip 20 and count 10, so events 20 to 29 are taken.
    const int skip = std::max(0, static_cast<int>(page.events.size()) - room);
    const int count = static_cast<int>(page.events.size()) - skip;
    // Runs backwards because each line is inserted at the top: the newest goes in first and the
    // oldest ends up above it, which keeps the list in the page's order.
    for (int i = count - 1; i >= 0; --i) {
        const LoggedEvent &e = page.events[static_cast<size_t>(skip + i)];
        m_events->insertItem(0, eventItem(e.wallMs, e.text));
    }
    // A page taken whole: the next one ends where it began. One cut to fit: the list is full.
    if (skip == 0)
        m_eventsFrom = page.fromOffset;
    // Offered only while another page can add something: the last one was taken whole, the file
    // has bytes before it, and the list is below the paging limit.
    m_earlier->setVisible(skip == 0 && m_eventsFrom > 0 && m_events->count() < kMaxPagedEventLines);
    if (atEnd)
        m_events->scrollToBottom();
}

} // namespace tc

#include "moc_trend_window.cpp"
