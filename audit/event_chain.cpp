/*
 * Builds and reads the hash-chained lines of event files. EventChainWriter holds the running hash:
 * opened() takes it from the file's tail, or from an earlier day's file when a start line is due,
 * and chain() then turns each line into the bytes to append and moves the hash on. The reading
 * side splits a line into body and hash, then sorts the body into start, seal, torn-piece note or
 * plain event. Both sides share the same field words and seal wording, so a change to one must be
 * made in the other.
 */
#include "audit/event_chain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tc {

namespace {

const QByteArray kHashField = QByteArrayLiteral("\tsha256=");
// These words are part of the file format: ReadChainLine compares their bytes, so after a change
// to one, lines already written with it would no longer be recognized.
const QByteArray kChainKind = QByteArrayLiteral("链");
const QByteArray kContinues = QByteArrayLiteral("接续");
const QByteArray kNewStart = QByteArrayLiteral("起点");
const QByteArray kTorn = QByteArrayLiteral("断行");
const QByteArray kRecordKind = QByteArrayLiteral("记录");
constexpr qint64 kTailBytes = 64 * 1024;

// Upper-case digits are refused, as toHex writes lower case; a line whose hash field holds them
// counts as unchained.
bool IsHashText(const QByteArray &text) {
    if (text.size() != kChainHashDigits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The last chained line's hash among the whole lines of data (a piece torn off at its end
// counts as no line).
std::optional<QByteArray> LastHashIn(const QByteArray &data) {
    qsizetype end = data.lastIndexOf('\n');
    // For "a\nb\n" end is 3 and the line "b", then end is 1 and the line "a", then end is -1. The
    // loop must also stop at 0, since a search from -1 would begin at the end of the data again.
    while (end > 0) {
        const qsizetype start = data.lastIndexOf('\n', end - 1) + 1;
        const ChainParts parts = SplitChainedLine(data.mid(start, end - start));
        if (parts.chained())
            return parts.hash;
        end = start - 1;
    }
    return std::nullopt;
}

} // namespace

QByteArray ChainGenesis() { return QByteArray(kChainHashDigits, '0'); }

// The previous hash goes in as its hex text, not as the 32 bytes it stands for. Changing one body
// changes its hash and, through it, the hash expected of the lines that follow.
QByteArray ChainHash(const QByteArray &previousHash, const QByteArray &body) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previousHash);
    hash.addData(body);
    return hash.result().toHex();
}

QByteArray ChainedLine(const QByteArray &body, const QByteArray &previousHash) {
    return body + kHashField + ChainHash(previousHash, body) + '\n';
}

ChainParts SplitChainedLine(const QByteArray &line) {
    // Counted from the line's end: 64 digits and the 8 bytes of the field name give at = 28 for a
    // line of 100 bytes. A body that itself holds "\tsha256=" is thus split at the last field
    // only.
    const qsizetype at = line.size() - kChainHashDigits - kHashField.size();
    if (at >= 0 && line.mid(at, kHashField.size()) == kHashField) {
        const QByteArray hash = line.mid(at + kHashField.size());
        if (IsHashText(hash))
            return {line.left(at), hash};
    }
    return {line, {}};
}

QByteArray ChainStartBody(const QByteArray &time, const QString &previousFile,
                          const QByteArray &previousHash) {
    // For an empty previousFile the caller must pass ChainGenesis(), as ReadChainLine accepts a
    // new start with no other hash.
    const bool fresh = previousFile.isEmpty();
    return time + '\t' + kChainKind + '\t' + (fresh ? kNewStart : kContinues) + '\t' +
           (fresh ? QByteArray("-") : previousFile.toUtf8()) + '\t' + previousHash;
}

// The piece may hold tabs or half a character, so the note carries only its size and hash and
// keeps its five fields.
QByteArray TornPieceBody(const QByteArray &time, const QByteArray &piece) {
    return time + '\t' + kChainKind + '\t' + kTorn + '\t' + QByteArray::number(piece.size()) +
           '\t' + QCryptographicHash::hash(piece, QCryptographicHash::Sha256).toHex();
}

// The wording must match the pattern in ReadChainLine, full-width commas included, or the seal
// reads as a plain event.
QString RecordSealText(const QString &recordFileName, int64_t bytes, const QByteArray &sha256) {
    return QStringLiteral("记录文件已封存：%1，%2 字节，SHA-256 %3")
        .arg(recordFileName)
        .arg(bytes)
        .arg(QString::fromLatin1(sha256));
}

ChainLineFields ReadChainLine(const QByteArray &body) {
    const QList<QByteArray> f = body.split('\t');
    ChainLineFields out;
    if (f.size() >= 2 && f[1] == kChainKind) {
        // Held to be bad until its fields fit one of the forms below, so a malformed chain line is
        // not taken for an event.
        out.kind = ChainLineKind::BadChainLine;
        if (f.size() != 5 || !IsHashText(f[4]))
            return out;
        if (f[2] == kNewStart && f[3] == "-" && f[4] == ChainGenesis()) {
            out.kind = ChainLineKind::Start;
            out.hash = f[4];
        } else if (f[2] == kContinues && f[3] != "-" && !f[3].isEmpty()) {
            out.kind = ChainLineKind::Start;
            out.file = QString::fromUtf8(f[3]);
            out.hash = f[4];
        } else if (f[2] == kTorn) {
            bool ok = false;
            const int64_t bytes = f[3].toLongLong(&ok);
            if (ok && bytes > 0) {
                out.kind = ChainLineKind::Torn;
                out.bytes = bytes;
                out.hash = f[4];
            }
        }
        return out;
    }
    if (f.size() >= 3 && f[1] == kRecordKind) {
        // The name takes no "/", so a seal names no folder, and 18 digits stay below 2^63, so
        // toLongLong cannot overflow.
        static const QRegularExpression seal(
            QStringLiteral("^(?:【[^】\\t]*】)?记录文件已封存：([^，/\\t]+)，(\\d{1,18}) "
                           "字节，SHA-256 ([0-9a-f]{64})$"));
        // The text is looked for in every field after the kind, so that a field added to the
        // event lines later (before or after the text) does not hide a seal; the text may
        // begin with who logged it ("【面板】").
        for (qsizetype i = 2; i < f.size(); ++i) {
            const QRegularExpressionMatch m = seal.match(QString::fromUtf8(f[i]));
            if (m.hasMatch()) {
                out.kind = ChainLineKind::Seal;
                out.file = m.captured(1);
                out.bytes = m.captured(2).toLongLong();
                out.hash = m.captured(3).toLatin1();
                break;
            }
        }
    }
    return out;
}

