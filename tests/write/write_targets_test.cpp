#include "panel/key_filter.h"
#include "write/set_press.h"
#include "write/write_targets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using tc::Menu;
using tc::TargetKind;

std::u16string U16(const char *ascii) { return std::u16string(ascii, ascii + strlen(ascii)); }

TEST(WriteTargets, FixedRowsWriteTheirRegisters) {
    struct Row {
        const char *button, *display, *editor;
        int reg;
    } rows[] = {
        {"BitBtn5",  "Memo7",  "Memo1",  1 },
        {"BitBtn6",  "Memo14", "Memo15", 14},
        {"BitBtn8",  "Memo16", "Memo17", 15},
        {"BitBtn9",  "Memo19", "Memo18", 16},
        {"BitBtn17", "Memo34", "Memo36", 24},
        {"BitBtn18", "Memo35", "Memo37", 25},
        {"BitBtn28", "Memo56", "Memo57", 35},
        {"BitBtn29", "Memo58", "Memo60", 36},
        {"BitBtn30", "Memo59", "Memo61", 37},
    };
    for (const Row &r : rows) {
        const tc::WriteTarget *t = tc::FindWriteTarget(r.button);
        ASSERT_NE(t, nullptr) << r.button;
        EXPECT_EQ(t->display, r.display) << r.button;
        EXPECT_EQ(t->editor, r.editor) << r.button;
        const auto resolved = tc::ResolveWrite(*t, u"", 1);
        ASSERT_TRUE(resolved) << r.button;
        EXPECT_EQ(resolved->reg, r.reg) << r.button;
    }
    EXPECT_EQ(tc::FindWriteTarget("BitBtn7"), nullptr); // the port button
}

TEST(WriteTargets, EveryButtonAndEditorAppearsOnceAndEveryEditorIsKeyFiltered) {
    EXPECT_EQ(tc::kWriteTargetCount, 29);
    std::set<std::string_view> buttons, editors;
    std::set<int> fixedRegisters;
    for (const tc::WriteTarget &t : tc::kWriteTargets) {
        EXPECT_TRUE(buttons.insert(t.button).second) << t.button;
        EXPECT_TRUE(editors.insert(t.editor).second) << t.editor;
        if (t.kind != TargetKind::Menu) {
            EXPECT_TRUE(fixedRegisters.insert(t.fixedRegister).second) << t.button;
        }
        EXPECT_NE(tc::FindKeyFilteredField(t.editor), nullptr) << t.editor;
    }
    EXPECT_EQ(fixedRegisters.size(), 25u);
}

TEST(WriteTargets, MenuTargetsTakeTheRegisterOfTheItemSelectedAtThePress) {
    struct Case {
        const char *button;
        const char *menuText;
        int reg; // tc::kNoRegister: nothing to write
    } cases[] = {
        {"BitBtn1", "AL1",   4              },
        {"BitBtn1", "AL3",   7              },
        {"BitBtn2", "P1",    8              },
        {"BitBtn2", "I1",    9              },
        {"BitBtn2", "HYS2",  18             },
        {"BitBtn2", "PID",   24             },
        {"BitBtn3", "DP",    26             },
        {"BitBtn3", "L.LIN", 30             },
        {"BitBtn3", "FILT",  33             },
        {"BitBtn4", "SOFT",  34             },
        {"BitBtn4", "H.PVR", 46             },
        {"BitBtn1", "OUTL",  tc::kNoRegister},
        {"BitBtn2", "LOCK",  tc::kNoRegister},
        {"BitBtn2", "",      tc::kNoRegister},
        {"BitBtn3", "OUT.A", tc::kNoRegister},
        {"BitBtn3", "",      tc::kNoRegister},
        {"BitBtn2", "p1",    tc::kNoRegister},
        {"BitBtn2", "P1 ",   tc::kNoRegister},
        {"BitBtn4", "SOFT1", tc::kNoRegister},
        {"BitBtn1", "P1",    tc::kNoRegister}, // an item of another menu
    };
    for (const Case &c : cases) {
        const tc::WriteTarget *t = tc::FindWriteTarget(c.button);
        ASSERT_NE(t, nullptr) << c.button;
        const auto resolved = tc::ResolveWrite(*t, U16(c.menuText), 1);
        if (c.reg == tc::kNoRegister)
            EXPECT_FALSE(resolved) << c.button << " " << c.menuText;
        else
            EXPECT_EQ(resolved ? resolved->reg : -2, c.reg) << c.button << " " << c.menuText;
    }
}

