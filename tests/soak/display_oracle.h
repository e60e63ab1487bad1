#pragma once
#include "register_timeline.h"

#include <QString>

#include <cstdint>
#include <optional>

// How a Display shows its register.
enum class Shown { Signed, Unsigned, Hundredths, Tenths, FollowsDecimalPoint };

// The controller's decimal point: the low byte of register 54. With 1 the temperature-type
// values are tenths and shown with one decimal; with any other value they are shown whole.
inline constexpr int kDecimalPointRegister = 54;

// A Display's text as a number: its digits without the separator, as an integer, and how many
// digits stood after the separator ("-12.5" is -125 with 1).
struct ShownNumber {
    long long digits = 0;
    int decimals = 0;
};

// Reads the panel's number form: an optional "-", digits, optionally "." and digits. None
// for anything else (an error text in the PV Display).
std::optional<ShownNumber> ReadShownNumber(const QString &text);

// Judges a Display's text against what the controller held, by the form the panel shows the
// register in. A decimal-point Display is judged with the decimal point the controller held:
// "1000" for a set value of 100.0 held with decimal point 1 is wrong, however its digits match.
class DisplayOracle {
  public:
    explicit DisplayOracle(const RegisterTimeline &timeline) : m_timeline(timeline) {}

    // Whether `text` is how a Display of `shown` shows a value that `reg` held at some moment
    // of [fromUs, toUs], written with a decimal point the controller held at some moment of
    // [decimalPointFromUs, toUs]. Texts that are no number are not judged (true).
    bool heldWithin(int reg, Shown shown, const QString &text, int64_t fromUs, int64_t toUs,
                    int64_t decimalPointFromUs) const;

  private:
    const RegisterTimeline &m_timeline;
};
