/*
 * Turns the fixed register table into a layout that a JSON profile can override, and turns that
 * layout back into a profile. Items start as a copy of the table's columns. A load works on a
 * fresh copy and swaps it in after the last check, so a rejected profile leaves the current layout
 * as it was. Saving compares the current items with the defaults by position, so item order and
 * count must stay those of the table. The remaining queries read the resulting registers to tell
 * whether an item can be written back and verified, and which items share a write register.
 */
#include "params/register_layout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>

namespace tc {

namespace {

constexpr int kMaxRegister = 65535;

// Skips unnamed rows and keeps the table's order. Two calls give lists of equal length and order,
// which profileJson relies on.
std::vector<LayoutItem> DefaultItems() {
    std::vector<LayoutItem> items;
    for (const RegisterItem &r : kRegisterTable) {
        if (r.name.empty())
            continue; // an empty selector line
        LayoutItem l;
        // r is a reference, so this is the address of the table's own element, not of a loop copy.
        l.item = &r;
        l.readRegister = r.readRegister();
        l.writeRegister = r.writeRegister;
        l.scale = r.scale;
        l.lowByte = r.kind == FieldKind::LowByte;
        items.push_back(l);
    }
    return items;
}

// Used in both directions, by ScaleWord and ParseScale, so a word that is saved can be loaded
// again. A new scale needs a row here.
constexpr std::pair<const char *, Scale> kScales[] = {
    {"none", Scale::None        },
    {"10",   Scale::Ten         },
    {"100",  Scale::Hundred     },
    {"dp",   Scale::DecimalPoint},
};

QString ScaleWord(Scale scale) {
    for (const auto &[word, s] : kScales)
        if (s == scale)
            return QLatin1String(word);
    return {};
}

// The inverse of ParseRegister: no register becomes JSON null, since a number would read back as a
// real register.
QJsonValue ProfileRegister(int reg) { return reg == kNoRegister ? QJsonValue() : QJsonValue(reg); }

// The match is exact and case-sensitive, and scale keeps its old value when nothing matches.
bool ParseScale(const QString &text, Scale &scale) {
    for (const auto &[word, s] : kScales)
        if (text == QLatin1String(word)) {
            scale = s;
            return true;
        }
    return false;
}

// A register field: null (none) or a whole number 0..65535.
bool ParseRegister(const QJsonValue &v, int &reg) {
    // Null means the item has no such register. An absent key is not null, so callers test
    // contains() first.
    if (v.isNull()) {
        reg = kNoRegister;
        return true;
    }
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // The range is tested before the cast, because casting an out-of-range double to int is
    // undefined. Being negated, the test also rejects NaN. 38.0 passes; 38.5 fails because the
    // cast gives 38.
    if (!(d >= 0 && d <= kMaxRegister) || d != static_cast<int>(d))
        return false;
    reg = static_cast<int>(d);
    return true;
}

} // namespace

RegisterLayout::RegisterLayout() : m_items(DefaultItems()), m_profileName(QStringLiteral("内置")) {}

// The pointer refers into m_items, so a successful loadProfile invalidates it. Null when no item
// has the name.
const LayoutItem *RegisterLayout::find(const QString &name) const {
    for (const LayoutItem &l : m_items)
        if (l.name() == name)
            return &l;
    return nullptr;
}

bool RegisterLayout::loadProfile(const QByteArray &json, QString *error) {
    // Returns false so that each check can report and leave in one statement; a null error just
    // drops the message.
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull() || !doc.isObject())
        return fail(
            QStringLiteral("配置文件不是有效的 JSON 对象：%1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    // Unknown keys are refused rather than skipped, so a misspelled field cannot pass unnoticed.
    for (const QString &key : root.keys())
        if (key != QLatin1String("format") && key != QLatin1String("name") &&
            key != QLatin1String("items"))
            return fail(QStringLiteral("配置文件的未知字段：%1").arg(key));
    // A missing or non-numeric format becomes -1, which never equals kFormat.
    if (root.value(QStringLiteral("format")).toInt(-1) != kFormat)
        return fail(QStringLiteral("配置文件格式版本不是 %1").arg(kFormat));
    const QString name = root.value(QStringLiteral("name")).toString();
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("配置文件缺少名称（name）"));
    if (!root.value(QStringLiteral("items")).isObject())
        return fail(QStringLiteral("配置文件缺少项目表（items）"));

    // Starts from the defaults, not from m_items, so loading a second profile does not keep
    // overrides of the first.
    std::vector<LayoutItem> items = DefaultItems();
    const QJsonObject overrides = root.value(QStringLiteral("items")).toObject();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // Points into the local copy, which does not grow during the loop, so the pointer stays
        // valid.
        LayoutItem *target = nullptr;
        for (LayoutItem &l : items)
            if (l.name() == it.key())
                target = &l;
        if (target == nullptr)
            return fail(QStringLiteral("未知项目：%1").arg(it.key()));
        if (!it.value().isObject())
            return fail(QStringLiteral("项目 %1 的内容不是对象").arg(it.key()));
        const QJsonObject o = it.value().toObject();
        for (const QString &key : o.keys())
            if (key != QLatin1String("write") && key != QLatin1String("read") &&
                key != QLatin1String("scale"))
                return fail(QStringLiteral("项目 %1 的未知字段：%2").arg(it.key(), key));
        // An absent key keeps the default register, while an explicit null removes it. With only
        // "read": null given, the write register stays as built in.
        if (o.contains(QStringLiteral("write")) &&
            !ParseRegister(o.value(QStringLiteral("write")), target->writeRegister))
            return fail(QStringLiteral("项目 %1 的写寄存器超出 0..65535 或不是整数").arg(it.key()));
        if (o.contains(QStringLiteral("read"))) {
            if (!ParseRegister(o.value(QStringLiteral("read")), target->readRegister))
                return fail(
                    QStringLiteral("项目 %1 的读寄存器超出 0..65535 或不是整数").arg(it.key()));
        }
        // toString() gives an empty string for a JSON number, so "scale": 10 is refused and
        // "scale": "10" is accepted.
        if (o.contains(QStringLiteral("scale")) &&
            !ParseScale(o.value(QStringLiteral("scale")).toString(), target->scale))
            return fail(QStringLiteral("项目 %1 的比例无效（none、10、100、dp）").arg(it.key()));
    }
    // Nothing can fail from here on, so items, name and default flag change together.
    m_items = std::move(items);
    m_profileName = name;
    m_default = false;
    return true;
}

