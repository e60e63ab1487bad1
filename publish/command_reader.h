#pragma once
#include "publish/publish_messages.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace tc {

// What a command's payload says, read exactly as documented, or why it is refused.
struct CommandReading {
    QString refusal;  // empty: taken
    uint16_t raw = 0; // the register value to write
    QString shown;    // as written, in the panel's form ("35.5", "-5", "RUN")
    bool taken() const { return refusal.isEmpty(); }
};

// A set value is "-"? d+ ("." d{1,decimals})? in the ASCII digits, nothing before or after
// it; decimals is the controller's (1 at decimal point 1, else 0). Its register value is the
// number times 10^decimals and lies within -1999 to 9999 (-199.9 to 999.9, or -1999 to 9999).
// Worked examples at one decimal: "35.5" -> 355 shown "35.5"; "36" -> 360 "36.0";
// "-0.5" -> -5 (0xFFFB) "-0.5"; refused: "35.55", "999.94", "+5", " 5", "5.", ".5", "３５".
CommandReading ReadSetValue(const QByteArray &payload, int decimals);
// A program command is exactly "RUN" or "STOP" (ASCII capitals): 1 or 8 for register 48.
CommandReading ReadProgramWord(const QByteArray &payload);
CommandReading ReadCommandPayload(CommandItem item, const QByteArray &payload, int decimals);

// Characters of outside input quoted whole in a log line or a message.
inline constexpr int kQuoteChars = 64;

// Bytes from outside (a payload, a topic, a device's bytes) as they may be quoted: text (valid
// UTF-8 without control characters) of at most kQuoteChars characters as it is; longer text
// cut there with its full length ("abc…（共 1048576 字符）"); anything else as the hex of its
// first 16 bytes with its length ("（非文本，1048576 字节：00 ff …）").
// fullSize: the length of the whole when bytes are only its start (-1: bytes are all of it).
QString QuoteOutside(const QByteArray &bytes, int64_t fullSize = -1);

} // namespace tc
