#pragma once
#include "controller/register_image.h"
#include "core/panel_events.h"
#include "publish/link_state.h"
#include "publish/plant_commands.h"
#include "publish/publish_messages.h"
#include "publish/publish_settings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tc {

class EventLog;
class MqttLink;
class PlantCommands;
class StationPoller;
class StationPublisher;
struct InMessage;
class PanelCore;
struct LoggedEvent;
struct OutMessage;

// Publishes what the panel knows to an MQTT broker (see MqttLink for the connection), under
// the topic prefix P and the station S of the panel's reads:
//   P/status           "online"/"offline", retained; the broker's last will is "offline";
//   P/S/availability   "online" while the controller answers (ControllerAnswers), its
//                      decimal point is known and this run has sent a state for the station,
//                      else "offline"; retained, sent on change, right after the first state;
//   P/S/state          one JSON object per stored block 0 (StateJson), retained; with
//                      onChange only when it moved beyond the deadband (stateChanged) or
//                      maxIntervalMs passed;
//                      with parameters and program the menus' items and the program's
//                      cells of the blocks stored since the station or port last changed;
//   P/S/<value>        with valueTopics, each of the state's values on a retained topic of
//                      its own (StateValues), sent when it changed;
//   P/S/events         each line of the event log as JSON, not retained, S being the station
//                      the event concerns (the panel's for an event of no station);
//   homeassistant/...  the discovery configs (DiscoveryMessages), retained, when ticked; they
//                      go once the unit setting (register 29, one read of the line master
//                      per station and port) has been read or has failed to be.
// Nothing that depends on the decimal point (the state, "online", the discovery configs) goes
// out before DecimalPointKnown(); events and "offline" need no decimal point and go at once.
// Subscribed: "homeassistant/status" (with discovery), which only makes the discovery configs
// go again, and the command topics (PlantCommands): a command reaches the controller only with
// commands turned on in the settings, range-checked, within its write budget, as a write of the
// line master confirmed and read back.
//
// With the overview's poller (listenTo(StationPoller&)), each other station of its list is
// published under P/N/ from the poller's readings (StationPublisher); a command for one of
// them is refused, the overview being read-only.
//
// Retained topics of earlier runs: at every apply() that turns publishing on, the availability
// ("offline"), the state and the value topics (emptied) of the stations this prefix published
// before (the panel's and the overview's), and of the
// station the window names, are overwritten, so a subscriber never takes a dead run's values
// for current ones; "online" and a state come again once this run's controller answers with
// a known decimal point. The stations are remembered in the settings (RetainedStations); when
// another station is polled, the configs of the last one are removed (empty retained configs).
//
// The link's connection changes become event-log lines, once per change and never per
// retry: "发布：已连接 HOST:PORT", "发布：连接失败 HOST:PORT：WHY" (the first attempts
// failed), "发布：连接断开 HOST:PORT：WHY" (a connection ended), "发布：已停止" (turned
// off). No line, message or state text carries the password.
//
// All of it runs on the user-interface thread, from the core's signals; a state message costs
// that thread building its JSON and one hand-over to the link's thread.
class Publisher : public QObject {
    Q_OBJECT
  public:
    // The panel's own notion of a silent controller: no reply stored for 3 s.
    static constexpr int kSilenceMs = 3000;

    explicit Publisher(QObject *parent = nullptr);
    ~Publisher() override;

    // Listens to core's facts, and writes the plant's commands through its line master.
    void listenTo(PanelCore &core);
    // Publishes each line of log, and writes the connection changes into it.
    void listenTo(EventLog &log);
    // Publishes the overview's other stations from poller's readings.
    void listenTo(StationPoller &poller);
    // An event of the event log that carries data of its own (a load's start and end): published
    // with its fields as an event of its station, in place of its plain line, which
    // onEventLogged leaves to this call for the kinds that have fields (炉次).
    void publishEvent(const LoggedEvent &event, const QJsonObject &fields);
    // Another handler of the plant's commands (the alarms' acknowledgement), asked first with
    // the facts PlantCommands is given; true when the message was its own.
    using CommandHandler = std::function<bool(const InMessage &, const PlantCommands::Facts &)>;
    void addCommandHandler(CommandHandler handler) { m_handlers.push_back(std::move(handler)); }
    // A message of another service (the alarms), sent while publishing is on.
    void sendMessage(OutMessage message);
    // The prefix in force, and a line of the event log as the plant's commands write them.
    QString topicPrefix() const { return m_prefix; }
    void logCommand(const QString &text) { logEvent(text); }

    // The station the window names, for events before the panel's first read.
    void setStationSource(std::function<std::optional<uint8_t>()> source);