bool RegisterLayout::loadProfileFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开配置文件：%1").arg(file.errorString());
        return false;
    }
    return loadProfile(file.readAll(), error);
}

QByteArray RegisterLayout::profileJson() const {
    // Pairing by index holds because m_items always comes from DefaultItems and loadProfile
    // changes only fields within it.
    const std::vector<LayoutItem> defaults = DefaultItems();
    QJsonObject items;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const LayoutItem &l = m_items[i];
        const LayoutItem &d = defaults[i];
        if (l.readRegister == d.readRegister && l.writeRegister == d.writeRegister &&
            l.scale == d.scale)
            continue;
        // Writes all three fields even if one differs, so the entry does not depend on the
        // defaults when loaded.
        items.insert(l.name(), QJsonObject{
                                   {"write", ProfileRegister(l.writeRegister)},
                                   {"read",  ProfileRegister(l.readRegister) },
                                   {"scale", ScaleWord(l.scale)              },
        });
    }
    const QJsonObject root{
        {"format", kFormat      },
        {"name",   m_profileName},
        {"items",  items        },
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The first reason that applies wins. Verification needs the written register to be the one read
// back: write 14 and read 14 gives an empty string, write 14 and read 20 a refusal.
QString RegisterLayout::restoreRefusal(const LayoutItem &l) const {
    if (l.item->group == RestoreGroup::Never)
        return QStringLiteral("不恢复（只读或命令）");
    if (l.writeRegister == kNoRegister)
        return QStringLiteral("无写寄存器");
    if (!l.readable())
        return QStringLiteral("无读取位置，无法回读");
    if (l.writeRegister == l.readRegister)
        return {};
    // If another item is read at the write register, naming it says more than the general message
    // below.
    for (const LayoutItem &other : m_items)
        if (&other != &l && other.readRegister == l.writeRegister)
            return QStringLiteral("写寄存器 %1 是 %2 的读取位置")
                .arg(l.writeRegister)
                .arg(other.name());
    return QStringLiteral("写寄存器 %1 不是读取位置 %2，无法回读")
        .arg(l.writeRegister)
        .arg(l.readRegister);
}

// The map sorts the lines by register number, and names within a line keep the layout's order.
QStringList RegisterLayout::sharedWriteRegisters() const {
    std::map<int, QStringList> byRegister;
    for (const LayoutItem &l : m_items)
        if (l.writeRegister != kNoRegister)
            byRegister[l.writeRegister] << l.name();
    QStringList out;
    for (const auto &[reg, names] : byRegister)
        if (names.size() > 1)
            out << QStringLiteral("%1：%2").arg(names.join(QStringLiteral(", "))).arg(reg);
    return out;
}

} // namespace tc
