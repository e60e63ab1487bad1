/*
 * Keeps at most one running load per station and feeds its file. start() checks the request, asks
 * the line for the controller's program and leaves open() to create the file once the answer is
 * in; addRow() and addEvent() then append until end() closes it. Events travel in a loop: they go
 * to the event log, whose signal brings them back to addEvent() and so into the load's file. The
 * folder and the log must therefore be set before start() or recover(), and a station must have
 * delivered a recent row before it can start.
 */
#include "load/load_manager.h"

#include "controller/status_word.h"
#include "line/line_master.h"
#include "load/load_stats.h"
#include "record/append_file.h"
#include "record/local_time_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <cerrno>

namespace tc {

namespace {

constexpr int kFirstSegmentRegister = 14; // S1; segment n at 11+3n, 12+3n, 13+3n
constexpr int kProgramSegments = 8;
constexpr int kUnitRegister = 29;
constexpr size_t kProLamp = 5; // AT, AL1, AL2, AL3, MAN, PRO

// Only the low byte counts: 0x0100 still gives °C, while 0x0102 gives an empty unit.
QString UnitOf(uint16_t setting) {
    const int unit = setting & 0xFF;
    return unit == 0 ? QStringLiteral("°C") : unit == 1 ? QStringLiteral("°F") : QString();
}

// "；签名：…" after an event line, as a restore's and a program-window write's carry it.
QString SignedText(const QString &signature) {
    return signature.isEmpty() ? QString() : QStringLiteral("；") + signature;
}

// Both signs are needed: a non-zero segment with the PRO lamp dark counts as not running.
bool ProgramRunning(const RecordRow &row) { return row.runSegment != 0 && row.lamps[kProLamp]; }

// The part of the event data that start, end and resume share; each caller adds its own "event"
// key and details.
QJsonObject FieldsJson(const LoadHeader &h) {
    const LoadFields &f = h.fields;
    QJsonObject o{
        {QStringLiteral("number"),           f.number                                     },
        {QStringLiteral("station"),          h.station                                    },
        {QStringLiteral("station_name"),     h.stationName                                },
        {QStringLiteral("part"),             f.part                                       },
        {QStringLiteral("quantity"),         f.quantity                                   },
        {QStringLiteral("order"),            f.order                                      },
        {QStringLiteral("operator"),         f.operatorName                               },
        {QStringLiteral("program_group"),    f.programGroup                               },
        {QStringLiteral("note"),             f.note                                       },
        {QStringLiteral("end_with_program"), f.endWithProgram                             },
        {QStringLiteral("started"),          QString::fromLatin1(LocalTimeText(h.startMs))},
    };
    o.insert(QStringLiteral("tolerance"),
             f.tolerance ? QJsonValue(*f.tolerance) : QJsonValue(QJsonValue::Null));
    return o;
}

} // namespace

QString LoadStartText(const LoadHeader &h) {
    const LoadFields &f = h.fields;
    // The arg() overload with several texts fills all places in one pass, so a "%2" typed into a
    // part name is not taken for a placeholder.
    QString text = QStringLiteral("开始炉次 %1：零件 %2，数量 %3，订单 %4，操作员 %5，程序组 %6")
                       .arg(f.number, f.part, f.quantity, f.order, f.operatorName, f.programGroup);
    if (f.tolerance)
        text += QStringLiteral("，允差 ±%1").arg(*f.tolerance);
    if (f.endWithProgram)
        text += QStringLiteral("，随程序结束");
    return text;
}

LoadManager::LoadManager(QObject *parent)
    : QObject(parent), m_version(QStringLiteral(TC_PANEL_VERSION)) {}

// Destroying m_loads closes the writers without "#end", which leaves running loads for recover()
// at the next start.
LoadManager::~LoadManager() = default;

// File times, gaps and the freshness check all go through here, so a clock that has been set
// governs them together.
int64_t LoadManager::now() const {
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void LoadManager::setFolder(const QString &folder) { m_folder = folder; }

void LoadManager::setEventLog(EventLog *log) {
    m_log = log;
    if (log)
        connect(log, &EventLog::eventLogged, this, &LoadManager::addEvent);
}

void LoadManager::log(EventKind kind, uint8_t station, const QString &text) {
    if (m_log)
        m_log->append(kind, now(), station, text);
}

// Without a log the event still reaches the receivers of loadEvent, but not the load's file,
// because only the log's signal feeds addEvent().
void LoadManager::logLoad(const LoggedEvent &event, const QJsonObject &fields) {
    if (m_log)
        m_log->append(event);
    emit loadEvent(event, fields);
}

// Logged for station 0, which addEvent() ignores, so refusals stay out of the load files. Handing
// the reason back lets callers refuse and return in one statement.
QString LoadManager::refuse(const QString &reason) {
    log(EventKind::Refused, 0, QStringLiteral("炉次：") + reason);
    emit refused(reason);
    return reason;
}

QStringList LoadManager::usedNumbers() const {
    QStringList used;
    const QStringList names =
        QDir(m_folder).entryList({QStringLiteral("load-*.csv")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        if (const QString n = LoadNumberOfFileName(name); !n.isEmpty())
            used << n;
    // A load whose program is still being read has no file yet; its number must count as used all
    // the same.
    for (const auto &[station, fields] : m_starting)
        used << fields.number;
    return used;
}

// The pointer leads into m_loads and must not be kept beyond the end of that station's load.
const LoadManager::Running *LoadManager::running(uint8_t station) const {
    const auto it = m_loads.find(station);
    return it == m_loads.end() ? nullptr : &it->second.info;
}

std::vector<uint8_t> LoadManager::runningStations() const {
    std::vector<uint8_t> out;
    for (const auto &[station, load] : m_loads)
        out.push_back(station);
    return out;
}

// Changes nothing and returns the first reason found; an empty text means the load may start.
QString LoadManager::startRefusal(uint8_t station, const LoadFields &fields) const {
    if (!IsValidLoadNumber(fields.number))
        return QStringLiteral("炉次号“%1”无效：只能用 1 到 32 个字母、数字、- 或 _")
            .arg(fields.number);
    // The exists() check also catches what the listing leaves out, such as a directory of that
    // name.
    if (usedNumbers().contains(fields.number) ||
        QFile::exists(LoadFilePath(m_folder, fields.number)))
        return QStringLiteral("炉次号 %1 已用过").arg(fields.number);
    if (const Running *r = running(station))
        return QStringLiteral("站 %1 已有进行中的炉次 %2")
            .arg(station)
            .arg(r->header.fields.number);
    if (starting(station))
        return QStringLiteral("站 %1 已有炉次正在开始").arg(station);
    const auto last = m_lastRow.find(station);
    // A row exactly kFreshMs old still passes; only an older or missing one refuses the start.
    if (last == m_lastRow.end() || now() - last->second.wallMs > kFreshMs)
        return QStringLiteral("站 %1 未在轮询：最近 %2 秒没有读数")
            .arg(station)
            .arg(kFreshMs / 1000);
    // Written as a negated comparison so that NaN is refused too; "<= 0" would let it through.
    if (fields.tolerance && !(*fields.tolerance > 0))
        return QStringLiteral("允差必须大于 0");
    return {};
}

// An empty return means only that the start was accepted. Whether the file could be created is
// told later by loadStarted or startFailed.
QString LoadManager::start(uint8_t station, const LoadFields &fields, const QString &signature) {
    if (const QString why = startRefusal(station, fields); !why.isEmpty())
        return refuse(why);
    // Must be stored before readProgram(), which calls back at once when there is no line; the
    // callback gives up if it finds no entry.
    m_starting[station] = fields;
    m_startSignature[station] = signature;
    readProgram(station, [this, station](std::vector<ProgramSegment> program, QString unit) {
        const auto it = m_starting.find(station);
        if (it == m_starting.end())
            return;
        // Copied before the erase destroys the entry. The station leaves m_starting before open()
        // runs, so receivers of its signals no longer find it there.
        const LoadFields f = it->second;
        m_starting.erase(it);
        const QString signature = m_startSignature[station];
        m_startSignature.erase(station);
        open(station, f, std::move(program), unit, signature);
    });
    return {};
}

// Best effort: with no line, a failed request or a wrong register count, done gets an empty
// program and unit and the load starts without them.
void LoadManager::readProgram(uint8_t station,
                              std::function<void(std::vector<ProgramSegment>, QString)> done) {
    if (!m_line) {
        done({}, {});
        return;
    }
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ProgramRead;
    request.source = RequestSource::ProgramWindow;
    request.station = station;
    request.first = kFirstSegmentRegister;
    request.count = kProgramSegments * 3;
    request.followsPanel = m_line->station() == station;
    // count() comes first because operator[] would add an empty row for a station that has never
    // reported.
    const int dp = m_lastRow.count(station) ? m_lastRow[station].decimalPoint : 0;
    // The answer may come after the manager is gone. The guard then keeps done from running, since
    // it uses the manager.
    QPointer<LoadManager> self(this);
    m_line->submit(request, [self, done, dp](const LineOutcome &o) {
        if (!self)
            return;
        if (o.result != RequestResult::Answered || o.registers.size() != kProgramSegments * 3) {
            done({}, {});
            return;
        }
        std::vector<ProgramSegment> program;
        // With one decimal place, raw values 253, 150 and 455 become 25.3, 1.50 minutes and 45.5
        // percent. Registers are read as signed, so 0xFFCE is -50 and gives -5.0.
        const double divisor = dp == 1 ? 10.0 : 1.0;
        for (int n = 0; n < kProgramSegments; ++n) {
            const auto reg = [&](int k) { return int16_t(o.registers[size_t(n * 3 + k)]); };
            program.push_back({reg(0) / divisor, reg(1) / 100.0, reg(2) / 10.0});
        }
        done(program, UnitOf(o.registers[kUnitRegister - kFirstSegmentRegister]));
    });
}

void LoadManager::open(uint8_t station, const LoadFields &fields,
                       std::vector<ProgramSegment> program, const QString &unit,
                       const QString &signature) {
    LoadHeader h;
    h.fields = fields;
    h.station = station;
    h.stationName = m_stationName ? m_stationName(station) : QString();
    h.unit = unit;
    h.decimalPoint = m_lastRow.count(station) ? m_lastRow[station].decimalPoint : 0;
    h.panelVersion = m_version;
    h.startMs = now();
    h.program = std::move(program);
    // The result is not checked here; a folder that cannot be made shows up as an error from
    // create().
    QDir().mkpath(m_folder);
    const QString path = LoadFilePath(m_folder, fields.number);
    Load load;
    load.writer = std::make_unique<LoadFileWriter>([this] { return now(); });
    // EEXIST is still possible after startRefusal(), as the file may have appeared while the
    // program was being read. On any error m_loads stays untouched.
    if (const int error = load.writer->create(path, h)) {
        const QString reason =
            error == EEXIST ? QStringLiteral("炉次号 %1 已用过").arg(fields.number)
                            : QStringLiteral("炉次文件无法建立：%1").arg(FileErrorText(error));
        log(EventKind::Refused, 0, QStringLiteral("炉次：") + reason);
        emit startFailed(station, reason);
        return;
    }
    load.info.header = h;
    load.info.path = path;
    // The load must be registered before the event is logged: addEvent() looks the station up here
    // and drops events of stations without a load.
    m_loads[station] = std::move(load);
    // Logged after the file is there, so that the start event is the file's first event.
    QJsonObject data = FieldsJson(h);
    data.insert(QStringLiteral("event"), QStringLiteral("start"));
    if (!signature.isEmpty())
        data.insert(QStringLiteral("signature"), signature);
    logLoad(
        LoggedEvent{h.startMs, EventKind::Load, LoadStartText(h) + SignedText(signature), station},
        data);
    emit loadStarted(fields.number, station);
}

// Reports only the first of a run of failures; the next line that gets through arms the report
// again.
void LoadManager::noteWrite(Load &load, int error) {
    if (error == 0) {
        load.writeFailed = false;
        return;
    }
    if (load.writeFailed)
        return;
    // Set before logging, because the message carries this station and comes back through
    // addEvent() to the same file. If that write fails too, the flag stops the loop.
    load.writeFailed = true;
    log(EventKind::Record, load.info.header.station,
        QStringLiteral("炉次 %1 写入失败：%2")
            .arg(load.info.header.fields.number, FileErrorText(error)));
}

void LoadManager::addRow(uint8_t station, const RecordRow &row) {
    // Kept for stations without a load as well, since startRefusal() and the decimal point of the
    // next header depend on it.
    m_lastRow[station] = row;
    const auto it = m_loads.find(station);
    if (it == m_loads.end())
        return;
    Load &load = it->second;
    noteWrite(load, load.writer->addRow(row));
    // A load recovered with 120 rows shows 125 after five more. A row that failed to write does
    // not raise the count.
    load.info.rows = load.rowsBefore + load.writer->rowsWritten();
    emit rowAdded(station, load.info.rows);
    if (!load.info.header.fields.endWithProgram)
        return;
    // Segments 0, 1, 2, 0 with the lamp lit in between: the first row changes nothing, the second
    // sets programSeen, the fourth ends the load. Waiting for the program to begin thus does not
    // end it. The last row is already in the file by then.
    if (ProgramRunning(row)) {
        load.info.programSeen = true;
    } else if (load.info.programSeen) {
        // end() erases the entry that load refers to, so nothing may use load after this call.
        end(station, LoadResult::Completed, QStringLiteral("程序结束"));
    }
}

void LoadManager::addEvent(const LoggedEvent &event) {
    if (event.station == 0)
        return;
    const auto it = m_loads.find(event.station);
    if (it == m_loads.end())
        return;
    noteWrite(it->second, it->second.writer->addEvent(event));
}

QString LoadManager::end(uint8_t station, LoadResult result, const QString &reason,
                         const QString &signature) {
    const auto it = m_loads.find(station);
    if (it == m_loads.end())
        return refuse(QStringLiteral("站 %1 没有进行中的炉次").arg(station));
    // A copy, because the entry is erased before loadEnded is emitted. The single endedMs below
    // keeps the event, its data and the "#end" line on the same time.
    const LoadHeader h = it->second.info.header;
    const int64_t endedMs = now();
    // Logged first, so that the file keeps its own end event before "#end".
    QJsonObject fields = FieldsJson(h);
    fields.insert(QStringLiteral("event"), QStringLiteral("end"));
    fields.insert(QStringLiteral("ended"), QString::fromLatin1(LocalTimeText(endedMs)));
    fields.insert(QStringLiteral("result"), LoadResultText(result));
    fields.insert(QStringLiteral("reason"), reason);
    fields.insert(QStringLiteral("rows"), double(it->second.info.rows));
    if (!signature.isEmpty())
        fields.insert(QStringLiteral("signature"), signature);
    logLoad(LoggedEvent{endedMs, EventKind::Load,
                        QStringLiteral("结束炉次 %1：%2（%3），%4 行")
                                .arg(h.fields.number, LoadResultText(result), reason)
                                .arg(it->second.info.rows) +
                            SignedText(signature),
                        station},
            fields);
    it->second.writer->end(endedMs, result, reason);
    // Erased before the signal, so receivers of loadEnded already find the station free.
    m_loads.erase(it);
    emit loadEnded(h.fields.number, station, result);
    return {};
}

QStringList LoadManager::recover() {
    QStringList taken;
    for (const LoadListEntry &entry : ReadLoadFolder(m_folder)) {
        if (entry.end)
            continue;
        // The list entry holds only header and end; the row count, the last time and the program's
        // state need the whole file.
        const std::optional<LoadFileData> data = ReadLoadFile(entry.path);
        if (!data)
            continue;
        const uint8_t station = entry.header.station;
        Load load;
        load.writer = std::make_unique<LoadFileWriter>([this] { return now(); });
        const int64_t at = now();
        // The order matters: if the station already has a load, resume() is not called and no
        // "#resume" line goes into the second file. Of two open files for one station, the first
        // by name that can be resumed wins.
        if (m_loads.count(station) || load.writer->resume(entry.path, at, data->lastLineMs))
            continue;
        load.info.header = entry.header;
        load.info.path = entry.path;
        load.rowsBefore = int64_t(data->rows.size());
        load.info.rows = load.rowsBefore;
        load.info.resumed = true;
        // Held at 0 in case the clock was set back while the panel was off.
        load.info.gapMs = std::max<int64_t>(0, at - data->lastLineMs);
        // Rebuilt from the stored rows, so that a program which finished during the gap ends the
        // load at the first idle row afterwards.
        for (const RecordRow &row : data->rows)
            load.info.programSeen = load.info.programSeen || ProgramRunning(row);
        // Registered before logging, as in open(), so that the resume event lands in the file
        // right after its "#resume" line.
        m_loads[station] = std::move(load);
        taken << entry.header.fields.number;
        QJsonObject fields = FieldsJson(entry.header);
        fields.insert(QStringLiteral("event"), QStringLiteral("resume"));
        fields.insert(QStringLiteral("gap_from"),
                      QString::fromLatin1(LocalTimeText(data->lastLineMs)));
        fields.insert(QStringLiteral("gap_to"), QString::fromLatin1(LocalTimeText(at)));
        logLoad(LoggedEvent{at, EventKind::Load,
                            QStringLiteral("炉次 %1 继续：面板于 %2 停止，间断 %3")
                                .arg(entry.header.fields.number,
                                     QDateTime::fromMSecsSinceEpoch(data->lastLineMs)
                                         .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                     DurationText(at - data->lastLineMs)),
                            station},
                fields);
    }
    return taken;
}

} // namespace tc

#include "moc_load_manager.cpp"