namespace {

// data: the whole file, or its tail from just after a "\n".
ChainTail TailOf(const QByteArray &data) {
    const QByteArray piece = data.mid(data.lastIndexOf('\n') + 1);
    if (!piece.isEmpty()) {
        const ChainParts parts = SplitChainedLine(piece);
        if (parts.chained())
            return {parts.hash, {}};
    }
    return {LastHashIn(data), piece};
}

} // namespace

ChainTail ReadChainTail(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    // A file of 100000 bytes is read from byte 34464 on.
    if (size > kTailBytes) {
        file.seek(size - kTailBytes);
        // The first line of the tail may be a piece of a line: it is left out, and when the
        // rest holds no chained line the whole file is read below anyway.
        const QByteArray tail = file.read(kTailBytes);
        const qsizetype firstEnd = tail.indexOf('\n');
        if (firstEnd >= 0) {
            ChainTail out = TailOf(tail.mid(firstEnd + 1));
            if (out.lastHash)
                return out;
        }
        file.seek(0);
    }
    return TailOf(file.readAll());
}

ChainPredecessor FindChainPredecessor(const QString &folder, const QDate &day) {
    static const QRegularExpression name(QStringLiteral("^events-(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QString own = QStringLiteral("events-%1.log").arg(day.toString(Qt::ISODate));
    // ISO dates of fixed width sort as text in the order of time, so reversed name order puts the
    // latest day first.
    QStringList files = QDir(folder).entryList({QStringLiteral("events-*.log")}, QDir::Files,
                                               QDir::Name | QDir::Reversed);
    for (const QString &file : files) {
        if (!name.match(file).hasMatch() || file >= own)
            continue;
        if (const auto hash = LastChainHash(folder + QLatin1Char('/') + file))
            return {file, *hash};
        // An earlier file that holds no chained line: the chain cannot go on through it.
        break;
    }
    return {QString(), ChainGenesis()};
}

std::optional<FileDigest> DigestFile(const QString &path, int64_t bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileDigest out;
    QByteArray buffer;
    // A count of 0 reads nothing and gives the hash of no data. When the file ends early,
    // out.bytes stays below the count asked for, which lets a caller notice a short file.
    while (bytes < 0 || out.bytes < bytes) {
        const qint64 want =
            bytes < 0 ? qint64{1 << 20} : std::min<qint64>(1 << 20, bytes - out.bytes);
        buffer = file.read(want);
        if (buffer.isEmpty())
            break;
        hash.addData(buffer);
        out.bytes += buffer.size();
    }
    out.sha256 = hash.result().toHex();
    return out;
}

void EventChainWriter::opened(const QString &path, const QString &folder, const QDate &day) {
    const ChainTail tail = ReadChainTail(path);
    m_torn.clear();
    if (path != m_path) {
        m_path = path;
        // The flag belongs to one path: kept across a change of day, it would make the new day's
        // empty file look like a deleted one.
        m_written = false;
    }
    if (tail.lastHash) {
        m_last = *tail.lastHash;
        m_startDue = false;
        m_torn = tail.torn;
        return;
    }
    if (path == m_path && m_written) {
        // m_last is left as it is, so the start line states the last hash this writer produced.
        m_previousFile = QFileInfo(path).fileName();
        m_startDue = true;
        return;
    }
    // A piece before the start is one of the lines from before the chain.
    const ChainPredecessor previous = FindChainPredecessor(folder, day);
    m_last = previous.hash;
    m_previousFile = previous.fileName;
    m_startDue = true;
}

// Needs opened() first. m_last has already moved on when this returns, so the caller must append
// the result whole and in order, or the next line will not follow from what the file holds.
QByteArray EventChainWriter::chain(const QByteArray &line) {
    const QByteArray body = line.endsWith('\n') ? line.chopped(1) : line;
    QByteArray out;
    if (m_startDue) {
        const QByteArray start =
            ChainStartBody(body.left(body.indexOf('\t')), m_previousFile, m_last);
        // The start is hashed over the hash it states; m_last then takes the start's own hash,
        // which the next line builds on.
        out = ChainedLine(start, m_last);
        m_last = ChainHash(m_last, start);
        m_startDue = false;
    }
    // opened() clears the piece whenever a start is due, so one call writes a start or a note, not
    // both.
    if (!m_torn.isEmpty()) {
        const QByteArray note = TornPieceBody(body.left(body.indexOf('\t')), m_torn);
        out += ChainedLine(note, m_last);
        m_last = ChainHash(m_last, note);
        m_torn.clear();
    }
    out += ChainedLine(body, m_last);
    m_last = ChainHash(m_last, body);
    m_written = true;
    return out;
}

} // namespace tc
