/*
 * Compares a saved parameter set with the one read from the controller and sorts the differences
 * into a plan, without writing anything itself. Each file word is first converted to the
 * controller's decimal point, and the converted word decides whether the item is unchanged,
 * written or held back with a reason. The raw word is the authority throughout; text stored in the
 * file only serves to report a disagreement. Station, profile, decimal point and version
 * differences become messages and do not stop the plan.
 */
#include "params/restore_plan.h"

#include <QLocale>
#include <algorithm>

namespace tc {

namespace {

constexpr const char *kMeasurements[] = {"PV",       "StatusWord", "OUTL", "CURR",
                                         "RunGroup", "RunSegment", "AT"};

// Only builds messages. An empty result means these four properties agree.
QStringList Mismatches(const ParameterSet &file, const ParameterSet &controller,
                       const QString &panelVersion) {
    QStringList out;
    if (file.decimalPoint != controller.decimalPoint)
        out << QStringLiteral("文件的小数点为 %1，控制器的为 %2：按小数点显示的项换算为控制器的"
                              "小数点后写入，不能准确换算的不写入")
                   .arg(file.decimalPoint)
                   .arg(controller.decimalPoint);
    if (file.profile != controller.profile)
        out << QStringLiteral("文件的寄存器配置为“%1”，当前为“%2”：按项目名写入当前配置的"
                              "寄存器，请确认当前配置适用于此控制器")
                   .arg(file.profile, controller.profile);
    if (file.station != controller.station)
        out << QStringLiteral("文件来自站 %1，当前控制器为站 %2：写入站 %2")
                   .arg(file.station)
                   .arg(controller.station);
    if (file.panelVersion.isEmpty())
        out << QStringLiteral("文件未记录面板版本：按本面板的格式读取");
    else if (file.panelVersion != panelVersion)
        out << QStringLiteral("文件由面板 %1 保存，本面板为 %2：按本面板的格式读取")
                   .arg(file.panelVersion, panelVersion);
    return out;
}

} // namespace

QString FileValueText(const LayoutItem &l, const ParameterEntry &f, int fileDp,
                      QString *disagreement) {
    // Computed from the raw word alone, so the file's text cannot alter what is shown or written.
    const QString shown = ValueText(l, f.raw, fileDp);
    // A file without the text (only raw words) has nothing to disagree with.
    bool same = f.text.isEmpty() || f.text == shown;
    // Items with named choices must match as text. Others may also match as numbers, so "100"
    // agrees with "100.0". The C locale keeps the dot as decimal separator whatever the system
    // setting.
    if (!same && l.item->choice == Choice::None) {
        bool a = false, b = false;
        const double fileNumber = QLocale::c().toDouble(f.text, &a);
        const double shownNumber = QLocale::c().toDouble(shown, &b);
        same = a && b && fileNumber == shownNumber;
    }
    if (disagreement) {
        // Cleared first so that a string reused by the caller does not keep an earlier message.
        disagreement->clear();
        if (!same) {
            // The text comes from the file: quoted no longer than a line needs.
            const QString quoted =
                f.text.size() > 64 ? f.text.left(64) + QStringLiteral("…") : f.text;
            *disagreement =
                QStringLiteral("%1：文件中的文字“%2”与原始值 %3 不一致，按原始值显示并写入 %4")
                    .arg(f.name, quoted,
                         QString::number(l.item->isSigned && !l.lowByte ? int(int16_t(f.raw))
                                                                        : int(f.raw)),
                         shown);
        }
    }
    return shown;
}

bool IsMeasurement(const QString &name) {
    return std::any_of(std::begin(kMeasurements), std::end(kMeasurements),
                       [&](const char *m) { return name == QLatin1String(m); });
}

const PlannedWrite *RestorePlan::findWrite(const QString &name) const {
    for (const PlannedWrite &w : writes)
        if (w.name == name)
            return &w;
    return nullptr;
}

std::optional<uint16_t> WordForController(const LayoutItem &l, uint16_t raw, int fileDp,
                                          int controllerDp) {
    // Only decimal-point items depend on the setting; other words pass through unchanged.
    if (l.scale != Scale::DecimalPoint || fileDp == controllerDp)
        return raw;
    const int from = ScaleDivisor(l.scale, static_cast<uint8_t>(fileDp));
    const int to = ScaleDivisor(l.scale, static_cast<uint8_t>(controllerDp));
    // Signed items are sign-extended first: 0xFFF6 must count as -10, not 65526, before it is
    // multiplied.
    const long value = l.item->isSigned && !l.lowByte ? static_cast<int16_t>(raw) : raw;
    // Tested before dividing, since integer division would drop the rest. 255 at 1 to 0 gives 255
    // * 1 % 10 = 5, so there is no exact word.
    if ((value * to) % from != 0)
        return std::nullopt;
    const long word = value * to / from;
    // Signed and unsigned items have different limits: 4000 at 0 becomes 40000 at 1, too large for
    // a signed word but within an unsigned one.
    const bool fits = l.item->isSigned && !l.lowByte ? word >= -32768 && word <= 32767
                                                     : word >= 0 && word <= 65535;
    if (!fits)
        return std::nullopt;
    // A negative value becomes its two's complement word, so -100 is stored as 0xFF9C.
    return static_cast<uint16_t>(word);
}

RestorePlan PlanRestore(const ParameterSet &file, const ParameterSet &controller,
                        const RegisterLayout &layout, const QString &panelVersion) {
    RestorePlan plan;
    plan.mismatches = Mismatches(file, controller, panelVersion);
    // Sorts pointers so that the layout itself keeps its order; they point into layout.items().
    std::vector<const LayoutItem *> items;
    for (const LayoutItem &l : layout.items())
        items.push_back(&l);
    // Group order follows the numeric values of RestoreGroup, so renumbering that enum reorders
    // the writes. The stable sort keeps the layout's order inside a group.
    std::stable_sort(items.begin(), items.end(), [](const LayoutItem *a, const LayoutItem *b) {
        return static_cast<int>(a->item->group) < static_cast<int>(b->item->group);
    });
    for (const LayoutItem *l : items) {
        const ParameterEntry *f = file.find(l->name());
        const ParameterEntry *c = controller.find(l->name());
        // An item missing or unreadable on either side cannot be compared. It is left out of the
        // plan and not counted as same.
        if (!f || !c || !f->readable || !c->readable)
            continue;
        // Must come before the comparison, or a changed measurement would be listed as a
        // difference held back.
        if (IsMeasurement(l->name())) {
            plan.measured.push_back({l->name(), f->text, c->text});
            continue;
        }
        // What the preview shows is what is written: the raw word, whatever the text says.
        QString disagreement;
        const QString fileText = FileValueText(*l, *f, file.decimalPoint, &disagreement);
        const std::optional<uint16_t> word =
            WordForController(*l, f->raw, file.decimalPoint, controller.decimalPoint);
        // Compares converted words: 100 at 0 equals 1000 at 1. Without an exact word the item goes
        // on and is held back below.
        if (word && *word == c->raw) {
            ++plan.same; // unchanged items are never written
            continue;
        }
        // Placed after the unchanged check, so a text disagreement is reported only for items that
        // really differ.
        if (!disagreement.isEmpty())
            plan.mismatches << disagreement;
        QString refusal = layout.restoreRefusal(*l);
        // The layout's refusal takes precedence; the conversion reason is used only where the
        // layout would allow the write.
        if (refusal.isEmpty() && !word)
            refusal = QStringLiteral("文件的小数点为 %1，控制器的为 %2，%3 换算后没有准确的值")
                          .arg(file.decimalPoint)
                          .arg(controller.decimalPoint)
                          .arg(fileText);
        if (!refusal.isEmpty()) {
            plan.held.push_back({l->name(), c->text, fileText, refusal});
            continue;
        }
        // word has a value here, because a missing one has set refusal above. Its text uses the
        // controller's decimal point, while fileText uses the file's, so the two can look
        // different for one value.
        plan.writes.push_back({l->name(), l->writeRegister, *word, c->text, fileText,
                               ValueText(*l, *word, controller.decimalPoint)});
    }
    return plan;
}

} // namespace tc
