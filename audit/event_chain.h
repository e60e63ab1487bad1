#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace tc {

// The hash chain of the event log. Every line of an event file written by the panel ends in a
// field of its own, the line's chain hash:
//
//   <body>\tsha256=<64 lower-case hex digits>\n
//
// where the hash is SHA-256 over the 64 hex digits of the chain hash before it followed by the
// body's bytes (the line up to, not including, the tab before "sha256="). Worked example: the
// first line after a start of 64 "0" digits with the body "B" has the hash
// SHA-256("000…000B") (65 bytes) = 5252e7e2…99604, which
// `printf '%s%s' "$prev" "$body" | sha256sum` repeats.
//
// The first chained line of each file is the chain's own start line, its kind field "链" (no
// event kind, so readers of events skip it):
//     <time>\t链\t接续\t<events-YYYY-MM-DD.log>\t<that file's last hash>   continues a file
//     <time>\t链\t起点\t-\t<64 "0">                                         starts anew
// its hash taken over the hash it states (so a file can be checked alone) and its body. Lines
// before a file's start line were written before the chain began: unchained.
//
// A file that ends in a piece of a line (a power loss or a full disk cut the last write
// short) goes on after that piece with a line that names it, chained like any other:
//     <time>\t链\t断行\t<the piece's bytes>\t<the piece's SHA-256, hex>
// so that the piece reads as what it is, not as a line inserted.
//
// A record file closed is sealed by an event of kind "记录" whose text (a field after the
// kind, today the last) is RecordSealText: "记录文件已封存：record-2026-12-15.csv，1234567
// 字节，SHA-256 <64 hex>", the hash over the file's first that many bytes.

inline constexpr int kChainHashDigits = 64;

// 64 "0" digits: the hash a new chain starts from.
QByteArray ChainGenesis();

// SHA-256 over previousHash (64 hex digits) and body, as 64 lower-case hex digits.
QByteArray ChainHash(const QByteArray &previousHash, const QByteArray &body);

// body + "\tsha256=" + ChainHash(previousHash, body) + "\n". body carries no "\n".
QByteArray ChainedLine(const QByteArray &body, const QByteArray &previousHash);

// A line (without its "\n") split into its body and chain hash; hash is empty for a line
// without a well-formed hash field (written before the chain began, or not by the panel).
struct ChainParts {
    QByteArray body;
    QByteArray hash;
    bool chained() const { return !hash.isEmpty(); }
};
ChainParts SplitChainedLine(const QByteArray &line);

// The line without its hash field: what the event parser reads.
inline QByteArray ChainBody(const QByteArray &line) { return SplitChainedLine(line).body; }

// The body of a start line; time is the local time text of the line.
QByteArray ChainStartBody(const QByteArray &time, const QString &previousFile,
                          const QByteArray &previousHash);

// The text of a record file's seal event.
QString RecordSealText(const QString &recordFileName, int64_t bytes, const QByteArray &sha256);

// The body of the line that names a torn piece before it.
QByteArray TornPieceBody(const QByteArray &time, const QByteArray &piece);

// What a line's body is to the chain: an event, a start (the previous file, "" for a new
// start, and the hash it states), a seal (the record file, its bytes and SHA-256), a torn
// piece's note (its bytes and SHA-256), or a "链" line whose fields do not read.
enum class ChainLineKind { Event, Start, Seal, Torn, BadChainLine };
struct ChainLineFields {
    ChainLineKind kind = ChainLineKind::Event;
    QString file;
    QByteArray hash;
    int64_t bytes = 0;
};
ChainLineFields ReadChainLine(const QByteArray &body);

// Chains the lines an event log appends to one file.
class EventChainWriter {
  public:
    // The event file at path, folder's file of day, was opened for appending: the chain goes
    // on from its last chained line, or, when it has none, the next line is preceded by a start
    // line continuing from FindChainPredecessor. A file this writer chained lines to that is
    // now without them (deleted while open and made again) starts with a line continuing from
    // the last hash written, naming the file itself: the check names that.
    void opened(const QString &path, const QString &folder, const QDate &day);
    // line: one whole line ending in "\n", its first field the time. What to write: the start
    // line when one is due, then the line with its hash.
    QByteArray chain(const QByteArray &line);
    QByteArray lastHash() const { return m_last; }

  private:
    QByteArray m_last = ChainGenesis();
    bool m_startDue = false;
    QString m_previousFile;
    QByteArray m_torn; // the piece the file ends in, to be named by the next line
    QString m_path;    // the file chained to last, and whether a line went to it
    bool m_written = false;
};

// The hash of the last chained line of an event file; none when it has none (missing, empty,
// or only lines from before the chain began). Reads the file's tail, the whole file only when
// the tail holds no chained line. torn: the piece after the last "\n" the file ends in, unless
// that piece is a whole chained line that lacks only its "\n" (then it is the last line).
struct ChainTail {
    std::optional<QByteArray> lastHash;
    QByteArray torn;
};
ChainTail ReadChainTail(const QString &path);
inline std::optional<QByteArray> LastChainHash(const QString &path) {
    return ReadChainTail(path).lastHash;
}

// Where a new chain in folder's event file of day continues from: the latest earlier
// events-YYYY-MM-DD.log of the folder that ends in a chained line (file name and hash); a
// file name "" and ChainGenesis() when there is none.
struct ChainPredecessor {
    QString fileName;
    QByteArray hash;
};
ChainPredecessor FindChainPredecessor(const QString &folder, const QDate &day);

// SHA-256 of a file's first bytes (all when bytes < 0) as hex, and how many bytes it read;
// none when it cannot be read.
struct FileDigest {
    QByteArray sha256;
    int64_t bytes = 0;
};
std::optional<FileDigest> DigestFile(const QString &path, int64_t bytes = -1);

} // namespace tc
