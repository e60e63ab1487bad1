#include "params/parameter_restore.h"

#include "line/line_master.h"
#include "record/event_log.h"

#include <QDateTime>
#include <algorithm>
#include <optional>

namespace tc {

ParameterRestore::ParameterRestore(LineMaster &line, const RegisterLayout &layout, EventLog *log,
                                   QObject *parent)
    : QObject(parent), m_line(line), m_layout(layout), m_log(log), m_reader(line, layout) {
    connect(&m_reader, &ParameterReader::finished, this, &ParameterRestore::controllerRead);
}

namespace {

// The file's word as the controller will read it. A word scaled by the decimal point means
// another value at another decimal point (a set value of 100 saved at 0 is "100"; written as
// 100 at 1 it would be 10.0): it is converted to the controller's decimal point when that is
// exact (100 at 0 is 1000 at 1, 250 at 1 is 25 at 0), else there is none (255 at 1, 25.5, has
// no whole value at 0; 4000 at 0 is out of range at 1).
std::optional<uint16_t> WordForController(const LayoutItem &l, uint16_t raw, int fileDp,
                                          int controllerDp) {
    if (l.scale != Scale::DecimalPoint || fileDp == controllerDp)
        return raw;
    const int from = ScaleDivisor(l.scale, static_cast<uint8_t>(fileDp));
    const int to = ScaleDivisor(l.scale, static_cast<uint8_t>(controllerDp));
    const long value = l.item->isSigned && !l.lowByte ? static_cast<int16_t>(raw) : raw;
    if ((value * to) % from != 0)
        return std::nullopt;
    const long word = value * to / from;
    const bool fits = l.item->isSigned && !l.lowByte ? word >= -32768 && word <= 32767
                                                     : word >= 0 && word <= 65535;
    if (!fits)
        return std::nullopt;
    return static_cast<uint16_t>(word);
}

} // namespace

uint8_t ParameterRestore::station() const { return m_line.station().value_or(1); }

void ParameterRestore::start(const ParameterSet &file, const Options &options) {
    m_file = file;
    m_options = options;
    m_plan.clear();
    m_words.clear();
    m_results.clear();
    m_finalCompare.clear();
    m_at = 0;
    m_written = 0;
    m_failures = 0;
    m_running = true;
    m_cancelled = false;
    m_phase = Phase::ReadBefore;
    m_reader.start();
}

void ParameterRestore::cancel() {
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    if (m_reader.running())
        return m_reader.cancel();
    // Queued or waiting to be asked again: it never goes out. The one on the line ends first.
    if (m_line.onLineId() != m_requestId)
        m_line.cancel(m_requestId);
}

void ParameterRestore::controllerRead(bool ok, const QString &error) {
    if (m_phase == Phase::ReadAfter) {
        if (ok)
            m_finalCompare = CompareSets(m_file, m_reader.set());
        const bool stopped = m_options.stopOnFailure && m_failures > 0;
        const QString text = QStringLiteral("已写入 %1 / %2 项，%3 项失败%4")
                                 .arg(m_written)
                                 .arg(m_plan.size())
                                 .arg(m_failures)
                                 .arg(ok ? QString() : QStringLiteral("；最后比较失败：") + error);
        return end(stopped ? Ending::Stopped : Ending::Done, text);
    }
    if (!ok)
        return end(m_cancelled ? Ending::Cancelled : Ending::Failed,
                   m_cancelled ? QStringLiteral("已取消：未写入任何项") : error);
    m_before = m_reader.set();
    const ParameterEntry *status = m_before.find(QStringLiteral("StatusWord"));
    const uint16_t lamps = status ? status->raw : 0;
    if (lamps & kAutoTuneLamp)
        return end(Ending::Refused, QStringLiteral("自整定（AT）正在运行，不能恢复"));
    if ((lamps & kProgramLamp) && !m_options.allowRunningProgram)
        return end(Ending::NeedsConfirmation, QStringLiteral("程序正在运行"));

    std::vector<const LayoutItem *> items;
    for (const LayoutItem &l : m_layout.items())
        items.push_back(&l);
    std::stable_sort(items.begin(), items.end(), [](const LayoutItem *a, const LayoutItem *b) {
        return static_cast<int>(a->item->group) < static_cast<int>(b->item->group);
    });
    for (const LayoutItem *l : items) {
        const ParameterEntry *f = m_file.find(l->name());
        const ParameterEntry *c = m_before.find(l->name());
        if (!f || !c || !f->readable || !c->readable)
            continue;
        const std::optional<uint16_t> word =
            WordForController(*l, f->raw, m_file.decimalPoint, m_before.decimalPoint);
        if (word && *word == c->raw)
            continue; // unchanged items are never written
        QString refusal = m_layout.restoreRefusal(*l);
        if (refusal.isEmpty() && !word)
            refusal = QStringLiteral("文件的小数点为 %1，控制器的为 %2，%3 换算后没有准确的值")
                          .arg(m_file.decimalPoint)
                          .arg(m_before.decimalPoint)
                          .arg(f->text);
        if (!refusal.isEmpty()) {
            ItemResult r{l->name(), false, QStringLiteral("不恢复：") + refusal};
            m_results.push_back(r);
            emit itemDone(r);
            continue;
        }
        m_plan.push_back(l);
        m_words.push_back(*word);
    }
    logEvent(QStringLiteral("恢复开始（文件 %1，配置 %2）：%3 项待写入，%4 项不能恢复")
                 .arg(m_options.fileName, m_layout.profileName())
                 .arg(m_plan.size())
                 .arg(m_results.size()));
    m_phase = Phase::Writing;
    emit progress(0, static_cast<int>(m_plan.size()));
    writeNext();
}

void ParameterRestore::writeNext() {
    if (m_cancelled)
        return end(Ending::Cancelled,
                   QStringLiteral("已取消：已写入 %1 / %2 项").arg(m_written).arg(m_plan.size()));
    if (m_at >= m_plan.size() || (m_options.stopOnFailure && m_failures > 0)) {
        m_phase = Phase::ReadAfter;
        return m_reader.start();
    }
    const LayoutItem &l = *m_plan[m_at];
    LineRequest request;
    request.kind = RequestKind::Write;
    request.purpose = RequestPurpose::RestoreWrite;
    request.station = station();
    request.first = static_cast<uint16_t>(l.writeRegister);
    request.value = m_words[m_at];
    request.source = RequestSource::ParameterWindow;
    request.item = l.name();
    const ParameterEntry *before = m_before.find(l.name());
    request.shownBefore = before ? before->text : QString();
    request.sentShown = ValueText(l, m_words[m_at], m_before.decimalPoint);
    request.retryWhenBusy = true;
    m_requestId = m_line.submit(request, [this](const LineOutcome &o) { writeDone(o); });
}

void ParameterRestore::writeDone(const LineOutcome &o) {
    if (!m_running)
        return;
    if (o.result == RequestResult::Exception && o.exceptionCode == kBusyException)
        return report(false,
                      QStringLiteral("控制器忙（异常 06），重试 %1 次后放弃").arg(o.busyRetries));
    if (o.result == RequestResult::Cancelled) {
        m_cancelled = true;
        return writeNext();
    }
    if (o.result != RequestResult::Answered)
        return report(false, QStringLiteral("写入失败：%1").arg(OutcomeText(o)));
    ++m_written;
    if (m_cancelled)
        return report(true, QStringLiteral("已确认（已取消，未回读）"));
    const LayoutItem &l = *m_plan[m_at];
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ReadBack;
    request.station = station();
    request.first = static_cast<uint16_t>(l.readRegister);
    request.count = 1;
    request.source = RequestSource::ParameterWindow;
    request.item = l.name();
    request.expected = m_words[m_at];
    request.expectLowByte = l.lowByte;
    request.shownFactor = ScaleDivisor(l.scale, static_cast<uint8_t>(m_before.decimalPoint));
    m_requestId = m_line.submit(request, [this](const LineOutcome &r) { readBackDone(r); });
}

void ParameterRestore::readBackDone(const LineOutcome &o) {
    if (!m_running)
        return;
    if (o.result != RequestResult::Answered || o.registers.empty())
        return report(false, QStringLiteral("已确认，回读失败：%1").arg(OutcomeText(o)));
    const LayoutItem &l = *m_plan[m_at];
    const uint16_t word = l.lowByte ? (o.registers[0] & 0xFF) : o.registers[0];
    const QString shown = ValueText(l, word, m_before.decimalPoint);
    if (word == (l.lowByte ? (m_words[m_at] & 0xFF) : m_words[m_at]))
        report(true, QStringLiteral("已确认，回读 %1").arg(shown));
    else
        report(false, QStringLiteral("已确认，但控制器显示 %1（被限幅或拒收）").arg(shown));
}

void ParameterRestore::report(bool ok, const QString &text) {
    const LayoutItem &l = *m_plan[m_at];
    const ParameterEntry *c = m_before.find(l.name());
    ItemResult r{l.name(), ok, text};
    m_results.push_back(r);
    if (!ok)
        ++m_failures;
    logEvent(
        QStringLiteral("恢复（文件 %1）：写入 %2（寄存器 %3，站 %4）：原值 %5，发送 %6（%7）：%8")
            .arg(m_options.fileName, l.name())
            .arg(l.writeRegister)
            .arg(station())
            .arg(c ? c->text : QString())
            .arg(m_words[m_at])
            .arg(ValueText(l, m_words[m_at], m_before.decimalPoint), text));
    emit itemDone(r);
    ++m_at;
    emit progress(static_cast<int>(m_at), static_cast<int>(m_plan.size()));
    writeNext();
}

void ParameterRestore::end(Ending ending, const QString &text) {
    if (!m_running)
        return;
    m_running = false;
    m_phase = Phase::Idle;
    logEvent(QStringLiteral("恢复结束（文件 %1）：%2").arg(m_options.fileName, text));
    emit finished(ending, text);
}

void ParameterRestore::logEvent(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Write, QDateTime::currentMSecsSinceEpoch(), text);
}

} // namespace tc

#include "moc_parameter_restore.cpp"
