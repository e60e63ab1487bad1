/*
 * Turns one load into a tagged CSV file and back. The writer appends one line for each call:
 * create() or resume() must open the file first, addRow() and addEvent() follow, and end() adds
 * the closing tag and shuts the file. Its calls return an errno number, 0 for success. On the way
 * back, ReadLoadFile() goes through every line, while ReadLoadListEntry() looks only at the first
 * line and the tail. A bad header makes a reader return nothing; ReadLoadFile() merely counts
 * other bad lines.
 */
#include "load/load_file.h"

#include "controller/status_word.h"
#include "record/local_time_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tc {

namespace {

// The tab belongs to each tag, so cutting off tag.size() bytes leaves just the payload.
const QByteArray kHeaderTag = "#load\t";
const QByteArray kEventTag = "#event\t";
const QByteArray kResumeTag = "#resume\t";
const QByteArray kEndTag = "#end\t";

QByteArray TimeJson(int64_t ms) { return LocalTimeText(ms); }

std::optional<int64_t> JsonTime(const QJsonObject &o, const char *key) {
    return ParseLocalTimeText(o.value(QLatin1String(key)).toString().toLatin1());
}

// Broken JSON gives an empty object, whose empty result text LoadResultFromText() turns down. A
// missing reason does no harm: it reads as empty text and the end still counts.
std::optional<LoadEnd> ParseEnd(const QByteArray &json) {
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    const std::optional<int64_t> ended = JsonTime(o, "ended");
    const std::optional<LoadResult> result =
        LoadResultFromText(o.value(QStringLiteral("result")).toString());
    if (!ended || !result)
        return std::nullopt;
    return LoadEnd{*ended, *result, o.value(QStringLiteral("reason")).toString()};
}

// The header of a file's first line, "#load\t{...}".
std::optional<LoadHeader> ParseHeaderLine(const QByteArray &line, QString *why) {
    if (!line.startsWith(kHeaderTag)) {
        if (why)
            *why = QStringLiteral("第一行不是炉次头");
        return std::nullopt;
    }
    return ParseLoadHeaderJson(line.mid(kHeaderTag.size()), why);
}

} // namespace

QString LoadFilePath(const QString &folder, const QString &number) {
    return QDir(folder).filePath(QStringLiteral("load-%1.csv").arg(number));
}

QString LoadNumberOfFileName(const QString &fileName) {
    // Same characters and length as IsValidLoadNumber(). Keep the two in step, or files that
    // create() made would drop out of the folder list and of the used numbers.
    static const QRegularExpression kName(QStringLiteral("^load-([A-Za-z0-9_-]{1,32})\\.csv$"));
    const QRegularExpressionMatch m = kName.match(fileName);
    return m.hasMatch() ? m.captured(1) : QString();
}

// m_file is declared before m_pacer, so it exists when the pacer receives it and outlives the
// pacer.
LoadFileWriter::LoadFileWriter(Clock now) : m_pacer(m_file, std::move(now)) {}

// Closes without writing "#end", so a load still running when the panel quits stays open on disk
// and LoadManager::recover() can take it up.
LoadFileWriter::~LoadFileWriter() {
    m_pacer.closed();
    m_file.close();
}

// EBADF answers calls made before create() or resume(), or after end(). The pacer hears only of
// lines that were really appended.
int LoadFileWriter::write(const QByteArray &line) {
    if (!m_file.isOpen())
        return EBADF;
    const int error = m_file.append(line);
    if (error == 0)
        m_pacer.written();
    return error;
}

int LoadFileWriter::create(const QString &path, const LoadHeader &header) {
    // O_EXCL: two panels, or a number typed twice, never share a file.
    const QByteArray native = QFile::encodeName(path);
    // This descriptor only claims the name in one atomic step and is closed at once; m_file then
    // opens the path itself.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (const int error = m_file.open(path))
        return error;
    m_pacer.opened();
    if (const int error = write(kHeaderTag + LoadHeaderJson(header) + '\n'))
        return error;
    return write(RecordHeaderLine(kPointStyle));
}

int LoadFileWriter::resume(const QString &path, int64_t atMs, int64_t lastLineMs) {
    if (!QFile::exists(path))
        return ENOENT;
    if (const int error = m_file.open(path))
        return error;
    m_pacer.opened();
    return write(kResumeTag + "{\"at\":\"" + TimeJson(atMs) + "\",\"last\":\"" +
                 TimeJson(lastLineMs) + "\"}\n");
}

// Counts only rows this writer has appended. After a resume, LoadManager adds the rows that were
// in the file before.
int LoadFileWriter::addRow(const RecordRow &row) {
    const int error = write(RecordRowLine(row, kPointStyle));
    if (error == 0)
        ++m_rows;
    return error;
}

int LoadFileWriter::addEvent(const LoggedEvent &event) {
    // An event's text is one line; a stray line break would end the line early.
    LoggedEvent e = event;
    e.text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return write(kEventTag + EventLine(e));
}

