#include "params/parameter_set.h"

#include "panel/menu_items.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace tc {

namespace {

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

QJsonValue RegisterValue(int reg) { return reg == kNoRegister ? QJsonValue() : QJsonValue(reg); }
int RegisterOf(const QJsonValue &v) { return v.isDouble() ? v.toInt() : kNoRegister; }

} // namespace

const ParameterEntry *ParameterSet::find(const QString &name) const {
    for (const ParameterEntry &e : entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

QString ValueText(const LayoutItem &item, uint16_t raw, int decimalPoint) {
    const int value = item.item->isSigned && !item.lowByte ? static_cast<int16_t>(raw) : raw;
    if (item.item->choice != Choice::None) {
        if (const auto text = ChoiceText(ChoiceForm(item.item->choice), value))
            return QString::fromLatin1(text->data(), int(text->size()));
        return QString::number(value);
    }
    const int divisor = ScaleDivisor(item.scale, static_cast<uint8_t>(decimalPoint));
    const int decimals = divisor == 100 ? 2 : (divisor == 10 ? 1 : 0);
    return QString::number(static_cast<double>(value) / divisor, 'f', decimals);
}

QByteArray ParameterSetJson(const ParameterSet &set) {
    QJsonObject root;
    root.insert(QStringLiteral("format"), set.format);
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
        o.insert(QStringLiteral("readable"), e.readable);
        o.insert(QStringLiteral("read_register"), RegisterValue(e.readRegister));
        o.insert(QStringLiteral("write_register"), RegisterValue(e.writeRegister));
        if (e.readable) {
            o.insert(QStringLiteral("raw"), e.raw);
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
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return fail(QStringLiteral("不是参数文件（JSON 对象）"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toInt(-1) != ParameterSet::kFormat)
        return fail(QStringLiteral("参数文件的格式版本未知"));
    ParameterSet s;
    s.panelVersion = root.value(QStringLiteral("panel_version")).toString();
    s.time = root.value(QStringLiteral("time")).toString();
    s.port = root.value(QStringLiteral("port")).toString();
    s.lineSettings = root.value(QStringLiteral("line_settings")).toString();
    s.station = root.value(QStringLiteral("station")).toInt(1);
    s.decimalPoint = root.value(QStringLiteral("decimal_point")).toInt(0);
    s.profile = root.value(QStringLiteral("profile")).toString();
    for (const QJsonValue &v : root.value(QStringLiteral("items")).toArray()) {
        const QJsonObject o = v.toObject();
        ParameterEntry e;
        e.menu = o.value(QStringLiteral("menu")).toString();
        e.name = o.value(QStringLiteral("name")).toString();
        e.readable = o.value(QStringLiteral("readable")).toBool();
        e.readRegister = RegisterOf(o.value(QStringLiteral("read_register")));
        e.writeRegister = RegisterOf(o.value(QStringLiteral("write_register")));
        const int raw = o.value(QStringLiteral("raw")).toInt(-1);
        if (e.name.isEmpty() || (e.readable && (raw < 0 || raw > 0xFFFF)))
            return fail(QStringLiteral("参数文件的项目无效：%1").arg(e.name));
        e.raw = static_cast<uint16_t>(e.readable ? raw : 0);
        e.text = o.value(QStringLiteral("text")).toString();
        s.entries.push_back(e);
    }
    set = std::move(s);
    return true;
}

bool SaveParameterSet(const ParameterSet &set, const QString &path, QString *error) {
    QSaveFile file(path);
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

QString BackupFileName(int station, const QDateTime &time) {
    return QStringLiteral("params-st%1-%2.json")
        .arg(station)
        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace tc
