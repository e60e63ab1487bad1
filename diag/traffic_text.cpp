/*
 * Turns the events of the Modbus line (a frame sent, a chunk received, a read without answer, a
 * write ended or read back) into the entries the traffic monitor shows. Each Describe function
 * fills a fresh TrafficEntry with time and verdict, then takes its wording from one table through
 * Text and fills in the numbers. The functions keep no state between calls. Frames and replies are
 * decoded straight from their bytes, so the length checks before those reads matter. Two
 * static_asserts tie the table to its enum at compile time.
 */
#include "diag/traffic_text.h"

#include "modbus/crc.h"

#include <array>

namespace tc {
namespace {

// Every text of the monitor's lines, in one table; %1, %2 ... are filled in order.
enum class Line {
    // The value of an enumerator is the row of its text in kLineTexts, so a new one goes at the
    // same place in both.
    Read,
    Write,
    Stored,
    Confirmed,
    WriteRefused,
    RefusedCrc,
    RefusedStation,
    RefusedFunction,
    RefusedByteCount,
    RefusedLength,
    Exception,
    LateForBlock,
    Late,
    OwnEcho,
    EchoSkipped,
    Unanswered,
    Released,
    Cancelled,
    ReadBackSame,
    ReadBackDiffers,
    NoReadPosition,
    JobAnswer,
    JobUnanswered,
    ReadBackFailed,
    // Has to stay last: its value is the number of texts, and the static_assert below compares the
    // table's size with it.
    Count
};

struct LineText {
    Line line;
    const char *utf8;
};

// The lowest placeholder left is filled first by a chained arg(), so the numbers in a text decide
// the order in which the callers pass their values. Changing %1 and %2 round in a text means
// changing its caller too.
constexpr LineText kLineTexts[] = {
    {Line::Read,             "读 %1 个寄存器，起始 %2，站号 %3"                         },
    {Line::Write,            "写寄存器 %1 = %2，站号 %3"                                    },
    {Line::Stored,           "应答 块 %1，%2 字节，CRC 正确，已存储"                  },
    {Line::Confirmed,        "写寄存器 %1 = %2 的回显，已确认"                          },
    {Line::WriteRefused,     "写入未确认："                                                  },
    {Line::RefusedCrc,       "拒收：CRC"                                                        },
    {Line::RefusedStation,   "拒收：站号 %1"                                                  },
    {Line::RefusedFunction,  "拒收：功能码 %1"                                               },
    {Line::RefusedByteCount, "拒收：字节数 %1"                                               },
    {Line::RefusedLength,    "拒收：长度 %1 字节"                                           },
    {Line::Exception,        "异常 %1（%2）"                                                   },
    {Line::LateForBlock,     "迟到的应答，属于块 %1，未存储"                          },
    {Line::Late,             "迟到的应答，未存储"                                         },
    {Line::OwnEcho,          "适配器回显的自身请求，已跳过"                          },
    {Line::EchoSkipped,      "（已跳过适配器回显）"                                      },
    {Line::Unanswered,       "块 %1 的读取无应答"                                           },
    {Line::Released,         "写寄存器 %1 = %2 无回显，已放弃"                          },
    {Line::Cancelled,        "写寄存器 %1 = %2 未发出，已取消"                          },
    {Line::ReadBackSame,     "%1 回读：寄存器 %2 = %3，与写入一致"                     },
    {Line::ReadBackDiffers,  "%1 回读：寄存器 %2 = %3，写入的是 %4（写寄存器 %5）"},
    {Line::NoReadPosition,   "%1 已确认，无读取位置，未回读"                          },
    {Line::JobAnswer,        "应答，%1 字节，CRC 正确"                                     },
    {Line::JobUnanswered,    "读取无应答"                                                     },
    {Line::ReadBackFailed,   "%1 回读失败：%2"                                                },
};

// Who asked for a request other than the poll and the operator, after its line's text.
QString PurposeSuffix(RequestPurpose purpose) {
    // Purposes that break out of the switch add nothing to the line, and so would a value without
    // a case here.
    switch (purpose) {
    case RequestPurpose::Poll:
    case RequestPurpose::OperatorWrite:
    case RequestPurpose::ProgramCommand:
        break;
    case RequestPurpose::ReadBack:
        return QStringLiteral("（回读）");
    case RequestPurpose::BackupRead:
        return QStringLiteral("（参数读取）");
    case RequestPurpose::RestoreWrite:
        return QStringLiteral("（参数恢复）");
    case RequestPurpose::ScanProbe:
        return QStringLiteral("（查找）");
    case RequestPurpose::ProgramRead:
        return QStringLiteral("（程序窗口读取）");
    case RequestPurpose::ProgramWrite:
        return QStringLiteral("（程序窗口写入）");
    case RequestPurpose::OverviewRead:
        return QStringLiteral("（总览）");
    case RequestPurpose::PlantCommand:
        return QStringLiteral("（远程命令）");
    case RequestPurpose::PlantRead:
        return QStringLiteral("（发布读取）");
    }
    return {};
}
// A missing row would otherwise let Text read past the end of the table.
static_assert(std::size(kLineTexts) == static_cast<size_t>(Line::Count));

// Indexes the table without a range check; that holds because the static_asserts prove one row for
// each enumerator, in order. Line::Count itself has no row and must not be passed.
QString Text(Line line) {
    const LineText &entry = kLineTexts[static_cast<size_t>(line)];
    return QString::fromUtf8(entry.utf8);
}

// Compares each row's own enumerator with its position. If the rows of Write and Stored were
// swapped, row 1 would hold the value 2 and the build would stop, where the size check alone would
// still pass.
constexpr bool TableInOrder() {
    for (size_t i = 0; i < std::size(kLineTexts); ++i)
        if (static_cast<size_t>(kLineTexts[i].line) != i)
            return false;
    return true;
}
static_assert(TableInOrder(), "kLineTexts is indexed by Line");

struct ExceptionText {
    uint8_t code;
    const char *utf8;
};

// Searched by code rather than indexed, because the codes have gaps: 0x07 and 0x09 have no row.
constexpr ExceptionText kExceptionNames[] = {
    {0x01, "非法功能"                  },
    {0x02, "非法数据地址"            },
    {0x03, "非法数据值"               },
    {0x04, "从站设备故障"            },
    {0x05, "确认"                        },
    {0x06, "从站设备忙"               },
    {0x08, "存储奇偶性差错"         },
    {0x0A, "网关路径不可用"         },
    {0x0B, "网关目标设备响应失败"},
};

// Pads to two digits, so 10 becomes "0A". A value above 0xFF keeps its further digits, as padding
// does not cut.
QString Hex2(unsigned value) { return QString::number(value, 16).toUpper().rightJustified(2, '0'); }

// Modbus sends the high byte first: 0x01 0x2C gives 1 * 256 + 44 = 300. Reads two bytes, so the
// caller has to know that they are there.
uint16_t BigEndian(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The chunk behind an adapter's echo of our request.
QByteArray Reply(const ChunkEvent &event) {
    // A read request or a single register write is 8 bytes long: station, function, two 16-bit
    // fields and the CRC. The reply starts behind them; a chunk with nothing more gives an empty
    // array.
    return event.adapterEchoSkipped ? event.bytes.mid(8) : event.bytes;
}

// A code without a name is still shown by its number: 0x07 gives "异常 07（?）".
QString ExceptionLine(uint8_t code) {
    const QString name = ExceptionName(code);
    return Text(Line::Exception).arg(Hex2(code), name.isEmpty() ? QStringLiteral("?") : name);
}

// Why a chunk that is not a sound read reply was refused, from the reply check's status.
QString RefusalLine(ReplyStatus status, uint8_t exceptionCode, const QByteArray &reply) {
    // The reply may be shorter than the field a status speaks of, so each byte is read only after
    // a size check and shown as 0 when it is absent.
    const auto *p = reinterpret_cast<const uint8_t *>(reply.constData());
    switch (status) {
    case ReplyStatus::BadCrc:
        return Text(Line::RefusedCrc);
    case ReplyStatus::WrongStation:
        return Text(Line::RefusedStation).arg(reply.isEmpty() ? 0 : p[0]);
    case ReplyStatus::WrongFunction:
        // Function codes are shown in hex, as an exception reply sets the top bit: 0x83 is easier
        // to tell from 0x03 than 131 from 3.
        return Text(Line::RefusedFunction).arg(Hex2(reply.size() > 1 ? p[1] : 0));
    case ReplyStatus::BadByteCount:
        return Text(Line::RefusedByteCount).arg(reply.size() > 2 ? p[2] : 0);
    case ReplyStatus::Exception:
        return ExceptionLine(exceptionCode);
    // Neither status has a text of its own here; both end in the line that gives the length.
    case ReplyStatus::TooShort:
    case ReplyStatus::Ok:
        break;
    }
    return Text(Line::RefusedLength).arg(reply.size());
}

} // namespace

// Lists the verdicts that are not errors. A verdict added later counts as an error until it gets a
// case here.
bool IsErrorVerdict(TrafficVerdict verdict) {
    switch (verdict) {
    case TrafficVerdict::Request:
    case TrafficVerdict::Stored:
    case TrafficVerdict::Confirmed:
        return false;
    default:
        return true;
    }
}

QString ExceptionName(uint8_t code) {
    for (const ExceptionText &e : kExceptionNames)
        if (e.code == code)
            return QString::fromUtf8(e.utf8);
    return {};
}

// Three characters a byte are reserved, one more than needed in total as no space leads: 8 bytes
// give 23 characters.
QString HexBytes(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out += QLatin1Char(' ');
        // Where char is signed, 0xC5 would widen to 0xFFFFFFC5 and print eight digits without this
        // cast.
        out += Hex2(static_cast<uint8_t>(bytes[i]));
    }
    return out;
}

// Decodes the fields at offsets 2 and 4 of the frame, so the frame must hold at least 6 bytes.
TrafficEntry DescribeFrameSent(const FrameSentEvent &event) {
    TrafficEntry entry;
    entry.lineUs = event.lineUs;
    entry.direction = TrafficDirection::Sent;
    entry.bytes = QByteArray(reinterpret_cast<const char *>(event.frame.data()),
                             static_cast<qsizetype>(event.frame.size()));
    entry.verdict = TrafficVerdict::Request;
    const uint8_t *f = event.frame.data();
    // A read carries its start at offset 2 and its count at offset 4, but the text names the count
    // first. For 01 03 00 00 00 14 that gives 20 registers from 0. A write carries the register,
    // then the value, in the order of its text.
    if (event.kind == RequestKind::Read)
        entry.text =
            Text(Line::Read).arg(BigEndian(f + 4)).arg(BigEndian(f + 2)).arg(event.station);
    else
        entry.text =
            Text(Line::Write).arg(BigEndian(f + 2)).arg(BigEndian(f + 4)).arg(event.station);
    entry.text += PurposeSuffix(event.purpose);
    // The entry shows the bytes as they went over the wire when the event has them, while the text
    // above was decoded from the plain frame.
    if (!event.wire.isEmpty())
        entry.bytes = event.wire;
    if (!event.transport.isEmpty())
        entry.text += QStringLiteral("（经 %1）").arg(event.transport);
    return entry;
}

TrafficEntry DescribeChunk(const ChunkEvent &event) {
    TrafficEntry entry;
    entry.lineUs = event.firstByteUs;
    entry.direction = TrafficDirection::Received;
    entry.bytes = event.bytes;
    // Without a known request time the gap stays unset.
    if (event.requestLineUs)
        entry.gapUs = event.firstByteUs - *event.requestLineUs;
    // The text is judged on the reply alone, while entry.bytes keeps the whole chunk with the
    // echo. p points into this copy, which therefore has to live as long as p is used.
    const QByteArray reply = Reply(event);
    const auto *p = reinterpret_cast<const uint8_t *>(reply.constData());
    switch (event.verdict) {
    case ChunkVerdict::Decoded:
        entry.verdict = TrafficVerdict::Stored;
        entry.text = Text(Line::Stored).arg(event.block).arg(reply.size());
        break;
    case ChunkVerdict::WriteEcho:
        entry.verdict = TrafficVerdict::Confirmed;
        // Register and value sit in bytes 2 to 5, so a shorter echo shows question marks instead
        // of reading past its end.
        entry.text = reply.size() >= 6
                         ? Text(Line::Confirmed).arg(BigEndian(p + 2)).arg(BigEndian(p + 4))
                         : Text(Line::Confirmed).arg(QStringLiteral("?"), QStringLiteral("?"));
        break;
    case ChunkVerdict::BadWriteEcho: {
        // The reply check ran against the read reply's shape; a write refused with an
        // exception is told by its exception bit, anything else by its length and CRC.
        const bool exception = reply.size() >= 3 && (p[1] & 0x80);
        // In an exception reply the function byte has its top bit set and the next byte is the
        // code: 01 86 02 tells of function 06 refused with code 02.
        entry.verdict = exception ? TrafficVerdict::Exception : TrafficVerdict::Refused;
        // Decides only between the two texts for a reply without the exception bit: with a good
        // CRC the length is named, otherwise the CRC.
        const bool crcGood = CrcMatches(p, static_cast<int32_t>(reply.size()));
        entry.text =
            Text(Line::WriteRefused) + (exception ? ExceptionLine(p[2])
                                        : crcGood ? Text(Line::RefusedLength).arg(reply.size())
                                                  : Text(Line::RefusedCrc));
        break;
    }
    case ChunkVerdict::Refused:
        entry.verdict = event.status == ReplyStatus::Exception ? TrafficVerdict::Exception
                                                               : TrafficVerdict::Refused;
        entry.text = RefusalLine(event.status, event.exceptionCode, reply);
        break;
    case ChunkVerdict::LateReply:
        entry.verdict = TrafficVerdict::Late;
        // A negative block means that the late reply belongs to no block, so none is named.
        entry.text =
            event.block >= 0 ? Text(Line::LateForBlock).arg(event.block) : Text(Line::Late);
        break;
    case ChunkVerdict::OwnRequest:
        entry.verdict = TrafficVerdict::OwnEcho;
        entry.text = Text(Line::OwnEcho);
        break;
    case ChunkVerdict::JobReply:
        entry.verdict = TrafficVerdict::Stored;
        entry.text = Text(Line::JobAnswer).arg(reply.size());
        break;
    }
    // The text of OwnRequest already says that the echo was skipped.
    if (event.adapterEchoSkipped && event.verdict != ChunkVerdict::OwnRequest)
        entry.text += Text(Line::EchoSkipped);
    entry.text += PurposeSuffix(event.purpose);
    return entry;
}

TrafficEntry DescribeReadUnanswered(const ReadUnansweredEvent &event) {
    TrafficEntry entry;
    entry.lineUs = event.lineUs;
    entry.verdict = TrafficVerdict::Unanswered;
    entry.gapUs = event.lineUs - event.requestLineUs;
    // The purpose is added only to the second text: a read with a block is told by its block
    // number.
    entry.text = event.block >= 0 ? Text(Line::Unanswered).arg(event.block)
                                  : Text(Line::JobUnanswered) + PurposeSuffix(event.purpose);
    return entry;
}

std::optional<TrafficEntry> DescribeWriteEnded(const WriteEndedEvent &event) {
    // Other outcomes give no entry. A cancelled write shares the Released verdict but has a text
    // of its own.
    if (event.outcome != WriteOutcome::Released && event.outcome != WriteOutcome::Cancelled)
        return std::nullopt;
    TrafficEntry entry;
    entry.lineUs = event.lineUs;
    entry.verdict = TrafficVerdict::Released;
    if (event.outcome == WriteOutcome::Released) {
        // Only the released write gets a gap; the text of a cancelled one says that it was not
        // sent.
        entry.gapUs = event.elapsedUs;
        entry.text = Text(Line::Released).arg(event.reg).arg(event.raw);
    } else {
        entry.text = Text(Line::Cancelled).arg(event.reg).arg(event.raw);
    }
    return entry;
}

TrafficEntry DescribeWriteReadBack(const WriteReadBackEvent &event) {
    TrafficEntry entry;
    entry.lineUs = event.lineUs;
    switch (event.outcome) {
    case ReadBackOutcome::Matches:
        entry.verdict = TrafficVerdict::Confirmed;
        entry.text =
            Text(Line::ReadBackSame).arg(event.item).arg(event.readRegister).arg(event.readShown);
        break;
    case ReadBackOutcome::Differs:
        // Clamped, refused without a word, or written where the item is not read from.
        entry.verdict = TrafficVerdict::Refused;
        entry.text = Text(Line::ReadBackDiffers)
                         .arg(event.item)
                         .arg(event.readRegister)
                         .arg(event.readShown)
                         .arg(event.raw)
                         .arg(event.writeRegister);
        break;
    case ReadBackOutcome::NoReadPosition:
        // The write itself was confirmed; there is just no position at which to read it back, so
        // this is not an error.
        entry.verdict = TrafficVerdict::Confirmed;
        entry.text = Text(Line::NoReadPosition).arg(event.item);
        break;
    case ReadBackOutcome::Failed:
        entry.verdict = TrafficVerdict::Unanswered;
        // Both strings go into one arg() call, so a percent sign in the item cannot be taken for a
        // placeholder of the reason.
        entry.text = Text(Line::ReadBackFailed).arg(event.item, event.failure);
        break;
    }
    return entry;
}

} // namespace tc
