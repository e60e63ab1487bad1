/*
 * Turns the controller's register image and the event log's lines into MQTT topics and payloads,
 * and takes incoming command topics apart. State goes through RowFromImage on two paths: StateJson
 * writes one JSON object, StateValues gives one value per topic, and StateGroupsJson builds the
 * optional JSON groups out of those same values. Discovery builds both the Home Assistant configs
 * and their removals, so the two cover the same topics. Nothing is kept between calls; what has
 * already been sent lives in the caller's map, which ValueMessages updates.
 */
#include "publish/publish_messages.h"

#include "controller/register_table.h"
#include "controller/status_word.h"
#include "panel/menu_items.h"
#include "record/event_log.h"
#include "record/local_time_text.h"
#include "record/record_row.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

namespace tc {

namespace {

// A number as the panel shows it, JSON-safe: "25.3", "-4", never "-0.0".
void AppendNumber(QByteArray &out, double value, int decimals) {
    // Half a step of the last digit: anything inside would round to zero, and a negative one would
    // keep its sign. At one decimal -0.04 lies within 0.05 and prints "0.0".
    const double half = decimals == 2 ? 0.005 : decimals == 1 ? 0.05 : 0.5;
    if (value > -half && value < half)
        value = 0;
    char buf[32];
    // The arguments are evaluated before append runs, so buf is filled by then. snprintf returns
    // the length the text needs, so the text must stay below 32 characters.
    out.append(buf, std::snprintf(buf, sizeof buf, "%.*f", decimals, value));
}

// 16 bytes hold any 32-bit int: "-2147483648" takes 11 and the terminator.
void AppendInt(QByteArray &out, int value) {
    char buf[16];
    out.append(buf, std::snprintf(buf, sizeof buf, "%d", value));
}

// item goes into the topic and the unique_id, so it must differ from the other entities' items.
// field must be a key that StateJson writes, because the value template looks it up there.
struct SensorItem {
    const char *item;
    const char *name;
    const char *field; // in the state message
    const char *unit;  // nullptr: the controller's unit
};
// One name is not ASCII, so names are decoded as UTF-8 while the other columns are read as
// Latin-1.
constexpr SensorItem kSensors[] = {
    {"pv",  "PV",     "pv",  nullptr},
    {"sv",  "SV",     "sv",  nullptr},
    {"out", "输出", "out", "%"    },
};
// The plant's program commands, as buttons.
constexpr const char *kProgramButtons[] = {"RUN", "STOP"};

#ifndef TC_PANEL_VERSION
// Used when the build defines no version. It has to be a string literal, since it is pasted into
// QStringLiteral.
#define TC_PANEL_VERSION "0"
#endif

} // namespace

// The node is part of the retained config topics and of every unique_id. Changing this mapping
// leaves the configs under the old node on the broker until they are removed under that name.
QString NodeId(const QString &prefix, uint8_t station) {
    QString node = prefix + QLatin1Char('_') + QString::number(station);
    // isLetterOrNumber also accepts letters such as "é", so the test for 128 is what limits the
    // node to ASCII.
    for (QChar &c : node)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return node;
}

// Home Assistant takes only lower-case letters, digits and underscores in an entity id: the
// host's hyphen in the node ("tcpanel_vm-e77336_1") becomes "_" there.
QString EntityObjectId(const QString &node, const QString &item) {
    // Lowering comes before the test, or capitals would be lost: "Line3_1" with "pv" gives
    // "line3_1_pv", not "_ine3_1_pv".
    QString id = (node + QLatin1Char('_') + item).toLower();
    for (QChar &c : id)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char('_');
    return id;
}

namespace {

// The slashes of the prefix are already "_" in the node, so it fills exactly one topic level.
QByteArray ConfigTopic(const char *component, const QString &node, const QString &item) {
    return QStringLiteral("homeassistant/%1/%2/%3/config")
        .arg(QLatin1String(component), node, item)
        .toUtf8();
}

// The fields common to all entities of a station. They share one device identifier, the node, by
// which Home Assistant groups them under a single device.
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
    // No payloads are named here because "online" and "offline" (kOnline, kOffline) are Home
    // Assistant's defaults. With mode "all" an entity is available only while both topics say
    // "online".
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
    // With withPayload false the same walk runs and only the payload is left empty, so an entity
    // added here is removed as well without further code.
    const QString node = NodeId(prefix, station);
    std::vector<OutMessage> out;
    auto add = [&](const char *component, const QString &item, QJsonObject config) {
        // config is a copy taken by value, so the id added here does not reach the caller's
        // object.
        config[QStringLiteral("default_entity_id")] =
            QLatin1String(component) + QLatin1Char('.') + EntityObjectId(node, item);
        // Retained in both cases: a config must reach a Home Assistant that connects later, and an
        // empty payload deletes the stored message only when it is sent as retained.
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
        // The output has its own "%", so it never gets the temperature class, whatever unit the
        // controller is set to.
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
        // Lower case is for the topic and the ids only. The template below needs the caption as it
        // stands, because StateJson writes the key as "AL1" and the lookup is case-sensitive.
        const QString item = caption.toLower();
        QJsonObject config = ConfigBase(prefix, station, node, item, caption);
        // A JSON true would be rendered as "True", while a binary sensor expects "ON" and "OFF" by
        // default.
        config[QStringLiteral("value_template")] =
            QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(caption);
        add("binary_sensor", item, config);
    }
    // A removal passes default facts, where commands is false; the second condition makes it clear
    // the command entities all the same, which may be left from a time when commands were on.
    if (facts.commands || !withPayload) {
        QJsonObject number =
            ConfigBase(prefix, station, node, QStringLiteral("sv_set"), QStringLiteral("设定值"));
        number[QStringLiteral("command_topic")] =
            QString::fromUtf8(StationTopic(prefix, station, "command/sv"));
        // The box shows the set value from the state topic, so it follows the controller and not
        // just what was last typed in.
        number[QStringLiteral("value_template")] = QStringLiteral("{{ value_json.sv }}");
        // The register's range -1999 to 9999, divided by 10 with one decimal: -199.9 to 999.9 in
        // steps of 0.1. It has to agree with the limits PlantCommands applies to a set value.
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
            // ConfigBase always adds a state topic, but an MQTT button has no state to read.
            button.remove(QStringLiteral("state_topic"));
            button[QStringLiteral("command_topic")] =
                QString::fromUtf8(StationTopic(prefix, station, "command/program"));
            // Sent exactly as "RUN" or "STOP", the only words a program command accepts; the
            // lower-case item serves the topic and ids alone.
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
    // "+" stands for exactly one level, here the station, so commands for stations the panel does
    // not poll arrive too and can be answered with a refusal.
    return {p + "/+/command/sv", p + "/+/command/program", p + "/+/command/ack"};
}

std::optional<CommandTopic> ParseCommandTopic(const QString &prefix, const QByteArray &topic) {
    // The slash belongs to the comparison: without it the prefix "tcpanel/line3" would also match
    // topics under "tcpanel/line30".
    const QByteArray p = prefix.toUtf8() + '/';
    if (!topic.startsWith(p))
        return std::nullopt;
    const QList<QByteArray> levels = topic.mid(p.size()).split('/');
    if (levels.size() != 3 || levels[1] != "command")
        return std::nullopt;
    bool ok = false;
    const uint station = levels[0].toUInt(&ok);
    // 1 to 247 are the Modbus station addresses, and they fit the uint8_t below. Comparing with
    // the number written back rejects other spellings: "01" parses as 1 but is not "1".
    if (!ok || station < 1 || station > 247 || levels[0] != QByteArray::number(station))
        return std::nullopt;
    CommandTopic t;
    t.station = static_cast<uint8_t>(station);
    // Any other leaf gives none, "ack" and "result" included: acknowledgements have their own
    // handler, and the panel's own answers are not read as commands.
    if (levels[2] == "sv")
        t.item = CommandItem::SetValue;
    else if (levels[2] == "program")
        t.item = CommandItem::Program;
    else
        return std::nullopt;
    return t;
}

// A broker drops the older connection when a second client comes with the same ID, so two clients
// that both reconnect would go on cutting each other off.
QString DuplicateClientIdText() {
    return QStringLiteral("另一个客户端使用相同的客户端 ID，代理断开了本面板；已停止重连，"
                          "请改用另一个客户端标识后点“应用”");
}

QByteArray StationTopic(const QString &prefix, uint8_t station, const char *leaf) {
    return prefix.toUtf8() + '/' + QByteArray::number(station) + '/' + leaf;
}

// Written by hand so that numbers keep their decimals: QJsonDocument would write 30.0 as 30.
// Nothing is escaped, so keys and lamp captions must not contain quotes or backslashes.
QByteArray StateJson(const TRegisterImage &image, int64_t wallMs) {
    const RecordRow row = RowFromImage(image, wallMs);
    // Any decimal point other than 1 gives whole numbers for PV and SV; the output has one decimal
    // regardless.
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
        // Closes the quote opened before the caption, giving for example ,"AL1":true. The bare
        // boolean is what the binary sensors' template tests.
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

QByteArray EventJson(const LoggedEvent &event) { return EventJson(event, QJsonObject()); }

QByteArray EventJson(const LoggedEvent &event, const QJsonObject &fields) {
    // The text is free-form, so QJsonDocument does the escaping here. It writes the keys sorted,
    // not in the order listed.
    QJsonObject o{
        {QStringLiteral("time"), QString::fromLatin1(LocalTimeText(event.wallMs))},
        {QStringLiteral("kind"), EventKindWord(event.kind)                       },
        {QStringLiteral("text"), event.text                                      },
    };
    // Station 0 stands for no station, and the key is then left out rather than sent as 0.
    if (event.station != 0)
        o.insert(QStringLiteral("station"), event.station);
    if (!fields.isEmpty())
        o.insert(QStringLiteral("fields"), fields);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

namespace {

int Decimals(int divisor) { return divisor == 100 ? 2 : divisor == 10 ? 1 : 0; }

// An item of the register table as the panel shows it, or nothing when its block was not read
// or its value has no text.
std::optional<StateValue> ItemState(const TRegisterImage &image, const RegisterItem &item,
                                    uint8_t blocksRead, const char *group) {
    // Without the block test, the initial contents of a block not yet read would go out as real
    // values. With blocksRead 0b101, blocks 0 and 2 count as read and an item of block 1 is
    // skipped.
    if (!item.readable() || !(blocksRead & (1u << item.block)) || (!item.raw && !item.byte))
        return std::nullopt;
    // raw and byte are pointers to members of the image; raw is taken when both are set.
    const int raw = item.raw ? int(image.*item.raw) : int(image.*item.byte);
    StateValue v;
    v.leaf = QByteArray(group) + QByteArray(item.name.data(), int(item.name.size()));
    const TextForm form = derive::FormOf(item);
    // Choices are tried first. A raw value without a choice text goes on to the numeric form, and
    // is dropped if that has no divisor either.
    if (const std::optional<std::string_view> choice = ChoiceText(form, raw)) {
        v.payload = QByteArray(choice->data(), int(choice->size()));
        v.text = true;
        return v;
    }
    const std::optional<int> divisor = FormDivisor(form, image.DecimalPoint);
    if (!divisor)
        return std::nullopt;
    // The divisor sets the decimals too: raw 500 with divisor 10 gives "50.0", raw 30 with divisor
    // 100 gives "0.30".
    AppendNumber(v.payload, raw / double(*divisor), Decimals(*divisor));
    return v;
}

} // namespace

// The first fields repeat those of StateJson, so a field added to one has to be added to the
// other. They are given whatever blocksRead says; only the menu and program items are tested
// against it. The row's time is not used, hence the 0.
std::vector<StateValue> StateValues(const TRegisterImage &image, const StateContent &content) {
    const RecordRow row = RowFromImage(image, 0);
    const int decimals = row.decimalPoint == 1 ? 1 : 0;
    std::vector<StateValue> out;
    auto number = [&](const char *leaf, double value, int places) {
        StateValue v{leaf, {}, false};
        AppendNumber(v.payload, value, places);
        out.push_back(std::move(v));
    };
    auto whole = [&](const char *leaf, int value) {
        StateValue v{leaf, {}, false};
        AppendInt(v.payload, value);
        out.push_back(std::move(v));
    };
    number("pv", row.pv, decimals);
    number("sv", row.sv, decimals);
    number("out", row.out, 1);
    for (int i = 0; i < kStatusLampCount; ++i)
        out.push_back({QByteArray(kStatusLamps[i].caption.data(),
                                  static_cast<qsizetype>(kStatusLamps[i].caption.size())),
                       row.lamps[static_cast<size_t>(i)] ? "true" : "false", false});
    whole("run_group", row.runGroup);
    whole("run_segment", row.runSegment);
    whole("decimal_point", row.decimalPoint);
    // The group in the leaf keeps names apart: "AL1" is a status lamp, "parameter/AL1" a menu
    // item.
    if (content.parameters)
        for (const RegisterItem &item : kRegisterTable)
            if (item.menu)
                if (auto v = ItemState(image, item, content.blocksRead, "parameter/"))
                    out.push_back(std::move(*v));
    // Goes segment by segment, S1, T1, O1, S2 and so on, up to 24 values.
    if (content.program)
        for (int n = 1; n <= 8; ++n)
            for (int field = 0; field < 3; ++field)
                if (auto v =
                        ItemState(image, SegmentItem(n, field), content.blocksRead, "program/"))
                    out.push_back(std::move(*v));
    return out;
}

// Taken from StateValues itself, so the list follows any field added there. The values do not
// matter, only the leaves.
std::vector<QByteArray> AllStateLeaves() {
    TRegisterImage image{};
    StateContent all;
    all.parameters = all.program = true;
    // Marks blocks 0 to 2 as read, or ItemState would leave their items out. Items in a further
    // block would need their bit here too.
    all.blocksRead = 0b111;
    std::vector<QByteArray> leaves;
    for (StateValue &v : StateValues(image, all))
        leaves.push_back(std::move(v.leaf));
    return leaves;
}

// The result is a fragment, not JSON by itself: each group starts with a comma so that it can
// follow the last field of a state. A group none of whose blocks were read comes out as an empty
// object.
QByteArray StateGroupsJson(const TRegisterImage &image, const StateContent &content) {
    QByteArray json;
    if (!content.parameters && !content.program)
        return json;
    const std::vector<StateValue> values = StateValues(image, content);
    auto group = [&](const char *name, const QByteArray &leafPrefix) {
        json.append(",\"");
        json.append(name);
        json.append("\":{");
        // Follows the first match, not the first value: pv, sv and the lamps come earlier in the
        // list and are skipped.
        bool first = true;
        for (const StateValue &v : values) {
            if (!v.leaf.startsWith(leafPrefix))
                continue;
            if (!first)
                json.append(',');
            first = false;
            json.append('"');
            // The prefix is cut off again for the key: "parameter/P1" becomes "P1" within
            // "parameters".
            json.append(v.leaf.mid(leafPrefix.size()));
            json.append("\":");
            // Choice texts are quoted but not escaped, so they must not contain quotes or
            // backslashes. Numbers stay bare.
            if (v.text)
                json.append('"');
            json.append(v.payload);
            if (v.text)
                json.append('"');
        }
        json.append('}');
    };
    if (content.parameters)
        group("parameters", "parameter/");
    if (content.program)
        group("program", "program/");
    return json;
}

QByteArray StateJson(const TRegisterImage &image, int64_t wallMs, const StateContent &content) {
    QByteArray json = StateJson(image, wallMs);
    const QByteArray groups = StateGroupsJson(image, content);
    if (groups.isEmpty())
        return json;
    // The groups bring their own leading comma, so taking the brace off and putting it back leaves
    // valid JSON: …"decimal_point":1,"parameters":{…}}.
    json.chop(1); // the closing brace
    json.append(groups);
    json.append('}');
    return json;
}

// sent is keyed by the leaf alone, so one map serves one prefix and station. It records what was
// handed out, not what the broker received; after a lost message the caller has to clear it to
// have everything sent again.
std::vector<OutMessage> ValueMessages(const QString &prefix, uint8_t station,
                                      const std::vector<StateValue> &values,
                                      std::map<QByteArray, QByteArray> &sent) {
    std::vector<OutMessage> out;
    for (const StateValue &v : values) {
        // Creates an empty entry for a leaf not seen before. Since empty also means "not sent
        // yet", an empty payload is never skipped.
        QByteArray &last = sent[v.leaf];
        if (last == v.payload && !last.isEmpty())
            continue;
        last = v.payload;
        out.push_back({MessageKind::State, StationTopic(prefix, station, v.leaf.constData()),
                       v.payload, true});
    }
    return out;
}

// Does not touch the map used by ValueMessages. If that map is kept after a removal, values that
// have not changed are skipped and their topics stay empty.
std::vector<OutMessage> ValueRemovals(const QString &prefix, uint8_t station) {
    std::vector<OutMessage> out;
    for (const QByteArray &leaf : AllStateLeaves())
        out.push_back(
            {MessageKind::State, StationTopic(prefix, station, leaf.constData()), {}, true});
    return out;
}

// sent must be the image last published, not the last one read: then slow drift adds up, and five
// steps of 0.1 reach a deadband of 0.5. Menu and segment values take no part.
bool StateMoved(const TRegisterImage &now, const TRegisterImage &sent, double deadband) {
    const RecordRow a = RowFromImage(now, 0);
    const RecordRow b = RowFromImage(sent, 0);
    // The slack absorbs binary rounding: 25.4 - 25.3 comes out just below 0.1 and would miss a
    // deadband of 0.1. With a deadband of 0 every state counts as moved.
    auto moved = [deadband](double x, double y) { return std::abs(x - y) >= deadband - 1e-9; };
    return moved(a.pv, b.pv) || moved(a.sv, b.sv) || moved(a.out, b.out) || a.lamps != b.lamps ||
           a.runGroup != b.runGroup || a.runSegment != b.runSegment ||
           a.decimalPoint != b.decimalPoint;
}

std::vector<OutMessage> DiscoveryMessages(const QString &prefix, uint8_t station,
                                          const DiscoveryFacts &facts) {
    return Discovery(prefix, station, true, facts);
}

std::vector<OutMessage> DiscoveryRemovals(const QString &prefix, uint8_t station) {
    // Default facts are enough, since they shape the payloads only and the topics depend on prefix
    // and station.
    return Discovery(prefix, station, false, {});
}

} // namespace tc
