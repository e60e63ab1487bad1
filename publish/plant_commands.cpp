/*
 * Runs commands that arrive as MQTT messages: it checks one, submits it to the controller's line
 * as a write and publishes the outcome as JSON. handle() takes a message through refusal(), the
 * role check and the budget, then either answers "refused" or submits the write. The rest is
 * driven by callbacks: written() finishes a program command at once, but follows a set value with
 * a read of the same register, which readBack() compares. m_running holds the one command under
 * way from its submission until its answer, and further commands are refused meanwhile.
 */
#include "publish/plant_commands.h"

#include "core/panel_core.h"
#include "publish/command_reader.h"
#include "record/local_time_text.h"
#include "write/encode_set_value.h"
#include "write/write_targets.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace tc {

namespace {

constexpr uint16_t kSvRegister = 1; // written and read back there

// Used in both the result's JSON and the budget key, so changing a word here also changes which
// budget is counted.
const char *ItemWord(CommandItem item) { return item == CommandItem::SetValue ? "sv" : "program"; }

QString ItemName(CommandItem item) {
    return item == CommandItem::SetValue ? QStringLiteral("SV") : QStringLiteral("程序命令");
}

// "SV 35.5", or the program command as its button reads ("RUN").
template <typename Run> QString CommandText(const Run &run) {
    return run.item == CommandItem::SetValue ? QStringLiteral("SV ") + run.shown : run.shown;
}

// Factor 10 means one decimal: a register of 355 comes in as 35.5 and gives "35.5"; with factor 1
// it gives "355".
QString Shown(double value, int factor) {
    return QString::number(value, 'f', factor == 10 ? 1 : 0);
}

} // namespace

