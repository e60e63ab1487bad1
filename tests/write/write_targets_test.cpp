/*
 * Checks the table that links each SET button to its Display, Editor and register, and how
 * ResolveWrite derives a register and a factor from a row. A fixed row carries its own register,
 * whereas a menu row needs the text of the selected item. The second half rebuilds the texts the
 * panel shows for a register value and presses SET twice without typing, for each numeric target.
 * The value written must equal the value shown, which holds only while display form and write
 * factor agree.
 */
#include "panel/key_filter.h"
#include "write/set_press.h"
#include "write/write_targets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using tc::DisplayId;
using tc::EditorId;
using tc::Menu;
using tc::SetTarget;
using tc::TargetKind;

// Correct for ASCII only, since each byte becomes one UTF-16 code unit.
std::u16string U16(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }

// Which control each id is (BitBtn17 shows Memo34, edits in Memo36) is checked against the
// window in the binding test.
TEST(WriteTargets, FixedRowsWriteTheirRegisters) {
    struct Row {
        SetTarget button;
        DisplayId display;
        EditorId editor;
        int reg;
    } rows[] = {
        {SetTarget::Sv, DisplayId::Sv, EditorId::Sv, 1 },
        {SetTarget::S1, DisplayId::S1, EditorId::S1, 14},
        {SetTarget::T1, DisplayId::T1, EditorId::T1, 15},
        {SetTarget::O1, DisplayId::O1, EditorId::O1, 16},
        {SetTarget::T4, DisplayId::T4, EditorId::T4, 24},
        {SetTarget::O4, DisplayId::O4, EditorId::O4, 25},
        {SetTarget::S8, DisplayId::S8, EditorId::S8, 35},
        {SetTarget::T8, DisplayId::T8, EditorId::T8, 36},
        {SetTarget::O8, DisplayId::O8, EditorId::O8, 37},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(static_cast<int>(r.button));
        const tc::WriteTarget *t = &tc::FindWriteTarget(r.button);
        EXPECT_EQ(t->button, r.button);
        EXPECT_EQ(t->display, r.display);
        EXPECT_EQ(t->editor, r.editor);
        // A fixed row needs no menu text, so an empty one still resolves.
        const auto resolved = tc::ResolveWrite(*t, u"", 1);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->reg, r.reg);
    }
}

TEST(WriteTargets, EveryButtonAndEditorAppearsOnceAndEveryEditorIsKeyFiltered) {
    EXPECT_EQ(tc::kWriteTargetCount, 29);
    std::set<SetTarget> buttons;
    std::set<EditorId> editors;
    std::set<int> fixedRegisters;
    for (const tc::WriteTarget &t : tc::kWriteTargets) {
        SCOPED_TRACE(static_cast<int>(t.button));
        // insert().second is false for a value already present, so this fails on the second row
        // that uses the same button.
        EXPECT_TRUE(buttons.insert(t.button).second);
        EXPECT_TRUE(editors.insert(t.editor).second);
        // Menu rows are left out because their register depends on the selected item. Uniqueness
        // holds among fixed rows only: the item "PID" writes register 24, which is also T4's.
        if (t.kind != TargetKind::Menu) {
            EXPECT_TRUE(fixedRegisters.insert(t.fixedRegister).second);
        }
        // An Editor without an entry in the key filter would take any character, so a new row
        // needs one there as well.
        EXPECT_NE(tc::FindKeyFilteredField(t.editor), nullptr);
    }
    // Of the 29 rows, the four menu buttons have no register of their own.
    EXPECT_EQ(fixedRegisters.size(), 25u);
}

