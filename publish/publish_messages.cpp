#include "publish/publish_messages.h"

#include "controller/status_word.h"
#include "record/event_log.h"
#include "record/local_time_text.h"
#include "record/record_row.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace tc {

namespace {

// A number as the panel shows it, JSON-safe: "25.3", "-4", never "-0.0".
void AppendNumber(QByteArray &out, double value, int decimals) {
    if (decimals == 1 ? (value > -0.05 && value < 0.05) : (value > -0.5 && value < 0.5))
        value = 0;
    char buf[32];
    out.append(buf, std::snprintf(buf, sizeof buf, "%.*f", decimals, value));
}

void AppendInt(QByteArray &out, int value) {
    char buf[16];
    out.append(buf, std::snprintf(buf, sizeof buf, "%d", value));
}

struct SensorItem {
    const char *item;
    const char *name;
    const char *field; // in the state message
    const char *unit;  // nullptr: the controller's unit
};
constexpr SensorItem kSensors[] = {
    {"pv",  "PV",     "pv",  nullptr},
    {"sv",  "SV",     "sv",  nullptr},
    {"out", "输出", "out", "%"    },
};
// The plant's program commands, as buttons.
constexpr const char *kProgramButtons[] = {"RUN", "STOP"};

#ifndef TC_PANEL_VERSION
#define TC_PANEL_VERSION "0"
#endif

QString NodeId(const QString &prefix, uint8_t station) {
    QString node = prefix + QLatin1Char('_') + QString::number(station);
    for (QChar &c : node)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return node;
}

QByteArray ConfigTopic(const char *component, const QString &node, const QString &item) {
    return QStringLiteral("homeassistant/%1/%2/%3/config")
        .arg(QLatin1String(component), node, item)
        .toUtf8();
}

QJsonObject ConfigBase(const QString &prefix, uint8_t station, const QString &node,
                       const QString &item, const QString &name) {
    QJsonObject device;
    device[QStringLiteral("identifiers")] = QJsonArray{node};
    device[QStringLiteral("name")] = QStringLiteral("温控仪 %1 站 %2").arg(prefix).arg(station);
    device[QStringLiteral("manufacturer")] = QStringLiteral("tcpanel");
    device[QStringLiteral("model")] = QStringLiteral("Modbus RTU 温控仪（站 %1）").arg(station);
    device[QStringLiteral("sw_version")] = QStringLiteral(TC_PANEL_VERSION);
    QJsonObject config;
    config[QStringLiteral("name")] = name;
    config[QStringLiteral("unique_id")] = node + QLatin1Char('_') + item;
    config[QStringLiteral("origin")] = QJsonObject{
        {QStringLiteral("name"), QStringLiteral("tcpanel")       },
        {QStringLiteral("sw"),   QStringLiteral(TC_PANEL_VERSION)},
    };
    config[QStringLiteral("state_topic")] =
        QString::fromUtf8(StationTopic(prefix, station, "state"));
    config[QStringLiteral("availability")] = QJsonArray{
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(StatusTopic(prefix))}},
        QJsonObject{{QStringLiteral("topic"),
                     QString::fromUtf8(StationTopic(prefix, station, "availability"))}},
    };
    config[QStringLiteral("availability_mode")] = QStringLiteral("all");
    config[QStringLiteral("device")] = device;
    return config;
}

// Each config topic with its payload, or with none for a removal (all of them, the command
// entities too).
std::vector<OutMessage> Discovery(const QString &prefix, uint8_t station, bool withPayload,
                                  const DiscoveryFacts &facts) {
    const QString node = NodeId(prefix, station);
    std::vector<OutMessage> out;
    auto add = [&](const char *component, const QString &item, QJsonObject config) {
        config[QStringLiteral("default_entity_id")] =
            QStringLiteral("%1.%2_%3").arg(QLatin1String(component), node, item).toLower();
        out.push_back(
            {MessageKind::Discovery, ConfigTopic(component, node, item),
             withPayload ? QJsonDocument(config).toJson(QJsonDocument::Compact) : QByteArray(),
             true});
    };
    for (const SensorItem &s : kSensors) {
        const QString item = QString::fromLatin1(s.item);
        QJsonObject config = ConfigBase(prefix, station, node, item, QString::fromUtf8(s.name));
        config[QStringLiteral("value_template")] =
            QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(s.field));
        config[QStringLiteral("state_class")] = QStringLiteral("measurement");
        if (s.unit) {
            config[QStringLiteral("unit_of_measurement")] = QString::fromLatin1(s.unit);
        } else if (!facts.unit.isEmpty()) {
            config[QStringLiteral("unit_of_measurement")] = facts.unit;
            config[QStringLiteral("device_class")] = QStringLiteral("temperature");
        }
        add("sensor", item, config);
    }
    for (const StatusLamp &lamp : kStatusLamps) {
        const QString caption =
            QString::fromLatin1(lamp.caption.data(), static_cast<qsizetype>(lamp.caption.size()));
        const QString item = caption.toLower();
        QJsonObject config = ConfigBase(prefix, station, node, item, caption);
        config[QStringLiteral("value_template")] =
            QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(caption);
        add("binary_sensor", item, config);
    }
    if (facts.commands || !withPayload) {
        QJsonObject number =
            ConfigBase(prefix, station, node, QStringLiteral("sv_set"), QStringLiteral("设定值"));
        number[QStringLiteral("command_topic")] =
            QString::fromUtf8(StationTopic(prefix, station, "command/sv"));
        number[QStringLiteral("value_template")] = QStringLiteral("{{ value_json.sv }}");
        number[QStringLiteral("min")] = facts.decimalPoint == 1 ? -199.9 : -1999;
        number[QStringLiteral("max")] = facts.decimalPoint == 1 ? 999.9 : 9999;
        number[QStringLiteral("step")] = facts.decimalPoint == 1 ? 0.1 : 1;
        number[QStringLiteral("mode")] = QStringLiteral("box");
        if (!facts.unit.isEmpty()) {
            number[QStringLiteral("unit_of_measurement")] = facts.unit;
            number[QStringLiteral("device_class")] = QStringLiteral("temperature");
        }
        add("number", QStringLiteral("sv_set"), number);
        for (const char *command : kProgramButtons) {
            const QString item = QString::fromLatin1(command).toLower();
            QJsonObject button =
                ConfigBase(prefix, station, node, item, QString::fromLatin1(command));
            button.remove(QStringLiteral("state_topic"));
            button[QStringLiteral("command_topic")] =
                QString::fromUtf8(StationTopic(prefix, station, "command/program"));
            button[QStringLiteral("payload_press")] = QString::fromLatin1(command);
            add("button", item, button);
        }
    }
    return out;
}

} // namespace

