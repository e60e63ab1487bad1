#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// Pairs of hex digits to bytes; characters that are not hex digits are passed over, and a
// lone digit followed by a non-digit (or the end) is a byte of its own: "1 23" -> 01 23.
QByteArray HexTextToBytes(const QString &text);

// Reads a leading number and never fails. "  42abc" -> 42, "-7" -> -7, "-7x" -> 7,
// "$1F" / "0x1F" -> 31, "" -> 0. Decimal reading stops before a digit once the value exceeds
// 214748364, hexadecimal once it exceeds 268435455, as if the text ended early there.
int32_t TextToInt(const QString &text);

// The first n characters of text; all of it when shorter; empty for n <= 0.
QString FirstChars(const QString &text, int32_t n);
