#pragma once
#include "params/parameter_set.h"
#include "params/register_layout.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace tc {

// Items the controller measures or keeps as its state (the process value, the status word,
// the output, the heater current, the running group and segment, auto-tune): they are read and
// shown beside a parameter set, never compared as parameters and never written back.
bool IsMeasurement(const QString &name);

// One write of a restore, in the order the writes go out.
struct PlannedWrite {
    QString name;
    int writeRegister = kNoRegister;
    uint16_t word = 0;     // the word written, at the controller's decimal point
    QString controllerNow; // the controller's value as read, as it shows it
    QString fileText;      // the file's value, shown from its raw word (FileValueText)
    QString written;       // the word as the controller will show it
};

// A parameter that differs but is not written, and why.
struct HeldBack {
    QString name;
    QString controllerNow;
    QString fileText;
    QString reason;
};

// A measurement, as the file and the controller hold it.
struct MeasuredValue {
    QString name;
    QString fileText;
    QString controllerNow;
};

// What a restore of file to the controller read as controller will do, before it writes:
// every write, every difference it cannot write, the measurements read, and every way the
// file and the controller disagree with what the panel does about it.
struct RestorePlan {
    std::vector<PlannedWrite> writes;
    std::vector<HeldBack> held;
    std::vector<MeasuredValue> measured;
    QStringList mismatches; // "文件的站号为 5，控制器为 1：写入站 1"
    int same = 0;           // parameters equal on both sides

    const PlannedWrite *findWrite(const QString &name) const;
};

// The file's value as the panel shows its raw word at the file's decimal point: what a restore
// writes. A file whose own text says another value (edited by hand, or damaged) has that named
// in disagreement ("SV：文件中的文字“100.0”与原始值 1010 不一致，按原始值显示并写入 101.0"),
// else disagreement is left empty. Texts that read as the same number ("100" and "100.0") agree,
// and a file without a text has nothing to disagree with.
QString FileValueText(const LayoutItem &l, const ParameterEntry &f, int fileDp,
                      QString *disagreement = nullptr);

// The file's word as the controller will read it. A word scaled by the decimal point means
// another value at another decimal point (a set value of 100 saved at 0 is "100"; written as
// 100 at 1 it would be 10.0): it is converted to the controller's decimal point when that is
// exact (100 at 0 is 1000 at 1, 250 at 1 is 25 at 0), else there is none (255 at 1, 25.5, has
// no whole value at 0; 4000 at 0 is out of range at 1).
std::optional<uint16_t> WordForController(const LayoutItem &item, uint16_t raw, int fileDp,
                                          int controllerDp);

// Writes go configuration first (the decimal point, input, range limits), then set values,
// alarms and control parameters, then the program; each group in the layout's order. An item
// is written only when it differs after conversion and the layout can verify it (a write
// register and a read position a read checks). panelVersion is this panel's.
RestorePlan PlanRestore(const ParameterSet &file, const ParameterSet &controller,
                        const RegisterLayout &layout, const QString &panelVersion);

} // namespace tc