// "reason" and "read_back" are left out when empty, so a reader of the result must expect them to
// be missing.
QByteArray CommandResultJson(const QString &clientId, CommandItem item, const QByteArray &value,
                             const char *result, const QString &reason, const QString &readBack,
                             int64_t wallMs) {
    QJsonObject o{
        {QStringLiteral("time"),      QString::fromLatin1(LocalTimeText(wallMs))},
        {QStringLiteral("client_id"), clientId                                  },
        {QStringLiteral("command"),   QString::fromLatin1(ItemWord(item))       },
        {QStringLiteral("value"),     QString::fromUtf8(value)                  },
        {QStringLiteral("result"),    QString::fromLatin1(result)               },
    };
    if (!reason.isEmpty())
        o[QStringLiteral("reason")] = reason;
    if (!readBack.isEmpty())
        o[QStringLiteral("read_back")] = readBack;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

PlantCommands::PlantCommands(QObject *parent) : QObject(parent) {
    m_refusalWindow.setSingleShot(true);
    connect(&m_refusalWindow, &QTimer::timeout, this,
            [this] { logRefusalSummary(m_refusals.close()); });
}

void PlantCommands::setBudgetPath(const QString &path) {
    m_budget = WriteBudget(path);
    // Loading is left to handle(), which has the wall time that load() needs.
    m_budgetLoaded = false;
}

// One budget per item and topic prefix, shared by every panel of the user on this computer.
QString PlantCommands::budgetKey(CommandItem item, const QString &prefix) const {
    QString key = QString::fromLatin1(ItemWord(item)) + QLatin1Char(' ') + prefix;
    // Keeps the key on one line; prefixes that differ only in a newline against a space share a
    // budget.
    key.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return key;
}

// Returns the first reason not to run the command, or an empty string to accept it. It spends no
// budget, and fills run's factor, raw and shown only once the payload has been read.
QString PlantCommands::refusal(const CommandTopic &topic, const InMessage &message,
                               const Facts &facts, Running &run) const {
    // A broker delivers a retained message again at a new subscription, so running it would repeat
    // an old command.
    if (message.retained)
        return QStringLiteral("保留消息中的命令不执行");
    if (!facts.enabled)
        return QStringLiteral("本面板未启用远程命令");
    const bool listed = std::find(facts.overviewStations.begin(), facts.overviewStations.end(),
                                  topic.station) != facts.overviewStations.end();
    // Being on the overview only changes the wording; the next check would refuse another station
    // anyway.
    if (listed && facts.station && *facts.station != topic.station)
        return QStringLiteral("站 %1 属于总览，总览只读；远程命令只发往本面板的站 %2")
            .arg(topic.station)
            .arg(*facts.station);
    // Everything below, and handle() after an accepted command, dereferences m_core and relies on
    // this check.
    if (!m_core || !facts.station || *facts.station != topic.station)
        return QStringLiteral("站 %1 不是本面板正在读取的控制器").arg(topic.station);
    if (!m_core->line().communication())
        return QStringLiteral("通讯未开");
    if (!facts.controllerAnswers)
        return QStringLiteral("控制器无应答（%1 秒内没有回答），未写入").arg(3);
    // There is a single slot: a second command would overwrite the one whose callbacks are still
    // to come.
    if (m_running)
        return QStringLiteral("上一条远程命令尚未完成");
    int decimals = 0;
    if (topic.item == CommandItem::SetValue) {
        if (!facts.decimalPointKnown)
            return DecimalPointUnknownText();
        // Any DecimalPoint other than 1 is treated as no decimals.
        decimals = m_core->state().RegisterImage.DecimalPoint == 1 ? 1 : 0;
    }
    // Only the start of a long payload reached the panel; no command is that long.
    if (message.payloadSize > message.payload.size())
        return QStringLiteral("过长（共 %1 字节），不是命令").arg(message.payloadSize);
    const CommandReading reading = ReadCommandPayload(topic.item, message.payload, decimals);
    if (!reading.taken())
        return reading.refusal;
    run.factor = decimals == 1 ? 10 : 1;
    run.raw = reading.raw;
    run.shown = reading.shown;
    // With a budget of 10, the command that finds 9 used passes and the one that finds 10 is
    // refused; a budget of 0 refuses all.
    if (m_budget.used(budgetKey(topic.item, facts.prefix), m_wallMs) >= facts.budget)
        return QStringLiteral("超出写入预算：%1 每小时最多写入 %2 次")
            .arg(ItemName(topic.item))
            .arg(facts.budget);
    return {};
}

void PlantCommands::handle(const InMessage &message, const Facts &facts) {
    // Messages dropped unread, beyond those waiting for the window thread: counted only.
    if (message.droppedBefore > 0) {
        // Counted before the topic is parsed, so the drops are reported even if this message is no
        // command.
        m_refusals.count(QStringLiteral("来不及处理，未读即丢弃（无应答）"), message.droppedBefore,
                         facts.nowMs);
        logRefusalSummary(m_refusals.summary());
        armRefusalWindow(facts.nowMs);
    }
    const std::optional<CommandTopic> topic = ParseCommandTopic(facts.prefix, message.topic);
    if (!topic)
        return;
    // Set before refusal(), which looks up the budget at this time.
    m_wallMs = facts.wallMs != 0 ? facts.wallMs : QDateTime::currentMSecsSinceEpoch();
    if (!m_budgetLoaded) {
        m_budget.load(m_wallMs);
        m_budgetLoaded = true;
    }

    Running run;
    // Filled in before the checks, because a refusal is answered from run too.
    run.item = topic->item;
    run.station = topic->station;
    run.value = QuoteOutside(message.payload, message.payloadSize).toUtf8();
    run.clientId = facts.clientId;
    run.prefix = facts.prefix;
    QString why = refusal(*topic, message, facts, run);
    if (why.isEmpty() && m_roleCheck)
        why = m_roleCheck(topic->item, facts.clientId);
    const QString key = budgetKey(topic->item, facts.prefix);
    // Noted last, so a refused command costs nothing, but before the write, so one that then fails
    // on the line still counts.
    if (why.isEmpty() && !m_budget.note(key, m_wallMs))
        why = QStringLiteral("写入预算文件 %1 无法写入，未写入").arg(m_budget.path());
    if (!why.isEmpty()) {
        m_lastAnswer =
            QStringLiteral("MQTT（%1）：远程命令 %2 “%3”被拒绝：%4")
                .arg(facts.clientId, ItemName(topic->item), QString::fromUtf8(run.value), why);
        // The log may fold this refusal into a summary; the signal and the published answer still
        // go out for each one.
        logRefusal(m_lastAnswer, why, facts.nowMs);
        emit answered(m_lastAnswer);
        answer(run, "refused", why);
        return;
    }
    if (m_log)
        m_log(QStringLiteral("MQTT（%1）：远程命令 %2，发往站 %3（本小时第 %4 次，最多 %5 次）")
                  .arg(facts.clientId, CommandText(run))
                  .arg(run.station)
                  .arg(m_budget.used(key, m_wallMs))
                  .arg(facts.budget));

    const TRegisterImage &image = m_core->state().RegisterImage;
    LineRequest request;
    request.kind = RequestKind::Write;
    request.source = RequestSource::Plant;
    request.station = run.station;
    if (run.item == CommandItem::SetValue) {
        request.purpose = RequestPurpose::PlantCommand;
        request.first = kSvRegister;
        request.item = QStringLiteral("SV");
        // Dividing as double keeps the decimal: 355 / 10 in integers would show 35.0.
        request.shownBefore = Shown(image.SV / double(run.factor), run.factor);
        request.sentShown = run.shown;
    } else {
        request.purpose = RequestPurpose::PlantCommand;
        request.first = static_cast<uint16_t>(kProgramRegister);
        request.item = run.shown;
        request.sentShown = run.shown;
    }
    request.value = run.raw;
    // Set before submit(), so that written() finds it however soon the outcome comes.
    m_running = run;
    // The outcome may come after this object is gone; the QPointer is then null and the outcome is
    // ignored.
    m_core->line().submit(request, [self = QPointer<PlantCommands>(this)](const LineOutcome &o) {
        if (self)
            self->written(o);
    });
}

// A refusal's line, or its count in the summary of its window (RefusalLog).
void PlantCommands::logRefusal(const QString &line, const QString &why, int64_t nowMs) {
    const bool own = m_refusals.admit(why, nowMs);
    // Written ahead of the new line, so a summary that is due stands before the refusal that
    // follows it.
    logRefusalSummary(m_refusals.summary());
    if (own && m_log)
        m_log(line);
    armRefusalWindow(nowMs);
}

// The summary is written when the window is over, whether another refusal comes or not.
void PlantCommands::armRefusalWindow(int64_t nowMs) {
    // Restarts the one timer with the time left: an end at 61000 seen at 60000 gives 1000 ms, and
    // an end already past gives 0. nowMs must be on the clock given to m_refusals.
    if (m_refusals.windowOpen())
        m_refusalWindow.start(
            static_cast<int>(std::max<int64_t>(0, m_refusals.windowEndMs() - nowMs)));
}

void PlantCommands::logRefusalSummary(const std::optional<QString> &summary) {
    if (summary && m_log)
        m_log(QStringLiteral("MQTT：%1").arg(*summary));
}

void PlantCommands::written(const LineOutcome &outcome) {
    if (!m_running)
        return;
    // Copied, because the slot is cleared before the answer that still needs its contents.
    const Running run = *m_running;
    if (outcome.result != RequestResult::Answered) {
        m_running.reset();
        answer(run, "failed", OutcomeText(outcome));
        return;
    }
    // A program command is done once the write is answered; it has no read-back.
    if (run.item == CommandItem::Program) {
        m_running.reset();
        answer(run, "done", {});
        return;
    }
    // m_running stays set during the read-back, so no new command can change SV between the write
    // and the comparison.
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ReadBack;
    request.source = RequestSource::Plant;
    request.station = run.station;
    request.first = kSvRegister;
    request.count = 1;
    request.item = QStringLiteral("SV");
    request.expected = run.raw;
    request.shownFactor = run.factor;
    m_core->line().submit(request, [self = QPointer<PlantCommands>(this)](const LineOutcome &o) {
        if (self)
            self->readBack(o);
    });
}

void PlantCommands::readBack(const LineOutcome &outcome) {
    if (!m_running)
        return;
    const Running run = *m_running;
    m_running.reset();
    // An answer without registers counts as a failed read-back, which also protects front() below.
    if (outcome.result != RequestResult::Answered || outcome.registers.empty()) {
        answer(run, "failed", QStringLiteral("已确认，回读失败：%1").arg(OutcomeText(outcome)));
        return;
    }
    const uint16_t back = outcome.registers.front();
    // The register is signed for display: 65486 is -50, shown as "-5.0" with factor 10.
    const QString shown = Shown(static_cast<int16_t>(back) / double(run.factor), run.factor);
    if (back == run.raw)
        answer(run, "done", {}, shown);
    else
        answer(run, "differs", QStringLiteral("已确认，但控制器显示 %1").arg(shown), shown);
}

void PlantCommands::answer(const Running &run, const char *result, const QString &reason,
                           const QString &readBack) {
    // handle() has already passed refusals to the refusal log; a line here would defeat its
    // folding.
    if (m_log && qstrcmp(result, "refused") != 0)
        m_log(
            QStringLiteral("MQTT（%1）：远程命令 %2 %3")
                .arg(run.clientId, CommandText(run),
                     qstrcmp(result, "done") == 0
                         ? (readBack.isEmpty() ? QStringLiteral("已完成")
                                               : QStringLiteral("已完成，回读为 %1").arg(readBack))
                         : QStringLiteral("未完成：%1").arg(reason)));
    if (!m_send)
        return;
    // Goes out under the prefix the command came with, even if the settings changed meanwhile, and
    // not retained, so a later subscriber is not handed an old result.
    m_send({MessageKind::Event, StationTopic(run.prefix, run.station, "command/result"),
            CommandResultJson(run.clientId, run.item, run.value, result, reason, readBack,
                              QDateTime::currentMSecsSinceEpoch()),
            false});
}

} // namespace tc

#include "moc_plant_commands.cpp"