QByteArray StatusTopic(const QString &prefix) {
    return (prefix + QStringLiteral("/status")).toUtf8();
}

std::vector<QByteArray> CommandFilters(const QString &prefix) {
    const QByteArray p = prefix.toUtf8();
    return {p + "/+/command/sv", p + "/+/command/program"};
}

std::optional<CommandTopic> ParseCommandTopic(const QString &prefix, const QByteArray &topic) {
    const QByteArray p = prefix.toUtf8() + '/';
    if (!topic.startsWith(p))
        return std::nullopt;
    const QList<QByteArray> levels = topic.mid(p.size()).split('/');
    if (levels.size() != 3 || levels[1] != "command")
        return std::nullopt;
    bool ok = false;
    const uint station = levels[0].toUInt(&ok);
    if (!ok || station < 1 || station > 247 || levels[0] != QByteArray::number(station))
        return std::nullopt;
    CommandTopic t;
    t.station = static_cast<uint8_t>(station);
    if (levels[2] == "sv")
        t.item = CommandItem::SetValue;
    else if (levels[2] == "program")
        t.item = CommandItem::Program;
    else
        return std::nullopt;
    return t;
}

QString DuplicateClientIdText() {
    return QStringLiteral("另一个客户端使用相同的客户端 ID，代理断开了本面板；已停止重连，"
                          "请改用另一个客户端标识后点“应用”");
}

QByteArray StationTopic(const QString &prefix, uint8_t station, const char *leaf) {
    return prefix.toUtf8() + '/' + QByteArray::number(station) + '/' + leaf;
}

QByteArray StateJson(const TRegisterImage &image, int64_t wallMs) {
    const RecordRow row = RowFromImage(image, wallMs);
    const int decimals = row.decimalPoint == 1 ? 1 : 0;
    QByteArray json;
    json.reserve(224);
    json.append("{\"time\":\"");
    json.append(LocalTimeText(row.wallMs));
    json.append("\",\"pv\":");
    AppendNumber(json, row.pv, decimals);
    json.append(",\"sv\":");
    AppendNumber(json, row.sv, decimals);
    json.append(",\"out\":");
    AppendNumber(json, row.out, 1);
    for (int i = 0; i < kStatusLampCount; ++i) {
        json.append(",\"");
        json.append(kStatusLamps[i].caption.data(),
                    static_cast<qsizetype>(kStatusLamps[i].caption.size()));
        json.append(row.lamps[static_cast<size_t>(i)] ? "\":true" : "\":false");
    }
    json.append(",\"run_group\":");
    AppendInt(json, row.runGroup);
    json.append(",\"run_segment\":");
    AppendInt(json, row.runSegment);
    json.append(",\"decimal_point\":");
    AppendInt(json, row.decimalPoint);
    json.append('}');
    return json;
}

QByteArray EventJson(const LoggedEvent &event) {
    const QJsonObject o{
        {QStringLiteral("time"), QString::fromLatin1(LocalTimeText(event.wallMs))},
        {QStringLiteral("kind"), EventKindWord(event.kind)                       },
        {QStringLiteral("text"), event.text                                      },
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::vector<OutMessage> DiscoveryMessages(const QString &prefix, uint8_t station,
                                          const DiscoveryFacts &facts) {
    return Discovery(prefix, station, true, facts);
}

std::vector<OutMessage> DiscoveryRemovals(const QString &prefix, uint8_t station) {
    return Discovery(prefix, station, false, {});
}

} // namespace tc