TEST(WriteTargets, FactorIsTheDivisorOfTheTargetsDisplay) {
    struct Case {
        const char *button;
        const char *menuText;
        uint8_t decimalPoint;
        int factor;
    } cases[] = {
        {"BitBtn5",  "",      0, 1  },
        {"BitBtn5",  "",      1, 10 },
        {"BitBtn5",  "",      2, 1  },
        {"BitBtn6",  "",      1, 10 },
        {"BitBtn28", "",      0, 1  },
        {"BitBtn8",  "",      0, 100},
        {"BitBtn29", "",      1, 100},
        {"BitBtn9",  "",      0, 10 },
        {"BitBtn30", "",      2, 10 },
        {"BitBtn2",  "HYS2",  1, 10 },
        {"BitBtn2",  "HYS2",  0, 1  },
        {"BitBtn2",  "P1",    1, 1  },
        {"BitBtn1",  "CURR",  0, 10 },
        {"BitBtn4",  "ALT1",  0, 100},
        {"BitBtn4",  "SOFT",  0, 10 },
        {"BitBtn3",  "DP",    1, 1  },
 // No Display value to follow: the menu's own factor.
        {"BitBtn3",  "L.LIN", 0, 1  },
        {"BitBtn3",  "H.LIN", 2, 10 },
    };
    for (const Case &c : cases) {
        const auto resolved =
            tc::ResolveWrite(*tc::FindWriteTarget(c.button), U16(c.menuText), c.decimalPoint);
        ASSERT_TRUE(resolved) << c.button << " " << c.menuText;
        EXPECT_EQ(resolved->factor, c.factor)
            << c.button << " " << c.menuText << " dp " << int(c.decimalPoint);
    }
}

TEST(WriteTargets, ProgramCommandsSetOneBitOfRegister48) {
    EXPECT_EQ(tc::kProgramRegister, 0x30);
    const struct {
        const char *button, *caption;
        uint16_t value;
    } rows[] = {
        {"Button1", "RUN",  0x0001},
        {"Button2", "UP",   0x0002},
        {"Button3", "DOWN", 0x0004},
        {"Button4", "STOP", 0x0008},
        {"Button5", "TURN", 0x0010}
    };
    for (const auto &r : rows) {
        const tc::ProgramCommand *c = tc::FindProgramCommand(r.button);
        ASSERT_NE(c, nullptr) << r.button;
        EXPECT_EQ(c->caption, r.caption);
        EXPECT_EQ(c->value, r.value);
    }
    EXPECT_EQ(tc::FindProgramCommand("BitBtn5"), nullptr);
}

// --- What you see is what you write -------------------------------------------------------

// The Display texts the panel shows for a register value v, built here from the display
// rules themselves: whole numbers plain, "0.0" and "0.00" with the locale's separator and no
// group separator.
enum class Shown { Plain, OneDecimal, TwoDecimals, DecimalPoint };

QString DisplayText(int16_t v, Shown form, uint8_t decimalPoint, QLocale locale) {
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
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
    in.editorText = QStringLiteral("0");
    in.menuText = menuText;
    in.decimalPoint = decimalPoint;
    in.communicationTicked = true;
    const tc::SetPressOutcome first = tc::DecideSetPress(target, in, locale);
    in.caption = first.caption;
    in.editorText = first.editorText;
    const tc::SetPressOutcome second = tc::DecideSetPress(target, in, locale);
    EXPECT_FALSE(second.message) << shown.toStdString();
    return second.write.writeCommand;
}

TEST(WriteTargets, SetAndEnterWithNothingTypedWritesBackTheRegistersOwnValue) {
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
                    std::vector<Item> items;
                    if (t.kind != TargetKind::Menu) {
                        items.push_back({QString(), *FixedTargetForm(t.kind), t.fixedRegister});
                    } else {
                        const tc::MenuTable &m = tc::kMenus[static_cast<int>(t.menu)];
                        for (int i = 0; i < m.count; ++i) {
                            const tc::MenuItem &it = m.items[i];
                            const auto form = MenuItemForm(it.form);
                            if (form && it.writeRegister != tc::kNoRegister)
                                items.push_back(
                                    {QString::fromUtf8(it.text.data(), int(it.text.size())), *form,
                                     it.writeRegister});
                        }
                    }
                    for (const Item &item : items) {
                        const QString shown = DisplayText(v, item.form, dp, locale);
                        const auto written = RoundTrip(t, item.menuText, shown, dp, locale);
                        const std::string what = std::string(t.button) + " " +
                                                 item.menuText.toStdString() + " shows " +
                                                 shown.toStdString() + " dp " + std::to_string(dp);
                        ASSERT_TRUE(written) << what;
                        EXPECT_EQ(written->Register, item.reg) << what;
                        EXPECT_EQ(written->ValueHi << 8 | written->ValueLo, uint16_t(v)) << what;
                        ++checked;
                    }
                }
    // 25 fixed rows and 37 numeric menu items with a register, 7 values, 3 points, 2 locales.
    EXPECT_EQ(checked, (25 + 37) * 7 * 3 * 2);
}

} // namespace