    // Takes new settings (at start, and from the settings window): connects, reconnects or
    // disconnects, and publishes the station's current facts under the prefix in force.
    void apply(const PublishSettings &settings);
    // Whether the user at the panel may change a part of the settings (empty) or why not
    // ("需要管理员权限（…）"), asked with what the change is ("发布设置：应用"); a check that
    // refuses has logged its refusal. Unset: anybody may.
    enum class SettingsPart { Publishing, Commands }; // Commands: the commands switch, budget
    using SettingsCheck = std::function<QString(SettingsPart part, const QString &what)>;
    void setSettingsCheck(SettingsCheck check) { m_settingsCheck = std::move(check); }
    // The operator's new settings (the settings window's 应用): each part that differs from
    // the settings in force is checked first; refused, neither the settings file nor the
    // settings in force change and the refusal is returned; else they are saved and applied
    // (empty).
    QString change(const PublishSettings &settings);
    const PublishSettings &settings() const { return m_settings; }
    // The plant's commands' role check (PlantCommands::setRoleCheck).
    PlantCommands *commands() const { return m_commands; }
    LinkStatus status() const { return m_status; }
    QString lastError() const { return m_lastError; }
    LinkCounts counts() const;
    // The last command from the plant and what became of it; empty before the first.
    QString lastCommand() const;
    // Who the plant's commands are made by in the event log: "MQTT（client id）", the client
    // id of the connection they came through.
    QString plantActor() const;

    // The decimal point counts as known once a block 2 (registers 40-59; register 54 holds
    // it) has been stored since the port or the station last changed, and while the core
    // holds it known (BlockStoredEvent::decimalPointKnown: not after a long silence).
    bool decimalPointKnown() const { return m_block2Stored; }
    // The controller answers while a reply was stored within kSilenceMs (monotonic ms of
    // this object's clock), on the port as it is since its last change.
    bool controllerAnswers(int64_t nowMs) const {
        return m_lastStoredMs >= 0 && nowMs - m_lastStoredMs < kSilenceMs;
    }

    void onFrameSent(const FrameSentEvent &event);
    void onBlockStored(const BlockStoredEvent &event);
    void onReadUnanswered(const ReadUnansweredEvent &event);
    void onPortChanged(const PortEvent &event);
    void onEventLogged(const LoggedEvent &event);

  signals:
    void statusChanged(const tc::LinkStatus &status);
    void commandAnswered(const QString &text);
    // New settings were taken (apply): what other services publish goes again.
    void applied();
    // The configs of a station no longer published are about to be removed, for the
    // entities other services announced for it to go first.
    void discoveryRemoved(uint8_t station);

  private:
    enum class Reported { Off, Starting, Connected, NotConnected };

    int64_t nowMs() const { return m_clock.elapsed(); }
    void send(OutMessage message);
    void onLinkStatus(const LinkStatus &status);
    void logEvent(const QString &text);
    // A line of the plant's commands, made by the plant (plantActor).
    void logPlantEvent(const QString &text);
    void forgetStation();
    void publishAvailability();
    void publishDiscovery();
    void publishStation();
    void clearEarlierRuns();
    void askUnit();
    void rememberStations();
    StateContent stateContent() const;
    void onCommand(const InMessage &message);

    MqttLink *m_link;
    PlantCommands *m_commands;
    std::vector<CommandHandler> m_handlers;
    StationPublisher *m_stations;
    std::vector<uint8_t> m_overviewKept; // the overview's stations as last remembered
    QPointer<EventLog> m_log;            // the window may take it down first
    PublishSettings m_settings;
    SettingsCheck m_settingsCheck;
    QString m_prefix;
    std::function<std::optional<uint8_t>()> m_stationSource;
    QElapsedTimer m_clock;
    QTimer m_silence;

    std::optional<uint8_t> m_station; // of the panel's reads
    bool m_block2Stored = false;
    uint8_t m_blocksRead = 0; // bit b: block b stored since the station or the port changed
    std::map<QByteArray, QByteArray> m_values; // the value topics' last payloads
    int64_t m_lastStoredMs = -1; // -1: no reply stored since the port or station changed
    std::optional<bool> m_availabilitySent;
    bool m_discoverySent = false;
    PanelCore *m_core = nullptr;
    int m_decimalPoint = 1;
    // The controller's unit setting ("°C", "°F", "" for none or unknown) once its read ended.
    std::optional<QString> m_unit;
    bool m_unitAsked = false;
    QByteArray m_lastState; // for the next settings
    // On change: the last state sent, and when (nowMs); -1: none yet.
    TRegisterImage m_sentImage{};
    QByteArray m_sentGroups; // with on change: the parameters and program of the last state
    int64_t m_sentStateMs = -1;

    LinkStatus m_status;
    QString m_lastError;
    Reported m_reported = Reported::Off;
};

} // namespace tc
