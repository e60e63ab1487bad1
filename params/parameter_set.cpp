/*
 * Converts a parameter set to JSON and back, and turns raw register words into display text.
 * Loading is strict: ParseParameterSet checks the root and ParseEntry each item, and the first
 * problem ends the load with a message, so the caller gets a whole set or keeps the old one. The
 * register table decides whether an item is known, signed or a low byte. In memory a word is an
 * unsigned 16-bit value; its sign is applied when it is written to the file or shown by ValueText.
 */
#include "params/parameter_set.h"

#include "panel/menu_items.h"
#include "params/item_notes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace tc {

namespace {

// There is no default case, so a compiler that warns about unhandled enumerators points out a
// newly added Choice.
TextForm ChoiceForm(Choice c) {
    switch (c) {
    case Choice::YesNo:
        return TextForm::YesNo;
    case Choice::InputType:
        return TextForm::InputType;
    case Choice::CtType:
        return TextForm::CtType;
    case Choice::Unit:
        return TextForm::Unit;
    case Choice::OutKind:
        return TextForm::OutKind;
    case Choice::None:
        break;
    }
    return TextForm::None;
}

// An absent register is stored as null, which RegisterOf turns back into kNoRegister.
QJsonValue RegisterValue(int reg) { return reg == kNoRegister ? QJsonValue() : QJsonValue(reg); }
constexpr int kFileMaxStation = 247;
constexpr int kFileMaxRegister = 65535;

// A string_view need not end in a null character, so the length is passed along.
QString NoteText(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

// A whole JSON number within lo..hi.
bool FileNumber(const QJsonValue &v, int lo, int hi, int &out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. The negated form also refuses NaN. 12.0 passes, while 12.5 differs from its floor
    // of 12 and fails.
    if (!(d >= lo && d <= hi) || d != std::floor(d))
        return false;
    out = static_cast<int>(d);
    return true;
}

// null (none) or a register 0..65535.
bool RegisterOf(const QJsonValue &v, int &reg) {
    // A missing key counts as no register, the same as null.
    if (v.isNull() || v.isUndefined()) {
        reg = kNoRegister;
        return true;
    }
    return FileNumber(v, 0, kFileMaxRegister, reg);
}

const RegisterItem *TableItem(const QString &name) {
    const int i = RegisterItemIndex(name.toStdString());
    return i < 0 ? nullptr : &kRegisterTable[i];
}

// A signed 16-bit word of the table (not the status word nor a low byte).
bool IsSignedWord(const QString &name) {
    const RegisterItem *r = TableItem(name);
    return r != nullptr && r->isSigned && r->kind == FieldKind::Raw;
}

// The complete list of keys an item may have. A key added to ParameterSetJson must be added here
// too, or the panel would refuse the files it saves; the same holds for kRootKeys.
const QStringList kItemKeys = {"menu",          "name", "unit", "description",   "readable",
                               "read_register", "raw",  "text", "write_register"};
const QStringList kRootKeys = {"format",  "panel_version", "time",    "port", "line_settings",
                               "station", "decimal_point", "profile", "items"};

bool ParseEntry(const QJsonValue &v, ParameterEntry &e, QString &why) {
    const QJsonObject o = v.toObject();
    if (!v.isObject())
        return (why = QStringLiteral("不是对象")), false;
    // The name is taken first, so that the messages for later checks can name the item.
    if (!o.value(QStringLiteral("name")).isString())
        return (why = QStringLiteral("缺少名称（name）")), false;
    e.name = o.value(QStringLiteral("name")).toString();
    for (const QString &key : o.keys())
        if (!kItemKeys.contains(key))
            return (why = QStringLiteral("未知字段 %1").arg(key)), false;
    const RegisterItem *item = TableItem(e.name);
    if (item == nullptr)
        return (why = QStringLiteral("未知项目")), false;
    // The unit and description must be text if present, but they are not kept: ParameterSetJson
    // takes them from the item notes when it saves.
    for (const char *key : {"menu", "text", "unit", "description"}) {
        const QJsonValue t = o.value(QLatin1String(key));
        if (!t.isUndefined() && !t.isString())
            return (why = QStringLiteral("%1 不是文字").arg(QLatin1String(key))), false;
    }
    e.menu = o.value(QStringLiteral("menu")).toString();
    if (!o.value(QStringLiteral("readable")).isBool())
        return (why = QStringLiteral("缺少 readable（true 或 false）")), false;
    e.readable = o.value(QStringLiteral("readable")).toBool();
    if (!RegisterOf(o.value(QStringLiteral("read_register")), e.readRegister))
        return (why = QStringLiteral("读寄存器超出 0..65535 或不是整数")), false;
    if (!RegisterOf(o.value(QStringLiteral("write_register")), e.writeRegister))
        return (why = QStringLiteral("写寄存器超出 0..65535 或不是整数")), false;
    // An item that cannot be read has no value, so raw is neither required nor checked.
    if (!e.readable)
        return true;
    // A signed word may stand as itself (-5) or as its unsigned form (65531, format 1).
    const bool isSigned = IsSignedWord(e.name);
    const int lo = isSigned ? -32768 : 0;
    const int hi = item->kind == FieldKind::LowByte ? 255 : 65535;
    int raw = 0;
    if (!FileNumber(o.value(QStringLiteral("raw")), lo, hi, raw))
        return (why = QStringLiteral("值（raw）缺少或超出 %1..%2").arg(lo).arg(hi)), false;
    // Both forms end as the same word: -5 wraps to 65531, and 65531 stays as it is.
    e.raw = static_cast<uint16_t>(raw);
    e.text = o.value(QStringLiteral("text")).toString();
    return true;
}

} // namespace

// Returns the first match, or null when there is none. The pointer goes into entries and holds
// only until that vector is changed.
const ParameterEntry *ParameterSet::find(const QString &name) const {
    for (const ParameterEntry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

QString ValueText(const LayoutItem &item, uint16_t raw, int decimalPoint) {
    // A signed word gets its sign back here, so 65531 becomes -5; a low byte is always taken as
    // unsigned.
    const int value = item.item->isSigned && !item.lowByte ? static_cast<int16_t>(raw) : raw;
    if (item.item->choice != Choice::None) {
        if (const auto text = ChoiceText(ChoiceForm(item.item->choice), value))
            return QString::fromLatin1(text->data(), int(text->size()));
        // A choice value without a text is shown as its plain number, so it is not hidden from the
        // operator.
        return QString::number(value);
    }
    const int divisor = ScaleDivisor(item.scale, static_cast<uint8_t>(decimalPoint));
    // The decimals follow the divisor: 250 with divisor 10 gives 25.0, with divisor 100 it gives
    // 2.50, and with divisor 1 it gives 250.
    const int decimals = divisor == 100 ? 2 : (divisor == 10 ? 1 : 0);
    return QString::number(static_cast<double>(value) / divisor, 'f', decimals);
}

QString PanelVersion() { return QStringLiteral(TC_PANEL_VERSION); }

QByteArray ParameterSetJson(const ParameterSet &set) {
    QJsonObject root;
    // Writes the current format and not set.format, so a set loaded from an older file is saved in
    // the new form.
    root.insert(QStringLiteral("format"), ParameterSet::kFormat);
    root.insert(QStringLiteral("panel_version"), set.panelVersion);
    root.insert(QStringLiteral("time"), set.time);
    root.insert(QStringLiteral("port"), set.port);
    root.insert(QStringLiteral("line_settings"), set.lineSettings);
    root.insert(QStringLiteral("station"), set.station);
    root.insert(QStringLiteral("decimal_point"), set.decimalPoint);
    root.insert(QStringLiteral("profile"), set.profile);
    QJsonArray items;
    for (const ParameterEntry &e : set.entries) {
        QJsonObject o;
        o.insert(QStringLiteral("menu"), e.menu);
        o.insert(QStringLiteral("name"), e.name);
        if (const ItemNote *note = ItemNoteOf(e.name.toStdString())) {
            o.insert(QStringLiteral("unit"), NoteText(note->unit));
            o.insert(QStringLiteral("description"), NoteText(note->description));
        }
        o.insert(QStringLiteral("readable"), e.readable);
        o.insert(QStringLiteral("read_register"), RegisterValue(e.readRegister));
        o.insert(QStringLiteral("write_register"), RegisterValue(e.writeRegister));
        // Leaves out raw and text for an item that cannot be read, which ParseEntry accepts.
        if (e.readable) {
            o.insert(QStringLiteral("raw"), IsSignedWord(e.name) ? int(int16_t(e.raw)) : e.raw);
            o.insert(QStringLiteral("text"), e.text);
        }
        items.append(o);
    }
    root.insert(QStringLiteral("items"), items);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ParseParameterSet(const QByteArray &json, ParameterSet &set, QString *error) {
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("不是参数文件（JSON 对象）：%1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    for (const QString &key : root.keys())
        if (!kRootKeys.contains(key))
            return fail(QStringLiteral("参数文件的未知字段：%1").arg(key));
    // Everything is parsed into a local set and moved out at the end, so a failure leaves the
    // caller's set untouched.
    ParameterSet s;
    if (!FileNumber(root.value(QStringLiteral("format")), ParameterSet::kOldestFormat,
                    ParameterSet::kFormat, s.format))
        return fail(QStringLiteral("参数文件的格式版本未知（应为 %1 到 %2）")
                        .arg(ParameterSet::kOldestFormat)
                        .arg(ParameterSet::kFormat));
    const std::pair<const char *, QString *> texts[] = {
        {"panel_version", &s.panelVersion},
        {"time",          &s.time        },
        {"port",          &s.port        },
        {"line_settings", &s.lineSettings},
        {"profile",       &s.profile     },
    };
    // These texts may be missing and are then empty; a value of another type is refused.
    for (const auto &[key, field] : texts) {
        const QJsonValue v = root.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isString())
            return fail(QStringLiteral("参数文件的 %1 不是文字").arg(QLatin1String(key)));
        *field = v.toString();
    }
    // Unlike the texts, the station is required: a missing key gives an undefined value, which
    // FileNumber refuses.
    if (!FileNumber(root.value(QStringLiteral("station")), 0, kFileMaxStation, s.station))
        return fail(
            QStringLiteral("参数文件的站号（station）缺少或超出 0..%1").arg(kFileMaxStation));
    if (!FileNumber(root.value(QStringLiteral("decimal_point")), 0, 255, s.decimalPoint))
        return fail(QStringLiteral("参数文件的小数点（decimal_point）缺少或超出 0..255"));
    // toArray gives an empty array for a missing key or a wrong type, so one test covers these and
    // a truly empty list.
    const QJsonArray items = root.value(QStringLiteral("items")).toArray();
    if (items.isEmpty())
        return fail(QStringLiteral("参数文件没有项目（items）"));
    for (const QJsonValue &v : items) {
        QString why;
        ParameterEntry e;
        // An item without a usable name is reported by its position: after two accepted items, the
        // next is number 3.
        if (!ParseEntry(v, e, why))
            return fail(
                QStringLiteral("参数文件的项目 %1 无效：%2")
                    .arg(e.name.isEmpty() ? QString::number(s.entries.size() + 1) : e.name, why));
        // Names are kept unique because find would otherwise hide the second entry.
        if (s.find(e.name) != nullptr)
            return fail(QStringLiteral("参数文件的项目 %1 出现两次").arg(e.name));
        s.entries.push_back(e);
    }
    set = std::move(s);
    return true;
}

// Collects the differences as lines of text and does not judge them. An empty list means the
// profile name matches and the items found in both use the same registers.
QStringList ProfileMismatches(const ParameterSet &file, const RegisterLayout &layout) {
    QStringList out;
    if (file.profile != layout.profileName())
        out << QStringLiteral("文件取自寄存器配置“%1”，当前为“%2”")
                   .arg(file.profile, layout.profileName());
    auto reg = [](int r) { return r == kNoRegister ? QStringLiteral("无") : QString::number(r); };
    for (const ParameterEntry &e : file.entries) {
        // An item the layout does not know has no registers to compare and gets no line here.
        const LayoutItem *l = layout.find(e.name);
        if (l == nullptr)
            continue;
        if (l->readRegister != e.readRegister || l->writeRegister != e.writeRegister)
            out << QStringLiteral("%1：文件中读 %2、写 %3，当前配置读 %4、写 %5")
                       .arg(e.name, reg(e.readRegister), reg(e.writeRegister), reg(l->readRegister),
                            reg(l->writeRegister));
    }
    return out;
}

bool SaveParameterSet(const ParameterSet &set, const QString &path, QString *error) {
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure at any
    // of these steps leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(ParameterSetJson(set)) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool LoadParameterSet(const QString &path, ParameterSet &set, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return ParseParameterSet(file.readAll(), set, error);
}

// Station 3 gives a name starting with params-st3-, followed by the date and time. The fields run
// from year to second, so one station's files sort by time; two made within the same second get
// the same name.
QString BackupFileName(int station, const QDateTime &time) {
    return QStringLiteral("params-st%1-%2.json")
        .arg(station)
        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace tc
