#pragma once
#include "load/load_file.h"
#include "load/load_header.h"
#include "record/event_log.h"
#include "record/record_row.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tc {

class LineMaster;

// The loads (炉次) of the panel's stations: at most one running on a station at a time.
//
// 1. start(station, fields) checks, in this order, and refuses with the reason (said in the
//    event log as 拒绝, returned for the window) and nothing started:
//      the number is not valid, or is used already (a file of that number in the folder, or a
//      load starting now);
//      the station has a load running or starting;
//      the station has no stored reading younger than kFreshMs (it is not polled, or does not
//      answer).
// 2. A start that passes reads the station's program (segments 1..8, registers 14..37, one read
//    through the line master, so the unit setting at register 29 comes with it), then creates
//    the load's file (LoadFileWriter) with the header and logs "开始炉次" as an event of the
//    station (kind 炉次). Without a line master, or when the read fails, the header has no
//    program and the load starts all the same. loadStarted follows.
// 3. From then every row handed to addRow for that station, and every event of that station
//    handed to addEvent (the event log's lines: alarms, writes, program commands, its own
//    start and end), goes into the file, one write a line.
// 4. end(station, result, reason) logs "结束炉次", writes "#end" and closes the file. A load
//    started with endWithProgram ends by itself (完成, "程序结束") at the first row with the
//    run segment 0 or the PRO lamp dark after a row with the program running (segment not 0
//    and PRO lit).
// 5. Destroying the manager leaves running loads open: the panel's end (or a crash) does not
//    end a load. recover() at the next start takes each open load of the folder up again in
//    the same file ("#resume" with the gap) and says so in the event log; the operator may
//    then end it as 中断.
class LoadManager : public QObject {
    Q_OBJECT
  public:
    static constexpr int64_t kFreshMs = 10000;
    using Clock = std::function<int64_t()>;
    using StationName = std::function<QString(uint8_t)>;

    struct Running {
        LoadHeader header;
        QString path;
        int64_t rows = 0;
        bool resumed = false; // taken up again after the panel stopped
        int64_t gapMs = 0;    // the last gap, when resumed
        bool programSeen = false;
    };

    explicit LoadManager(QObject *parent = nullptr);
    ~LoadManager() override;

    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setLine(LineMaster *line) { m_line = line; }
    void setStationName(StationName name) { m_stationName = std::move(name); }
    void setEventLog(EventLog *log);
    void setPanelVersion(const QString &version) { m_version = version; }

    // A stored reading of a station (the panel's own or an overview station).
    void addRow(uint8_t station, const RecordRow &row);
    // An event-log line; kept by the running load of its station, if any.
    void addEvent(const LoggedEvent &event);

    // Empty when the load is starting, else the refusal (see 1.). A signature (users on: the
    // signer's name, the time and the meaning as SignatureText gives them, "签名：王工，
    // 2026-12-18T08:02:03.123+01:00，执行") ends the start's event line after "；".
    QString start(uint8_t station, const LoadFields &fields, const QString &signature = {});
    // The refusal start() would give now, said nowhere: a window asks it before it asks the
    // operator to confirm, so that nobody confirms (or signs) a start that cannot happen.
    QString startRefusal(uint8_t station, const LoadFields &fields) const;
    // Empty when the load ended, else why not (no load running there). A signature ends the
    // end's event line as the start's.
    QString end(uint8_t station, LoadResult result, const QString &reason,
                const QString &signature = {});
    // Takes the folder's open loads up again (see 5.); returns their numbers.
    QStringList recover();

    const Running *running(uint8_t station) const;
    std::vector<uint8_t> runningStations() const;
    bool starting(uint8_t station) const { return m_starting.count(station) != 0; }
    QStringList usedNumbers() const;
    QString proposedNumber() const { return NextLoadNumber(usedNumbers()); }

  signals:
    void loadStarted(const QString &number, uint8_t station);
    void loadEnded(const QString &number, uint8_t station, tc::LoadResult result);
    // A start that passed the checks but could not make its file.
    void startFailed(uint8_t station, const QString &reason);
    void refused(const QString &reason);
    void rowAdded(uint8_t station, qint64 rows);
    // A start, end or resumption, as logged, with its fields as data (for the publisher).
    void loadEvent(const tc::LoggedEvent &event, const QJsonObject &fields);

  private:
    struct Load {
        Running info;
        std::unique_ptr<LoadFileWriter> writer;
        bool writeFailed = false;
        int64_t rowsBefore = 0; // rows of the file before it was taken up again
    };

    int64_t now() const;
    QString refuse(const QString &reason);
    void readProgram(uint8_t station, std::function<void(std::vector<ProgramSegment>, QString)>);
    void open(uint8_t station, const LoadFields &fields, std::vector<ProgramSegment> program,
              const QString &unit, const QString &signature);
    void log(EventKind kind, uint8_t station, const QString &text);
    void logLoad(const LoggedEvent &event, const QJsonObject &fields);
    void noteWrite(Load &load, int error);

    QString m_folder;
    Clock m_clock;
    LineMaster *m_line = nullptr;
    StationName m_stationName;
    QPointer<EventLog> m_log;
    QString m_version;
    std::map<uint8_t, Load> m_loads;
    std::map<uint8_t, LoadFields> m_starting;
    std::map<uint8_t, QString> m_startSignature; // of a load starting, for its event line
    std::map<uint8_t, RecordRow> m_lastRow;
};

// "开始炉次 2417：零件 轴套，数量 40，订单 A-17，操作员 王工，程序组 2，允差 ±5.0，随程序结束"
QString LoadStartText(const LoadHeader &header);

} // namespace tc
