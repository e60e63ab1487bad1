/*
 * Checks that event files form an unbroken chain of hashes and that the record files sealed in
 * them still match their seals. CheckAuditFiles splits the given paths into event and record
 * files, runs the event files through one EventFileCheck in name order, and checks the seals found
 * there only once all event files have passed. The order matters because a file's start names a
 * hash from an earlier file, looked up in endOf. The first fault ends the check and stands in
 * report.first, while oddities that are no fault, such as a cut-short last line, go into the
 * report's lists.
 */
#include "audit/chain_check.h"

#include "audit/event_chain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace tc {

namespace {

bool IsRecordFileName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^record-.*\\.csv$"));
    return pattern.match(name).hasMatch();
}

CheckFinding At(CheckFault fault, const QString &file, int64_t line = 0,
                const QString &otherFile = {}) {
    return {fault, file, line, otherFile, 0};
}

struct Seal {
    QString recordFile;
    int64_t bytes = 0;
    QByteArray sha256;
    QString eventFile;
    QString eventFolder;
    int64_t line = 0;
};

// Whether the line starting at next in data is the chain's note of piece: its bytes and SHA-256.
bool NamesTornPiece(const QByteArray &data, qsizetype next, const QByteArray &piece) {
    qsizetype end = data.indexOf('\n', next);
    if (end < 0)
        end = data.size();
    const ChainParts parts = SplitChainedLine(data.mid(next, end - next));
    if (!parts.chained())
        return false;
    const ChainLineFields fields = ReadChainLine(parts.body);
    return fields.kind == ChainLineKind::Torn && fields.bytes == piece.size() &&
           fields.hash == QCryptographicHash::hash(piece, QCryptographicHash::Sha256).toHex();
}

// The last chained lines of an event file: the hash and number of each. The next day's start
// names the hash its file's last line had then; a clock set back can put a few lines into the
// earlier file after that (kLateLines at most are looked through).
struct FileEnd {
    static constexpr size_t kLateLines = 1000;
    std::deque<std::pair<QByteArray, int64_t>> lines;

    void add(const QByteArray &hash, int64_t line) {
        lines.emplace_back(hash, line);
        // The 1001st line pushes out the first, so memory stays bounded and a hash from further
        // back counts as unknown.
        if (lines.size() > kLateLines)
            lines.pop_front();
    }
    // The number of the line with that hash, 0 for none.
    int64_t lineOf(const QByteArray &hash) const {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (it->first == hash)
                return it->second;
        return 0;
    }
};

// One object serves all event files of a check, since firstName and the references carry what
// earlier files left behind; run has to be called in name order.
struct EventFileCheck {
    CheckReport &report;
    std::map<QString, FileEnd> &endOf; // by file name, for the files checked so far
    std::vector<Seal> &seals;
    QString firstName = {}; // the first event file checked

    CheckFinding run(const QString &path) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return At(CheckFault::Unreadable, name);
        const QByteArray data = file.readAll();
        ++report.eventFiles;
        if (firstName.isEmpty())
            firstName = name;
        bool begun = false;
        bool tornBefore = false; // the line before was a torn piece, named by this one
        FileEnd lastLines;
        QByteArray previous;
        int64_t number = 0;
        qsizetype start = 0;
        while (start < data.size()) {
            qsizetype end = data.indexOf('\n', start);
            if (end < 0)
                end = data.size();
            const QByteArray line = data.mid(start, end - start);
            // A last line without "\n" leaves start one past the size, which the test for a
            // cut-short write relies on: "ab" has 2 bytes and gives start 3, while "ab\n" has 3
            // bytes and also gives start 3, not past the size.
            start = end + 1;
            ++number;
            const ChainParts parts = SplitChainedLine(line);
            if (!parts.chained()) {
                if (!begun) {
                    ++report.unchainedLines;
                } else if (start > data.size()) {
                    // The file ends in it, without "\n": the last write was cut short and
                    // nothing has been written since.
                    report.torn << QStringLiteral("%1:%2").arg(name).arg(number);
                } else if (!tornBefore && NamesTornPiece(data, start, line)) {
                    report.torn << QStringLiteral("%1:%2").arg(name).arg(number);
                    tornBefore = true;
                } else {
                    return At(CheckFault::UnchainedLine, name, number);
                }
                // previous is left alone, so the note after a torn piece chains onto the last
                // whole line; the piece still counts in number.
                continue;
            }
            const ChainLineFields fields = ReadChainLine(parts.body);
            // A torn piece's note stands right after its piece, nowhere else.
            if (fields.kind == ChainLineKind::Torn && !tornBefore)
                return At(CheckFault::LineMismatch, name, number);
            tornBefore = false;
            if (!begun) {
                if (fields.kind != ChainLineKind::Start)
                    return At(CheckFault::BadStart, name, number);
                begun = true;
                // The start carries the hash it continues from, so its own hash is computed over
                // that one, as any later line's is over its predecessor's.
                previous = fields.hash;
                if (fields.file.isEmpty()) {
                    report.newStarts << name;
                } else if (fields.file == name) {
                    return At(CheckFault::Restarted, name, number);
                } else if (const auto it = endOf.find(fields.file); it == endOf.end()) {
                    // Files are checked in the order of their names: one named by a start that
                    // sorts after the first file given should have been among them.
                    if (!firstName.isEmpty() && fields.file > firstName)
                        return At(CheckFault::PreviousMissing, name, number, fields.file);
                    // If events-2.log is the first file given, a start naming events-1.log is only
                    // listed here, while one naming an absent events-3.log has already returned
                    // PreviousMissing.
                    report.notGiven << fields.file;
                } else if (const int64_t at = it->second.lineOf(fields.hash); at == 0) {
                    return At(CheckFault::StartMismatch, name, number, fields.file);
                } else if (at != it->second.lines.back().second) {
                    report.late << QStringLiteral("%1:%2").arg(fields.file).arg(at);
                }
            } else if (fields.kind == ChainLineKind::Start ||
                       fields.kind == ChainLineKind::BadChainLine) {
                return At(CheckFault::BadStart, name, number);
            }
            // The hash covers the previous hash as well as the body, so a line edited or taken out
            // on its own fails here, at that place or at the line after it.
            if (ChainHash(previous, parts.body) != parts.hash)
                return At(CheckFault::LineMismatch, name, number);
            previous = parts.hash;
            lastLines.add(previous, number);
            ++report.chainedLines;
            // Set only after the hash has matched, so on a fault the report still names the last
            // line that held.
            report.lastFile = name;
            report.lastLine = number;
            report.lastHash = previous;
            if (fields.kind == ChainLineKind::Seal)
                seals.push_back(
                    {fields.file, fields.bytes, fields.hash, name, info.absolutePath(), number});
        }
        // A file without chained lines gets no entry, so an entry holds at least one line and
        // lines.back() above has something to return.
        if (begun)
            endOf[name] = std::move(lastLines);
        return {};
    }
};

