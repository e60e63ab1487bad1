#pragma once
#include "controller/register_fields.h"
#include "line/line_request.h"
#include "overview/station_list.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

namespace tc {

class LineMaster;

// What the overview knows of one station, from its last readings.
struct StationReading {
    OverviewStation id;
    enum class Link { NotYet, Answering, Silent };
    Link link = Link::NotYet;
    int missedInARow = 0;      // reads without an answer since its last answer
    int64_t lastReplyMs = 0;   // wall clock of its last answer (0: none yet)
    int64_t silentSinceMs = 0; // wall clock of the first read it left unanswered
    // Block 2 (status word, run group and segment, decimal point) of the last round in which
    // it answered.
    bool statusKnown = false;
    uint16_t status = 0;
    int16_t runGroup = 0;
    int16_t runSegment = 0;
    // Block 0 (PV, SV, output) of the last round in which both blocks answered, block 2
    // first: decimalPoint is the one read just before these values, never an older one.
    bool valuesKnown = false;
    int decimalPoint = 0;
    int16_t pv = 0, sv = 0, outl = 0;
    int valueReadings = 0; // block 0 readings taken so far

    // The fields above as the panel's register image holds them (the rest zero), for the
    // services that take an image: the record's row, the publisher's state.
    TRegisterImage image() const;
};

// Reads the overview's stations between the panel's own transactions. Each station's round is
// block 2 (the decimal point, the status word, run group and segment) and then block 0 (PV,
// SV, output), each an ordinary read request of the line master (source Overview), one at a
// time, round robin over the list. The line master sends each only when it ends, at its
// worst, before the panel's next tick, so the reads fill the time between two of the panel's
// transactions and the panel's own station keeps its poll order and rhythm. The panel's own
// station is skipped: the panel polls it.
// A station that leaves a read unanswered ends its round at once (it costs its short allowance
// once per round, see LineMaster) and is then skipped for 1, 2, 4 and at most 8 rounds. One that
// answers again stays marked silent, and shows no value as current, until a whole round of its
// own has answered after its return (its block 2 with the decimal point, then its block 0);
// "通讯恢复" is said then.
// Reads go out only while polling is on, the port is open and "通讯" is ticked.
class StationPoller : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxSkippedRounds = 8;

    explicit StationPoller(LineMaster &line, QObject *parent = nullptr);

    void setStations(const std::vector<OverviewStation> &stations);
    // Whether the user at the panel may change the list of stations (empty) or why not
    // ("需要工程师权限（…）"), asked with what the change is ("总览站点列表：添加站 3"); a check
    // that refuses has logged its refusal. Unset: anybody may.
    using ListCheck = std::function<QString(const QString &what)>;
    void setListCheck(ListCheck check) { m_listCheck = std::move(check); }
    // The user's change of the list (the window's 添加, 删除所选 and names, the wizard's
    // 加入总览): checked first; refused, neither the list nor the settings change and the
    // refusal is returned; else the list is read from now on and kept in the settings with
    // the polling switch (empty).
    QString changeStations(const std::vector<OverviewStation> &stations, const QString &what);
    const std::vector<StationReading> &readings() const { return m_readings; }
    void setPolling(bool on);
    bool polling() const { return m_polling; }
    // The clock the readings are stamped with (ms since the epoch).
    void setWallClock(std::function<int64_t()> clock) { m_wallMs = std::move(clock); }

    // Asks for the next read when the line may take one (the poller's timer does so too).
    void pump();

    // A block the panel itself stored for its own station: that station's row shows what the
    // panel shows, with the panel's knowledge of the decimal point.
    void notePanelBlock(uint8_t station, int block, const TRegisterImage &image,
                        bool decimalPointKnown);

  signals:
    // The reading at index changed.
    void readingChanged(int index);
    // For the event log, with the station it concerns: a station stopped or started
    // answering ("站 3 通讯中断", "站 3 通讯恢复：中断期间 2 次读取无应答"), a status lamp (AT,
    // AL1, AL2, AL3, MAN, PRO) or the error text of its PV display changed ("站 3 AL1 亮",
    // "站 3 PV 显示 UUUL", "站 3 PV 错误 UUUL 消除"; alarm true). Lamps and error texts count
    // from all dark at a station's first reading, as the panel's own do at its start. For the
    // panel's own station the panel's event log says its lamps itself: the blocks the panel
    // stored (notePanelBlock) change the row without a lamp event of the overview.
    void stationEvent(uint8_t station, bool alarm, const QString &text);

  private:
    void ended(uint8_t station, int block, const LineOutcome &outcome);
    void answered(StationReading &r, int index, int block, const std::vector<uint16_t> &regs);
    void store(StationReading &r, int index, int block, const std::vector<uint16_t> &regs,
               uint16_t &roundDecimalPoint, bool sayLamps);
    void sayStatusChanges(const StationReading &r, uint16_t before);
    void missed(StationReading &r, int index);
    bool returning(const StationReading &r, int block) const;
    int indexOf(uint8_t station) const;
    bool lineAllows() const;

    LineMaster &m_line;
    QTimer *m_timer;
    std::vector<StationReading> m_readings;
    std::vector<int> m_skip; // rounds each station is still skipped for
    bool m_polling = false;
    size_t m_at = 0;        // the station whose round is on
    int m_block = 2;        // the block its round reads next
    uint64_t m_pending = 0; // the request on its way (0: none)
    uint16_t m_roundDecimalPoint = 0;
    // The panel's own station: the decimal point of its last block 2, once one was stored.
    uint16_t m_panelDecimalPoint = 0;
    bool m_panelRoundStarted = false;
    bool m_readingOwn = false; // store() takes a block the overview read itself
    std::function<int64_t()> m_wallMs;
    ListCheck m_listCheck;
};

} // namespace tc
