/*
 * Gives each named item of the register table a unit and a Chinese description, and checks at
 * compile time that the two tables agree. Notes are found by a linear search for the exact name,
 * so the order of the rows does not matter to a lookup. The check walks the register table, asks
 * for a note for each name that is not empty, and then compares the sizes of the tables. An item
 * added, removed or renamed on one side alone therefore stops the build.
 */
#pragma once
#include "controller/register_table.h"

#include <iterator>
#include <string_view>

namespace tc {

// What a backup file says of each item for a reader of the file: its unit and a short
// description. "温度" is the unit the controller's UNIT setting chooses (C, F or none); the
// number shown carries one decimal while the decimal point is 1.
struct ItemNote {
    // The key of the search. It must equal RegisterItem::name exactly, with case and dots, as in
    // "CT.TY" or "OUT.A". The view refers to a string literal, so nobody owns or frees it.
    std::string_view name;
    std::string_view unit; // "" for a count, a code or a choice
    // The view's length counts bytes, not characters, and a Chinese character takes more than one.
    // Cutting or padding the text by that length would split characters or misalign columns.
    std::string_view description;
};

// A new named item in the register table needs its row here in the same change, or the assertion
// below fails. If a name stood here twice, ItemNoteOf would return the first row, and the extra
// row would upset the count. Being inline, the array is one object for the whole program, so a
// pointer to a row stays valid and is the same in every source file.
inline constexpr ItemNote kItemNotes[] = {
    {"PV",         "温度", "测量值（过程值）"                                          },
    {"SV",         "温度", "设定值"                                                         },
    {"StatusWord", "",       "状态字：报警、自整定、手动、程序运行与错误位"},
    {"RunGroup",   "",       "程序运行的组号"                                             },
    {"RunSegment", "",       "程序运行的段号"                                             },
    {"PROGRAM",    "",       "程序命令（RUN、UP、DOWN、STOP、TURN）"                   },
    {"OUTL",       "%",      "输出量"                                                         },
    {"AT",         "",       "自整定状态"                                                   },
    {"AL1",        "温度", "第一报警设定值"                                             },
    {"CURR",       "A",      "加热电流"                                                      },
    {"AL2",        "温度", "第二报警设定值"                                             },
    {"AL3",        "温度", "第三报警设定值"                                             },
    {"P1",         "",       "第一组比例带"                                                },
    {"I1",         "s",      "第一组积分时间"                                             },
    {"D1",         "s",      "第一组微分时间"                                             },
    {"ATVL",       "温度", "自整定偏移量"                                                },
    {"CYT1",       "s",      "第一组控制周期"                                             },
    {"HYS1",       "温度", "第一组回差"                                                   },
    {"P2",         "",       "第二组比例带"                                                },
    {"I2",         "s",      "第二组积分时间"                                             },
    {"D2",         "s",      "第二组微分时间"                                             },
    {"CYT2",       "s",      "第二组控制周期"                                             },
    {"HYS2",       "温度", "第二组回差"                                                   },
    {"P3",         "",       "第三组比例带"                                                },
    {"I3",         "s",      "第三组积分时间"                                             },
    {"D3",         "s",      "第三组微分时间"                                             },
    {"CYT3",       "s",      "第三组控制周期"                                             },
    {"HYS3",       "温度", "第三组回差"                                                   },
    {"PID",        "",       "使用的 PID 组"                                                 },
    {"LOCK",       "",       "参数锁"                                                         },
    {"INP1",       "",       "输入类型"                                                      },
    {"DP",         "",       "小数点位置（1：一位小数）"                             },
    {"CT",         "",       "电流互感器设置"                                             },
    {"CT.TY",      "",       "电流互感器规格"                                             },
    {"UNIT",       "",       "温度单位（C、F、N）"                                       },
    {"L.LIN",      "",       "线性输入下限"                                                },
    {"H.LIN",      "",       "线性输入上限"                                                },
    {"OUT",        "",       "输出类型"                                                      },
    {"FILT",       "",       "输入滤波"                                                      },
    {"OUT.A",      "",       "输出动作方式"                                                },
    {"SOFT",       "%",      "软启动"                                                         },
    {"L.OUT",      "%",      "输出下限"                                                      },
    {"H.OUT",      "%",      "输出上限"                                                      },
    {"ALD1",       "",       "第一报警方式"                                                },
    {"ALT1",       "",       "第一报警时间参数（两位小数）"                        },
    {"ALD2",       "",       "第二报警方式"                                                },
    {"ALT2",       "",       "第二报警时间参数（两位小数）"                        },
    {"ALD3",       "",       "第三报警方式"                                                },
    {"ALT3",       "",       "第三报警时间参数（两位小数）"                        },
    {"RU.CY",      "",       "程序运行周期"                                                },
    {"PVOF",       "温度", "测量值修正（偏移）"                                       },
    {"L.PVR",      "",       "测量范围下限（一位小数）"                              },
    {"H.PVR",      "",       "测量范围上限（一位小数）"                              },
    {"S1",         "温度", "第 1 段目标设定值"                                          },
    {"T1",         "min",    "第 1 段时间"                                                   },
    {"O1",         "%",      "第 1 段输出上限"                                             },
    {"S2",         "温度", "第 2 段目标设定值"                                          },
    {"T2",         "min",    "第 2 段时间"                                                   },
    {"O2",         "%",      "第 2 段输出上限"                                             },
    {"S3",         "温度", "第 3 段目标设定值"                                          },
    {"T3",         "min",    "第 3 段时间"                                                   },
    {"O3",         "%",      "第 3 段输出上限"                                             },
    {"S4",         "温度", "第 4 段目标设定值"                                          },
    {"T4",         "min",    "第 4 段时间"                                                   },
    {"O4",         "%",      "第 4 段输出上限"                                             },
    {"S5",         "温度", "第 5 段目标设定值"                                          },
    {"T5",         "min",    "第 5 段时间"                                                   },
    {"O5",         "%",      "第 5 段输出上限"                                             },
    {"S6",         "温度", "第 6 段目标设定值"                                          },
    {"T6",         "min",    "第 6 段时间"                                                   },
    {"O6",         "%",      "第 6 段输出上限"                                             },
    {"S7",         "温度", "第 7 段目标设定值"                                          },
    {"T7",         "min",    "第 7 段时间"                                                   },
    {"O7",         "%",      "第 7 段输出上限"                                             },
    {"S8",         "温度", "第 8 段目标设定值"                                          },
    {"T8",         "min",    "第 8 段时间"                                                   },
    {"O8",         "%",      "第 8 段输出上限"                                             },
};

// The note of the named item; nullptr for a name the register table does not have.
constexpr const ItemNote *ItemNoteOf(std::string_view name) {
    // The loop variable has to be a reference: the address returned is that of the table's row,
    // while a copy would be gone when the function returns.
    for (const ItemNote &n : kItemNotes)
        if (n.name == name)
            return &n;
    // An empty name ends here too, since no row has one. The register table does hold empty
    // selector lines, so a caller that walks that table must test the result before using it.
    return nullptr;
}

// Whether the named item has a note. A bool of its own: GCC with the undefined-behaviour
// sanitizer does not take a pointer's comparison with nullptr as a constant expression.
constexpr bool HasItemNote(std::string_view name) {
    // The comparison must stay the same as in ItemNoteOf. The compile-time check relies on this
    // function alone, so if the two differed, the check could pass for a name that ItemNoteOf does
    // not find.
    for (const ItemNote &n : kItemNotes)
        if (n.name == name)
            return true;
    return false;
}

// Two tests are needed because each sees one direction. The loop finds a register item without a
// note; the count finds a note whose item is no longer in the register table.
constexpr bool EveryItemHasANote() {
    for (const RegisterItem &r : kRegisterTable)
        if (!r.name.empty() && !HasItemNote(r.name))
            return false;
    // The 77 rows above plus 2 make 79, the size the register table must have. If an item is taken
    // out there and its note stays, the loop still succeeds but 79 meets 78 and the result is
    // false. The 2 has to change along with the number of empty selector lines.
    return std::size(kItemNotes) + 2 == std::size(kRegisterTable); // two empty selector lines
}
// Evaluated in each source file that includes this header, at no cost at run time. The message
// does not name the item at fault, so after a failure compare the names and the number of rows in
// both tables.
static_assert(EveryItemHasANote(), "every item of the register table has a unit and a note");

} // namespace tc
