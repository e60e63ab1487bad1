#pragma once
#include "record/event_page.h"
#include "trend/trend_chart.h"
#include "trend/trend_history.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

namespace tc {

class StationPicker;
class StationTrends;

// The rows of a record file, read from its path; empty when it holds none or cannot be read.
// It runs off the window thread (readRecordFile).
using RecordFileReader = std::function<RecordSamples(const QString &path)>;

// The trend window "趋势": the chart of a TrendHistory with its controls (follow the last N
// minutes, the curves shown, open a record file, save the chart as PNG), the values under the
// cursor, and the event list below the chart.
// Given the overview's station trends, a column beside the chart chooses the station drawn
// (the panel's own, whose history this is, or one of the overview's) and up to four stations
// overlaid (StationPicker); it is hidden while the overview lists no station. A record file
// opens into the panel's own station only.
class TrendWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDefaultFollowMinutes = 10;
    static constexpr int kMaxEventLines = 5000;
    // Lines the list may hold once the operator paged back ("更早的事件").
    static constexpr int kMaxPagedEventLines = 20000;

    // history outlives the window. font is the panel's font, for every text of the window.
    TrendWindow(TrendHistory *history, const QFont &font, QWidget *parent = nullptr);

    // Without a reader, "打开记录…" stays disabled.
    void setRecordFileReader(RecordFileReader reader);
    // The overview's stations to choose from; ownStation tells the panel's station.
    void setStationTrends(const StationTrends *trends,
                          std::function<std::optional<uint8_t>()> ownStation);
    StationPicker *stationPicker() const { return m_picker; }
    // The history drawn now: the panel's own, or the chosen station's.
    const TrendHistory *shownHistory() const;
    // The folder the open and save dialogs start in.
    void setRecordFolder(const QString &folder) { m_recordFolder = folder; }

    // Live samples go to the history, which the window follows.
    void AddSample(const TrendSample &sample) { m_history->AddSample(sample); }
    // An opened record file's rows, shown from their first to their last.
    void LoadSamples(std::vector<TrendSample> samples);
    // Reads the file with the reader and loads it; false when nothing was loaded. A file the
    // reader cut to its newest rows is said above the chart.
    bool openRecordFile(const QString &path);
    // The same, the file read on a thread of the pool while the window goes on; the button
    // says it is reading, and recordRead tells the end. False, and nothing read, while a file
    // is being read or without a reader.
    bool readRecordFile(const QString &path);
    bool readingRecord() const { return m_recordReading; }
    bool savePng(const QString &path);

    void setFollow(bool follow);
    bool following() const;
    void setFollowMinutes(int minutes);

    TrendChart *chart() const { return m_chart; }

    // The day's event file, read up to offset upTo (its size when the window opened: later
    // lines come by addEventLine): its newest page (ReadEventPage) is read off the window
    // thread and put above the lines the list has; "更早的事件" pages further back.
    void setEventFile(const QString &path, qint64 upTo);
    // Whether a page of the event file is being read.
    bool readingEvents() const { return m_eventsReading; }

  public slots:
    void addEventLine(qint64 wallMs, const QString &text);

  signals:
    // A refusal said on screen (a fifth station overlaid), for the event log.
    void refused(const QString &text);
    // A file asked for with readRecordFile was read; loaded tells whether it was drawn.
    void recordRead(bool loaded);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void sampleAdded(const TrendSample &sample);
    void followLatest();
    void redraw();
    void stationsChanged();
    void showChosen();
    const TrendHistory *historyOf(int key) const;
    bool drawn(int key) const;
    void openClicked();
    void updateOpenButton();
    bool showRecord(RecordSamples read);
    void recordFileRead(const QString &path, RecordSamples read);
    void saveClicked();
    void readEventPage(qint64 before);
    void putEventPage(const EventPage &page);
    QListWidgetItem *eventItem(qint64 wallMs, const QString &text) const;

    TrendHistory *m_history;
    RecordFileReader m_reader;
    QString m_recordFolder;
    TrendChart *m_chart;
    QCheckBox *m_follow;
    QSpinBox *m_minutes;
    QCheckBox *m_curveBoxes[kTrendCurveCount];
    QPushButton *m_open;
    QLabel *m_recordNotice;
    bool m_recordReading = false;
    QPushButton *m_save;
    QLabel *m_readout;
    QListWidget *m_events;
    QPushButton *m_earlier;
    QString m_eventPath;
    qint64 m_eventsFrom = 0; // the offset of the oldest line of the file in the list
    bool m_eventsReading = false;
    int m_maxEventLines = kMaxEventLines;
    StationPicker *m_picker;
    const StationTrends *m_trends = nullptr;
    std::function<std::optional<uint8_t>()> m_ownStation;
    std::optional<uint8_t> m_ownNamed; // the station "本站" names now
};

} // namespace tc