CheckFinding CheckSeal(const Seal &seal, const std::map<QString, QString> &recordPaths,
                       CheckReport &report) {
    QString path;
    if (const auto it = recordPaths.find(seal.recordFile); it != recordPaths.end())
        path = it->second;
    else
        path = seal.eventFolder + QLatin1Char('/') + seal.recordFile;
    const CheckFinding at{CheckFault::None, seal.recordFile, 0, seal.eventFile, seal.line};
    const auto digest = DigestFile(path, seal.bytes);
    if (!digest) {
        CheckFinding missing = at;
        missing.fault = CheckFault::SealedFileMissing;
        return missing;
    }
    ++report.sealsChecked;
    // A file with too few bytes is reported as short even though its hash differs too; the
    // mismatch is kept for files of sufficient length.
    if (digest->bytes < seal.bytes || digest->sha256 != seal.sha256) {
        CheckFinding changed = at;
        changed.fault =
            digest->bytes < seal.bytes ? CheckFault::SealedFileShort : CheckFault::SealMismatch;
        return changed;
    }
    return {};
}

} // namespace

QStringList AuditFilesOf(const QString &folder) {
    QStringList out;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList({QStringLiteral("events-*.log"), QStringLiteral("record-*.csv")},
                       QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

CheckReport CheckAuditFiles(const QStringList &paths) {
    QStringList eventFiles;
    std::map<QString, QString> recordPaths;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QStringList files = info.isDir() ? AuditFilesOf(path) : QStringList{path};
        for (const QString &file : files) {
            const QString name = QFileInfo(file).fileName();
            if (IsRecordFileName(name))
                recordPaths.emplace(name, file);
            else
                eventFiles << file;
        }
    }
    // Compared by bare name, so files from several folders fall into one sequence; equal names
    // keep the order in which they were given.
    std::stable_sort(eventFiles.begin(), eventFiles.end(), [](const QString &a, const QString &b) {
        return QFileInfo(a).fileName() < QFileInfo(b).fileName();
    });

    CheckReport report;
    if (eventFiles.isEmpty()) {
        report.first.fault = CheckFault::NoEventFiles;
        return report;
    }
    std::map<QString, FileEnd> endOf;
    std::vector<Seal> seals;
    EventFileCheck check{report, endOf, seals};
    for (const QString &file : eventFiles) {
        report.first = check.run(file);
        if (!report.sound())
            return report;
    }
    QStringList sealed;
    for (const Seal &seal : seals) {
        report.first = CheckSeal(seal, recordPaths, report);
        if (!report.sound())
            return report;
        // A record file can be sealed more than once: two seals of one file add 2 to sealsChecked
        // but 1 to recordFilesChecked.
        if (!sealed.contains(seal.recordFile))
            sealed << seal.recordFile;
    }
    report.recordFilesChecked = static_cast<int>(sealed.size());
    for (const auto &[name, path] : recordPaths)
        if (!sealed.contains(name))
            report.unsealed << name;
    report.notGiven.removeDuplicates();
    return report;
}

} // namespace tc