// An item is searched only in the button's own menu and must match in full: "P1" resolves to 8 in
// the second menu, but "p1", "P1 " and "P1" under the first menu find nothing.
TEST(WriteTargets, MenuTargetsTakeTheRegisterOfTheItemSelectedAtThePress) {
    struct Case {
        SetTarget button;
        const char *menuText;
        int reg; // tc::kNoRegister: nothing to write
    } cases[] = {
        {SetTarget::FirstMenu,  "AL1",   4              },
        {SetTarget::FirstMenu,  "AL3",   7              },
        {SetTarget::SecondMenu, "P1",    8              },
        {SetTarget::SecondMenu, "I1",    9              },
        {SetTarget::SecondMenu, "HYS2",  18             },
        {SetTarget::SecondMenu, "PID",   24             },
        {SetTarget::ThirdMenu,  "DP",    26             },
        {SetTarget::ThirdMenu,  "L.LIN", 30             },
        {SetTarget::ThirdMenu,  "FILT",  33             },
        {SetTarget::FourthMenu, "SOFT",  34             },
        {SetTarget::FourthMenu, "H.PVR", 46             },
        {SetTarget::FirstMenu,  "OUTL",  tc::kNoRegister},
        {SetTarget::SecondMenu, "LOCK",  tc::kNoRegister},
        {SetTarget::SecondMenu, "",      tc::kNoRegister},
        {SetTarget::ThirdMenu,  "OUT.A", tc::kNoRegister},
        {SetTarget::ThirdMenu,  "",      tc::kNoRegister},
        {SetTarget::SecondMenu, "p1",    tc::kNoRegister},
        {SetTarget::SecondMenu, "P1 ",   tc::kNoRegister},
        {SetTarget::FourthMenu, "SOFT1", tc::kNoRegister},
        {SetTarget::FirstMenu,  "P1",    tc::kNoRegister}, // an item of another menu
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.button));
        const tc::WriteTarget &t = tc::FindWriteTarget(c.button);
        EXPECT_EQ(t.button, c.button);
        const auto resolved = tc::ResolveWrite(t, U16(c.menuText), 1);
        // Items without a register must give an empty optional, not a result holding kNoRegister.
        // In the other branch a failed lookup compares as -2, which no row expects, so it is
        // reported rather than dereferenced.
        if (c.reg == tc::kNoRegister)
            EXPECT_FALSE(resolved) << c.menuText;
        else
            EXPECT_EQ(resolved ? resolved->reg : -2, c.reg) << c.menuText;
    }
}

// The decimal point counts only for values displayed with it, and only 1 means one decimal place:
// Sv has factor 10 at 1, but factor 1 at both 0 and 2. T rows stay at 100 and O rows at 10
// throughout. Menu items follow their own form, so at decimal point 1 "HYS2" gets 10 while "P1"
// stays at 1.
TEST(WriteTargets, FactorIsTheDivisorOfTheTargetsDisplay) {
    struct Case {
        SetTarget button;
        const char *menuText;
        uint8_t decimalPoint;
        int factor;
    } cases[] = {
        {SetTarget::Sv,         "",      0, 1  },
        {SetTarget::Sv,         "",      1, 10 },
        {SetTarget::Sv,         "",      2, 1  },
        {SetTarget::S1,         "",      1, 10 },
        {SetTarget::S8,         "",      0, 1  },
        {SetTarget::T1,         "",      0, 100},
        {SetTarget::T8,         "",      1, 100},
        {SetTarget::O1,         "",      0, 10 },
        {SetTarget::O8,         "",      2, 10 },
        {SetTarget::SecondMenu, "HYS2",  1, 10 },
        {SetTarget::SecondMenu, "HYS2",  0, 1  },
        {SetTarget::SecondMenu, "P1",    1, 1  },
        {SetTarget::FirstMenu,  "CURR",  0, 10 },
        {SetTarget::FourthMenu, "ALT1",  0, 100},
        {SetTarget::FourthMenu, "SOFT",  0, 10 },
        {SetTarget::ThirdMenu,  "DP",    1, 1  },
 // No Display value to follow: the menu's own factor.
        {SetTarget::ThirdMenu,  "L.LIN", 0, 1  },
        {SetTarget::ThirdMenu,  "H.LIN", 2, 10 },
    };
    for (const Case &c : cases) {
        const auto resolved =
            tc::ResolveWrite(tc::FindWriteTarget(c.button), U16(c.menuText), c.decimalPoint);
        // Stops at the first unresolved row, because the next check dereferences the result.
        ASSERT_TRUE(resolved) << int(c.button) << " " << c.menuText;
        EXPECT_EQ(resolved->factor, c.factor)
            << int(c.button) << " " << c.menuText << " dp " << int(c.decimalPoint);
    }
}

