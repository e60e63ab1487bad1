/*
 * Runs a restore as a chain of callbacks: a full read, a plan, a write and a read back for each
 * chosen item, and a closing read. controllerRead receives the result of both full reads, and
 * m_phase tells it which one has ended. While writing, m_at points at the current item: writeNext
 * prepares it, the callbacks settle it, and record moves m_at on. Silence and busy answers share
 * one clock, m_troubleSince, which bounds the wait. A restore finishes through end, which clears
 * m_running so that late callbacks return at once.
 */
#include "params/parameter_restore.h"

#include "line/line_master.h"
#include "record/event_log.h"

#include <QDateTime>

namespace tc {

namespace {

// Busy asks for patience, so it is handled like silence; another exception in answer to a write is
// a final refusal.
bool Busy(const LineOutcome &o) {
    return o.result == RequestResult::Exception && o.exceptionCode == kBusyException;
}

} // namespace

ParameterRestore::ParameterRestore(LineMaster &line, const RegisterLayout &layout, EventLog *log,
                                   QObject *parent)
    : QObject(parent), m_line(line), m_layout(layout), m_log(log), m_reader(line, layout) {
    connect(&m_reader, &ParameterReader::finished, this, &ParameterRestore::controllerRead);
    connect(&m_line, &LineMaster::requestEnded, this, &ParameterRestore::lineEnded);
}

// Station 1 stands in when the line master has none. It is asked again for each request and event,
// not fixed at the start.
uint8_t ParameterRestore::station() const { return m_line.station().value_or(1); }

// Copies the file set and the options, so the caller's need not outlive the call. Phase and
// m_running are set before the reader starts, because controllerRead drops a result that comes
// while m_running is false.
void ParameterRestore::start(const ParameterSet &file, const Options &options) {
    m_file = file;
    m_options = options;
    m_plan = {};
    m_chosen.clear();
    m_results.clear();
    m_summary = {};
    m_finalCompare.clear();
    m_stopReason.clear();
    m_at = 0;
    m_failed = false;
    m_echoed = false;
    m_writeInDoubt = false;
    m_readingBack = false;
    m_troubleSince.invalidate();
    m_saidWaiting = false;
    m_running = true;
    m_cancelled = false;
    m_phase = Phase::ReadBefore;
    m_reader.start();
}

void ParameterRestore::cancel() {
    if (!m_running || m_cancelled)
        return;
    m_cancelled = true;
    // No request is pending in Preview whose callback could end the restore, so it ends here.
    if (m_phase == Phase::Preview)
        return end(Ending::Cancelled, QStringLiteral("未完成（已取消）：未写入任何项"));
    if (m_reader.running())
        return m_reader.cancel();
    // A read back is let end, so that its write is known. Any other request queued or waiting
    // to be asked again never goes out; the one on the line ends first.
    if (!m_readingBack && m_line.onLineId() != m_requestId)
        m_line.cancel(m_requestId);
}

// Every request of the restore passes here before its own callback: a silence or a busy
// answer is said at once, and the first answer after it ends the wait.
void ParameterRestore::lineEnded(const LineRequest &request, const LineOutcome &o) {
    if (!m_running || request.source != RequestSource::ParameterWindow)
        return;
    if (o.result == RequestResult::NoAnswer || Busy(o)) {
        // Repeated trouble does not restart the clock, so giveUpMs covers the whole wait.
        if (!m_troubleSince.isValid())
            m_troubleSince.start();
        if (!m_saidWaiting) {
            m_saidWaiting = true;
            emit waiting(Busy(o) ? QStringLiteral("控制器忙（异常 06），等待中…")
                                 : QStringLiteral("控制器无应答，等待中…"));
        }
    } else if (o.result == RequestResult::Answered && m_saidWaiting) {
        m_saidWaiting = false;
        emit waitOver();
    }
}

bool ParameterRestore::givenUp() const {
    return m_troubleSince.isValid() && m_troubleSince.elapsed() >= m_options.giveUpMs;
}

QString ParameterRestore::givenUpText() const {
    return (m_busy ? QStringLiteral("控制器 %1 秒内一直忙，已放弃")
                   : QStringLiteral("控制器 %1 秒无应答，已放弃"))
        .arg(m_options.giveUpMs / 1000.0);
}

void ParameterRestore::controllerRead(bool ok, const QString &error) {
    if (!m_running)
        return;
    // A failed read is repeated while the trouble clock is valid and giveUpMs is not used up. If
    // no silent or busy answer started the clock, the failure is final.
    const bool retry = !ok && !m_cancelled && m_troubleSince.isValid() && !givenUp();
    if (retry) // silent or busy: asked again until it answers or is given up
        return QTimer::singleShot(0, this, [this] {
            // A cancel can come before the timer fires, when the reader is not running and cannot
            // report it. controllerRead is then called directly, and m_cancelled keeps it from
            // trying again.
            if (m_running && !m_cancelled)
                m_reader.start();
            else if (m_running)
                controllerRead(false, QStringLiteral("已取消"));
        });
    // The writes are settled by now, so a failed or cancelled closing read does not change the
    // ending: the comparison stays empty and the error joins the text.
    if (m_phase == Phase::ReadAfter) {
        if (ok) {
            m_finalCompare = CompareSets(m_file, m_reader.set(), &m_layout);
            for (CompareRow &row : m_finalCompare)
                for (const ItemResult &r : m_results)
                    if (r.name == row.name)
                        row.outcome =
                            QStringLiteral("%1：%2").arg(ItemOutcomeText(r.outcome), r.text);
        }
        QString text = m_summary.text();
        if (!ok)
            text += QStringLiteral("；最后比较失败：") + error;
        return end(m_summary.complete() ? Ending::Done : Ending::Incomplete, text);
    }
    if (!ok) {
        if (m_cancelled)
            return end(Ending::Cancelled, QStringLiteral("未完成（已取消）：未写入任何项"));
        return end(Ending::Failed, QStringLiteral("未完成（%1）：未写入任何项")
                                       .arg(m_troubleSince.isValid() ? givenUpText() : error));
    }
    m_troubleSince.invalidate();
    m_before = m_reader.set();
    const ParameterEntry *status = m_before.find(QStringLiteral("StatusWord"));
    const uint16_t lamps = status ? status->raw : 0;
    // Auto-tune is tested first and has no override: 0x8400 has both lamps set and ends Refused
    // even with allowRunningProgram, while 0x8000 alone ends NeedsConfirmation unless that option
    // is set.
    if (lamps & kAutoTuneLamp)
        return end(Ending::Refused,
                   QStringLiteral("未完成：自整定（AT）正在运行，不能恢复，未写入任何项"));
    // This ends the run and does not pause it: once the operator agrees, start has to be called
    // again with the option set, and the controller is read anew.
    if ((lamps & kProgramLamp) && !m_options.allowRunningProgram)
        return end(Ending::NeedsConfirmation, QStringLiteral("程序正在运行"));
    m_plan = PlanRestore(m_file, m_before, m_layout, m_options.panelVersion);
    if (m_options.confirmFirst) {
        m_phase = Phase::Preview;
        return emit planReady();
    }
    QSet<QString> all;
    for (const PlannedWrite &w : m_plan.writes)
        all.insert(w.name);
    writeChosen(all);
}

void ParameterRestore::confirm(const QSet<QString> &chosen) {
    if (m_running && m_phase == Phase::Preview)
        writeChosen(chosen);
}

void ParameterRestore::writeChosen(const QSet<QString> &chosen) {
    QString signature;
    if (m_gate) {
        const GateAnswer answer =
            m_gate(UserAction::RestoreParameters,
                   QStringLiteral("参数恢复（文件 %1）").arg(m_options.fileName));
        if (!answer.go)
            return end(Ending::Refused, QStringLiteral("未写入：") + answer.refusal);
        signature = answer.signature;
    }
    // Walking the plan keeps its order and ignores chosen names that it does not contain.
    for (const PlannedWrite &w : m_plan.writes)
        if (chosen.contains(w.name))
            m_chosen.push_back(w);
    // Held back items reach the summary as Refused but leave m_failed alone, so stopOnFailure
    // reacts to attempted writes and not to these.
    for (const HeldBack &h : m_plan.held) {
        ItemResult r{h.name, false, QStringLiteral("不恢复：") + h.reason, ItemOutcome::Refused};
        m_results.push_back(r);
        emit itemDone(r);
    }
    logEvent(QStringLiteral("恢复开始（文件 %1，配置 %2）：%3 项待写入，%4 项不能恢复，%5 项未选")
                 .arg(m_options.fileName, m_layout.profileName())
                 .arg(m_chosen.size())
                 .arg(m_plan.held.size())
                 .arg(m_plan.writes.size() - m_chosen.size()) +
             (signature.isEmpty() ? QString() : QStringLiteral("；") + signature));
    m_phase = Phase::Writing;
    emit progress(0, static_cast<int>(m_chosen.size()));
    writeNext();
}

void ParameterRestore::writeNext() {
    if (m_cancelled)
        return finishWithSummary(QStringLiteral("已取消"), false);
    // A failure of the last item leaves nothing to stop and ends normally. Of 5 items, a failure
    // at index 2 moves m_at to 3 and leaves two untried; one at index 4 moves it to 5 and falls
    // through to the next test.
    if (m_at < m_chosen.size() && m_options.stopOnFailure && m_failed)
        return finishWithSummary(QStringLiteral("遇到失败即停止"), true);
    if (m_at >= m_chosen.size())
        return finishWithSummary({}, true);
    // The flags and the clock belong to one item, so each gets its own giveUpMs. A repeated write
    // calls sendWrite directly and keeps the clock; otherwise a write that is lost again and again
    // would be sent without end.
    m_echoed = false;
    m_writeInDoubt = false;
    m_busy = false;
    m_troubleSince.invalidate();
    sendWrite();
}

void ParameterRestore::sendWrite() {
    const PlannedWrite &w = m_chosen[m_at];
    LineRequest request;
    request.kind = RequestKind::Write;
    request.purpose = RequestPurpose::RestoreWrite;
    request.station = station();
    request.first = static_cast<uint16_t>(w.writeRegister);
    request.value = w.word;
    request.source = RequestSource::ParameterWindow;
    request.item = w.name;
    request.shownBefore = w.controllerNow;
    request.sentShown = w.written;
    request.retryWhenBusy = true;
    m_readingBack = false;
    m_requestId = m_line.submit(request, [this](const LineOutcome &o) { writeDone(o); });
}

void ParameterRestore::writeDone(const LineOutcome &o) {
    if (!m_running)
        return;
    // The item is not recorded here: m_at still points at it, and finishWithSummary marks it
    // NotTried.
    if (o.result == RequestResult::Cancelled) {
        m_cancelled = true;
        return writeNext();
    }
    if (o.result == RequestResult::Answered) {
        // An echoed write is not sent again, whatever the read back shows.
        m_echoed = true;
        return readBack();
    }
    if (o.result == RequestResult::Exception && !Busy(o))
        return report(ItemOutcome::Refused,
                      QStringLiteral("控制器拒绝写入：%1").arg(OutcomeText(o)));
    // Silent, busy past its retries, or an answer that is not the echo: whether the write took
    // is told by a read of the item.
    m_writeInDoubt = m_writeInDoubt || !Busy(o);
    m_busy = Busy(o);
    inDoubt();
}

void ParameterRestore::readBack() {
    const PlannedWrite &w = m_chosen[m_at];
    // The item is read at its read register, which need not be the one written. A planned item
    // must have an entry in this layout.
    const LayoutItem &l = *m_layout.find(w.name);
    LineRequest request;
    request.kind = RequestKind::Read;
    request.purpose = RequestPurpose::ReadBack;
    request.station = station();
    request.first = static_cast<uint16_t>(l.readRegister);
    request.count = 1;
    request.source = RequestSource::ParameterWindow;
    request.item = w.name;
    request.expected = w.word;
    request.expectLowByte = l.lowByte;
    request.shownFactor = ScaleDivisor(l.scale, static_cast<uint8_t>(m_before.decimalPoint));
    m_readingBack = true;
    m_requestId = m_line.submit(request, [this](const LineOutcome &r) { readBackDone(r); });
}

void ParameterRestore::readBackDone(const LineOutcome &o) {
    if (!m_running)
        return;
    m_readingBack = false;
    // With neither an echo nor a write in doubt, nothing was stored and the item can stay untried.
    // Otherwise a cancelled read goes on to inDoubt, as the value is still unknown.
    if (o.result == RequestResult::Cancelled && !m_echoed && !m_writeInDoubt) {
        m_cancelled = true;
        return writeNext();
    }
    if (o.result != RequestResult::Answered || o.registers.empty())
        return inDoubt();
    const PlannedWrite &w = m_chosen[m_at];
    const LayoutItem &l = *m_layout.find(w.name);
    const ParameterEntry *before = m_before.find(w.name);
    // For a low byte item the upper byte is masked off on both sides: 0x1205 read back becomes 5
    // and matches a written 5.
    const uint16_t mask = l.lowByte ? 0xFF : 0xFFFF;
    const uint16_t word = o.registers[0] & mask;
    const QString shown = ValueText(l, word, m_before.decimalPoint);
    if (word == (w.word & mask))
        return report(ItemOutcome::Written,
                      m_echoed ? QStringLiteral("已确认，回读 %1").arg(shown)
                               : QStringLiteral("写入的应答丢失，回读 %1 与文件一致").arg(shown));
    // Say 250 stood there and 300 was sent without an echo: reading 300 is Written, 250 sends the
    // write again, and 280 is DiffersAfterWrite. After an echo, 250 is DiffersAfterWrite too.
    if (!m_echoed && before && word == before->raw) {
        // The write never took: the controller answers again, so it is sent again.
        m_writeInDoubt = false;
        if (m_cancelled)
            return writeNext();
        return sendWrite();
    }
    report(ItemOutcome::DiffersAfterWrite,
           QStringLiteral("%1，但控制器显示 %2（被限幅或拒收）")
               .arg(m_echoed ? QStringLiteral("已确认") : QStringLiteral("写入无应答"), shown));
}

// The controller did not answer the item's write or its read back, or was busy: it is asked
// again by a read of the item until it answers or is given up.
void ParameterRestore::inDoubt() {
    if (!m_troubleSince.isValid()) // a refused or garbled answer: given up as a silence is
        m_troubleSince.start();
    if (m_cancelled || givenUp()) {
        const QString reason = m_cancelled ? QStringLiteral("已取消") : givenUpText();
        // An echoed or unanswered write may have changed the controller, so its value is unknown.
        // record also moves m_at past the item, which keeps finishWithSummary from listing it
        // again as NotTried.
        if (m_echoed || m_writeInDoubt)
            record(ItemOutcome::NoAnswer, QStringLiteral("%1，值未知：%2")
                                              .arg(m_echoed ? QStringLiteral("已确认，未能回读")
                                                            : QStringLiteral("写入无应答"),
                                                   reason));
        else if (m_busy) // answered, and refused: nothing was stored
            record(ItemOutcome::Refused, QStringLiteral("控制器忙（异常 06）：%1").arg(reason));
        return finishWithSummary(reason, false);
    }
    readBack();
}

void ParameterRestore::record(ItemOutcome outcome, const QString &text) {
    const PlannedWrite &w = m_chosen[m_at];
    ItemResult r{w.name, outcome == ItemOutcome::Written, text, outcome};
    m_results.push_back(r);
    // A clamped value counts as a failure too, although the controller took the write.
    if (outcome != ItemOutcome::Written)
        m_failed = true;
    logEvent(
        QStringLiteral("恢复（文件 %1）：写入 %2（寄存器 %3，站 %4）：原值 %5，发送 %6（%7）：%8")
            .arg(m_options.fileName, w.name)
            .arg(w.writeRegister)
            .arg(station())
            .arg(w.controllerNow)
            .arg(w.word)
            .arg(w.written, text));
    emit itemDone(r);
    ++m_at;
    emit progress(static_cast<int>(m_at), static_cast<int>(m_chosen.size()));
}

void ParameterRestore::report(ItemOutcome outcome, const QString &text) {
    record(outcome, text);
    writeNext();
}

void ParameterRestore::finishWithSummary(const QString &stopReason, bool afterRead) {
    // Items not reached get a result, but no itemDone signal and no event.
    for (size_t i = m_at; i < m_chosen.size(); ++i) {
        ItemResult r{m_chosen[i].name, false, QStringLiteral("未尝试"), ItemOutcome::NotTried};
        m_results.push_back(r);
    }
    m_at = m_chosen.size();
    m_summary = {};
    for (const ItemResult &r : m_results)
        m_summary.add(r.name, r.outcome);
    m_summary.stopReason = stopReason;
    // The closing read has a fresh giveUpMs, and controllerRead then chooses the ending. After a
    // cancel or a give-up it is left out, so nothing more is sent.
    if (afterRead) {
        m_phase = Phase::ReadAfter;
        m_troubleSince.invalidate();
        return m_reader.start();
    }
    end(m_cancelled ? Ending::Cancelled : Ending::Incomplete, m_summary.text());
}

void ParameterRestore::end(Ending ending, const QString &text) {
    if (!m_running)
        return;
    // Cleared before the signals go out, so a slot of finished sees running() false, and a second
    // call of end does nothing.
    m_running = false;
    m_phase = Phase::Idle;
    if (m_saidWaiting) {
        m_saidWaiting = false;
        emit waitOver();
    }
    logEvent(QStringLiteral("恢复结束（文件 %1）：%2").arg(m_options.fileName, text));
    emit finished(ending, text);
}

void ParameterRestore::logEvent(const QString &text) {
    if (m_log)
        m_log->append(EventKind::Write, QDateTime::currentMSecsSinceEpoch(), station(), text);
}

} // namespace tc

#include "moc_parameter_restore.cpp"
