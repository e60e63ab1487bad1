#pragma once
#include "publish/publish_messages.h"
#include "publish/refusal_log.h"
#include "publish/write_budget.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tc {

class PanelCore;
struct LineOutcome;

// Commands from the plant (P/S/command/sv and P/S/command/program, see publish_messages.h),
// each answered on P/S/command/result and written into the event log as "MQTT（客户端 ID）：…".
// A command is refused, and says why, when
//   - it came as a retained message (a command left on the broker is never run again),
//   - commands are not turned on in the panel's settings,
//   - S is not the station the panel reads (one of the overview's other stations is named as
//     such: the overview is read-only), communication is off, or the controller has not
//     answered for 3 s,
//   - another command from the plant is still on its way,
//   - a set value: the decimal point is not known yet, or the payload is not read exactly as
//     a set value (ReadSetValue: ASCII digits, at most the controller's decimals, within
//     -1999 to 9999 on the register, -199.9 to 999.9 with one decimal),
//   - a program command: it is not exactly "RUN" or "STOP" (ReadProgramWord),
//   - its item already had Facts::budget writes within the last hour (EEPROM wear; the
//     settings' commandBudget, 10 unless changed), counted on disk across restarts
//     (WriteBudget), or the budget's file cannot be written.
// A refused command is answered on the result topic and logged once, its payload quoted at
// most 64 characters long (QuoteOutside); beyond 5 refusals in 10 s the log gets one summary
// line for the rest (RefusalLog), so a flood of commands cannot fill the disk.
// Otherwise it is one write request of the line master (source Plant), confirmed by its echo;
// a set value is then read back from register 1 and the result says what the controller
// shows. The core announces the write, its end and its read-back like any job's, so the
// event log and the traffic monitor have them too.
class PlantCommands : public QObject {
    Q_OBJECT
  public:
    static constexpr int64_t kHourMs = 3'600'000;

    // What the publisher knows when a command comes.
    struct Facts {
        bool enabled = false;
        QString clientId;
        QString prefix;
        std::optional<uint8_t> station; // polled
        bool controllerAnswers = false;
        bool decimalPointKnown = false;
        int budget = 10; // writes per item per hour
        // The overview's stations: read-only, a command for one of them is refused.
        std::vector<uint8_t> overviewStations;
        int64_t nowMs = 0;  // monotonic
        int64_t wallMs = 0; // the wall clock, for the write budget on disk (0: now)
    };

    explicit PlantCommands(QObject *parent = nullptr);

    void setCore(PanelCore *core) { m_core = core; }
    void setSender(std::function<void(OutMessage)> send) { m_send = std::move(send); }
    void setLogger(std::function<void(const QString &)> log) { m_log = std::move(log); }
    // Where the write budget is kept (WriteBudget::DefaultPath unless set); read at the first
    // command.
    void setBudgetPath(const QString &path);
    // With users on, the plant's commands need a role too: asked after every other check with
    // the client id the command came through, empty when that client may give it, else why
    // not (refused, answered and logged as any refusal). None: no role is asked.
    using RoleCheck = std::function<QString(CommandItem item, const QString &clientId)>;
    void setRoleCheck(RoleCheck check) { m_roleCheck = std::move(check); }
    // The role check's answer for a command of item through clientId (empty with none set):
    // the alarms' acknowledgement asks it too.
    QString roleRefusal(CommandItem item, const QString &clientId) const {
        return m_roleCheck ? m_roleCheck(item, clientId) : QString();
    }
    // The last command's line of the event log ("MQTT（…）：远程命令 SV 35.5 已完成，回读为 35.5").
    QString lastAnswer() const { return m_lastAnswer; }

  signals:
    void answered(const QString &text);

  public:
    void handle(const InMessage &message, const Facts &facts);

  private:
    struct Running {
        CommandItem item = CommandItem::SetValue;
        uint8_t station = 0;
        QByteArray value; // as sent by the plant
        QString shown;    // as written, in the panel's form
        uint16_t raw = 0;
        int factor = 1;
        QString clientId;
        QString prefix;
    };

    QString refusal(const CommandTopic &topic, const InMessage &message, const Facts &facts,
                    Running &run) const;
    void written(const LineOutcome &outcome);
    void readBack(const LineOutcome &outcome);
    void answer(const Running &run, const char *result, const QString &reason,
                const QString &readBack = {});
    QString budgetKey(CommandItem item, const QString &prefix) const;
    void logRefusal(const QString &line, const QString &why, int64_t nowMs);
    void logRefusalSummary(const std::optional<QString> &summary);
    void armRefusalWindow(int64_t nowMs);

    PanelCore *m_core = nullptr;
    std::function<void(OutMessage)> m_send;
    std::function<void(const QString &)> m_log;
    RoleCheck m_roleCheck;
    std::optional<Running> m_running;
    QString m_lastAnswer;
    WriteBudget m_budget;
    bool m_budgetLoaded = false;
    int64_t m_wallMs = 0; // of the command being handled
    RefusalLog m_refusals{QStringLiteral("远程命令")};
    QTimer m_refusalWindow; // sums the refusals up when their window is over
};

// {"time":"…","client_id":"tcpanel-…","command":"sv","value":"30.5","result":"refused",
//  "reason":"…"}; "read_back" is there for a set value read back.
QByteArray CommandResultJson(const QString &clientId, CommandItem item, const QByteArray &value,
                             const char *result, const QString &reason, const QString &readBack,
                             int64_t wallMs);

} // namespace tc