// The values are successive powers of two, so each command occupies a bit of its own.
TEST(WriteTargets, ProgramCommandsSetOneBitOfRegister48) {
    EXPECT_EQ(tc::kProgramRegister, 0x30);
    const struct {
        tc::ProgramCommandId button;
        const char *caption;
        uint16_t value;
    } rows[] = {
        {tc::ProgramCommandId::Run,  "RUN",  0x0001},
        {tc::ProgramCommandId::Up,   "UP",   0x0002},
        {tc::ProgramCommandId::Down, "DOWN", 0x0004},
        {tc::ProgramCommandId::Stop, "STOP", 0x0008},
        {tc::ProgramCommandId::Turn, "TURN", 0x0010}
    };
    for (const auto &r : rows) {
        const tc::ProgramCommand *c = &tc::FindProgramCommand(r.button);
        EXPECT_EQ(c->button, r.button);
        EXPECT_EQ(c->caption, r.caption);
        EXPECT_EQ(c->value, r.value);
    }
}

// --- What you see is what you write -------------------------------------------------------

// The Display texts the panel shows for a register value v, built here from the display
// rules themselves: whole numbers plain, "0.0" and "0.00" with the locale's separator and no
// group separator.
enum class Shown { Plain, OneDecimal, TwoDecimals, DecimalPoint };

// The locale is taken by value because its number options are changed here. As an example, -5
// gives "-0.5" with one decimal and "-0.05" with two, written with a comma under the German
// locale.
QString DisplayText(int16_t v, Shown form, uint8_t decimalPoint, QLocale locale) {
    // The encoder refuses group separators, so a text such as "3,276.7" could not be written back.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // DecimalPoint is settled into a concrete form first. Only 1 gives one decimal; 0 and 2 both
    // fall back to a whole number.
    if (form == Shown::DecimalPoint)
        form = decimalPoint == 1 ? Shown::OneDecimal : Shown::Plain;
    switch (form) {
    case Shown::OneDecimal:
        return locale.toString(v / 10.0, 'f', 1);
    case Shown::TwoDecimals:
        return locale.toString(v / 100.0, 'f', 2);
    default:
        return QString::number(v);
    }
}

// Must mirror the factors the write side uses: two decimals pair with 100 and one decimal with 10.
// A menu row has no single form and gives nullopt, and so would a kind added without a case here.
std::optional<Shown> FixedTargetForm(TargetKind kind) {
    switch (kind) {
    case TargetKind::SetValue:
    case TargetKind::S:
        return Shown::DecimalPoint;
    case TargetKind::T:
        return Shown::TwoDecimals;
    case TargetKind::O:
        return Shown::OneDecimal;
    default:
        return std::nullopt;
    }
}

std::optional<Shown> MenuItemForm(tc::TextForm form) {
    switch (form) {
    case tc::TextForm::Plain:
        return Shown::Plain;
    case tc::TextForm::OneDecimal:
        return Shown::OneDecimal;
    case tc::TextForm::TwoDecimals:
        return Shown::TwoDecimals;
    case tc::TextForm::DecimalPoint:
        return Shown::DecimalPoint;
    default:
        return std::nullopt; // a choice list or nothing shown: no Display text to write back
    }
}