int LoadFileWriter::end(int64_t endedMs, LoadResult result, const QString &reason) {
    const QJsonObject o{
        {QStringLiteral("ended"),  QString::fromLatin1(TimeJson(endedMs))},
        {QStringLiteral("result"), LoadResultText(result)                },
        {QStringLiteral("reason"), reason                                },
    };
    // The error is kept while the file is closed regardless, so later calls get EBADF even if the
    // "#end" line failed.
    const int error = write(kEndTag + QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
    m_pacer.closed();
    m_file.close();
    return error;
}

// The sample row in the header gives pv 25.3, statusWord 0x0800, lamps from fields 5 to 10 with
// only lamps[1] lit, runGroup 1, runSegment 2 and decimalPoint 1.
std::optional<RecordRow> ParseRecordRowLine(const QByteArray &line) {
    const QList<QByteArray> f = line.trimmed().split(',');
    if (f.size() != kRecordColumns)
        return std::nullopt;
    RecordRow row;
    const std::optional<int64_t> t = ParseLocalTimeText(f[0]);
    // Conversions only note success here; the checks at the end drop the whole row if one failed,
    // so a half-read row never gets out.
    bool ok[6] = {};
    row.pv = f[1].toDouble(&ok[0]);
    row.sv = f[2].toDouble(&ok[1]);
    row.out = f[3].toDouble(&ok[2]);
    row.statusWord = static_cast<uint16_t>(f[4].toUInt(&ok[3], 16));
    for (size_t i = 0; i < row.lamps.size(); ++i) {
        // Compared as text, so a damaged lamp field fails the row instead of reading as dark.
        if (f[5 + int(i)] != "0" && f[5 + int(i)] != "1")
            return std::nullopt;
        row.lamps[i] = f[5 + int(i)] == "1";
    }
    row.runGroup = f[11].toInt(&ok[4]);
    row.runSegment = f[12].toInt(&ok[5]);
    bool dpOk = false;
    row.decimalPoint = f[13].toInt(&dpOk);
    if (!t || !dpOk || !f[4].startsWith("0x"))
        return std::nullopt;
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    row.wallMs = *t;
    return row;
}

std::optional<LoadFileData> ReadLoadFile(const QString &path, QString *why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("无法打开 %1").arg(path);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    LoadFileData data;
    data.path = path;
    // Hashed from the same buffer that is parsed below, so checksum and rows describe the same
    // bytes even if the file grows meanwhile.
    data.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const std::optional<LoadHeader> header = ParseHeaderLine(lines.front(), why);
    if (!header)
        return std::nullopt;
    data.header = *header;
    // Starting from the load's start gives a file without rows or events a usable time for a later
    // gap.
    data.lastLineMs = header->startMs;
    data.rows.reserve(static_cast<size_t>(lines.size()));
    const QByteArray columns = RecordHeaderLine(kPointStyle).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty() || line == columns)
            continue;
        if (line.startsWith(kEventTag)) {
            if (const auto e = ParseEventLine(line.mid(kEventTag.size()))) {
                data.events.push_back(*e);
                // The maximum keeps lastLineMs from running backwards when the clock was set back
                // during the load.
                data.lastLineMs = std::max(data.lastLineMs, e->wallMs);
            } else {
                ++data.badLines;
            }
        } else if (line.startsWith(kResumeTag)) {
            const QJsonObject o = QJsonDocument::fromJson(line.mid(kResumeTag.size())).object();
            const std::optional<int64_t> at = JsonTime(o, "at");
            const std::optional<int64_t> last = JsonTime(o, "last");
            if (at && last) {
                // rows.size() at this moment fixes the gap's place: with 120 rows read so far, it
                // lies between rows[119] and rows[120].
                data.gaps.push_back({*last, *at, data.rows.size()});
                data.lastLineMs = std::max(data.lastLineMs, *at);
            } else {
                ++data.badLines;
            }
        } else if (line.startsWith(kEndTag)) {
            data.end = ParseEnd(line.mid(kEndTag.size()));
            if (!data.end)
                ++data.badLines;
        } else if (const std::optional<RecordRow> row = ParseRecordRowLine(line)) {
            data.rows.push_back(*row);
            data.lastLineMs = std::max(data.lastLineMs, row->wallMs);
        } else {
            // Neither a known tag nor a row, for instance a line cut short by a power loss. It is
            // counted and reading goes on.
            ++data.badLines;
        }
    }
    return data;
}

std::optional<LoadListEntry> ReadLoadListEntry(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<LoadHeader> header = ParseHeaderLine(file.readLine().trimmed(), nullptr);
    if (!header)
        return std::nullopt;
    LoadListEntry entry{path, *header, std::nullopt};
    // "#end" is the last line of a closed load: the file's tail holds it.
    constexpr qint64 kTail = 4096;
    // A file of 10000 bytes is read from offset 5904. A file of up to 4096 bytes is read on from
    // just after its first line.
    if (file.size() > kTail)
        file.seek(file.size() - kTail);
    const QByteArray tail = file.readAll();
    // The leading newline ties the match to a line start, so an event text that contains the tag
    // is not taken for the end.
    const qsizetype at = tail.lastIndexOf("\n" + kEndTag);
    if (at >= 0) {
        QByteArray line = tail.mid(at + 1 + kEndTag.size());
        line = line.left(line.indexOf('\n'));
        entry.end = ParseEnd(line);
    }
    return entry;
}

std::vector<LoadListEntry> ReadLoadFolder(const QString &folder) {
    std::vector<LoadListEntry> out;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("load-*.csv")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // The wildcard also lets through names such as "load-a b.csv", which hold no valid number.
        if (LoadNumberOfFileName(name).isEmpty())
            continue;
        if (std::optional<LoadListEntry> e = ReadLoadListEntry(QDir(folder).filePath(name)))
            out.push_back(std::move(*e));
    }
    return out;
}

} // namespace tc