// Presses SET twice without typing and returns what the second press writes.
std::optional<tc::WriteCommandRecord> RoundTrip(const tc::WriteTarget &target,
                                                const QString &menuText, const QString &shown,
                                                uint8_t decimalPoint, const QLocale &locale) {
    tc::SetPressInput in;
    in.caption = QStringLiteral("SET");
    in.displayText = shown;
    // Not the shown text on purpose: if the first press failed to load the Display, the second
    // would write 0 and the comparison would fail for the nonzero values.
    in.editorText = QStringLiteral("0");
    in.menuText = menuText;
    in.decimalPoint = decimalPoint;
    in.communicationTicked = true;
    const tc::SetPressOutcome first = tc::DecideSetPress(target, in, locale);
    // Caption and Editor text are carried over as a window would do it. The first press must have
    // turned the caption to "ENTER", or the second would open the Editor again and write nothing.
    in.caption = first.caption;
    in.editorText = first.editorText;
    const tc::SetPressOutcome second = tc::DecideSetPress(target, in, locale);
    // An unedited text must be accepted. A message here means the encoder cannot read what the
    // panel shows.
    EXPECT_FALSE(second.message) << shown.toStdString();
    return second.write.writeCommand;
}

// Takes each value from register to text and back. For example, 255 with two decimals shows as
// "2.55", and factor 100 with rounding to the nearest integer restores 255 despite the inexact
// fraction.
TEST(WriteTargets, SetAndEnterWithNothingTypedWritesBackTheRegistersOwnValue) {
    // -1999 and 9999 are the clamp bounds; values beyond them would come back changed. -5 covers a
    // negative number whose integer part is zero once it is shown with decimals.
    const int16_t values[] = {0, 7, -5, 255, 1234, -1999, 9999};
    const QLocale locales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)};
    int checked = 0;
    for (const QLocale &locale : locales)
        for (uint8_t dp : {uint8_t(0), uint8_t(1), uint8_t(2)})
            for (int16_t v : values)
                for (const tc::WriteTarget &t : tc::kWriteTargets) {
                    struct Item {
                        QString menuText;
                        Shown form;
                        int reg;
                    };
                    // A fixed row gives one entry, a menu row one for each item that passes the
                    // filter below.
                    std::vector<Item> items;
                    if (t.kind != TargetKind::Menu) {
                        // The dereference relies on FixedTargetForm having a case for each kind
                        // other than Menu.
                        items.push_back({QString(), *FixedTargetForm(t.kind), t.fixedRegister});
                    } else {
                        const tc::MenuTable &m = tc::kMenus[static_cast<int>(t.menu)];
                        for (int i = 0; i < m.count; ++i) {
                            const tc::MenuItem &it = m.items[i];
                            const auto form = MenuItemForm(it.form);
                            // An item needs both a numeric text to read back and a register to
                            // write to. Its name is copied by pointer and length, so no
                            // terminating zero is needed.
                            if (form && it.writeRegister != tc::kNoRegister)
                                items.push_back(
                                    {QString::fromUtf8(it.text.data(), int(it.text.size())), *form,
                                     it.writeRegister});
                        }
                    }
                    for (const Item &item : items) {
                        const QString shown = DisplayText(v, item.form, dp, locale);
                        const auto written = RoundTrip(t, item.menuText, shown, dp, locale);
                        const std::string what = std::to_string(int(t.button)) + " " +
                                                 item.menuText.toStdString() + " shows " +
                                                 shown.toStdString() + " dp " + std::to_string(dp);
                        // Ends the whole test on the first missing write, since the lines below
                        // dereference it.
                        ASSERT_TRUE(written) << what;
                        EXPECT_EQ(written->Register, item.reg) << what;
                        // Both sides are compared as unsigned 16-bit patterns: -5 is sent as 0xFF
                        // and 0xFB, joined to 0xFFFB, which equals uint16_t(-5).
                        EXPECT_EQ(written->ValueHi << 8 | written->ValueLo, uint16_t(v)) << what;
                        ++checked;
                    }
                }
    // 25 fixed rows and 37 numeric menu items with a register, 7 values, 3 points, 2 locales.
    EXPECT_EQ(checked, (25 + 37) * 7 * 3 * 2);
}

} // namespace
