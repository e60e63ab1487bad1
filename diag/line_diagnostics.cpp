/*
 * Feeds the panel core's line events to the counters and tells its own listeners about the result.
 * The connections all go through note(), which runs the matching handler, then emits changed(),
 * then hintSaid() if that event produced a hint. Between events, currentHint() and reset() work on
 * the same counters.
 */
#include "diag/line_diagnostics.h"

#include "core/panel_core.h"

namespace tc {

LineDiagnostics::LineDiagnostics(PanelCore *core, QObject *parent) : QObject(parent) {
    connect(core, &PanelCore::frameSent, this,
            [this](const FrameSentEvent &e) { note(&LineCounters::frameSent, e); });
    connect(core, &PanelCore::chunkReceived, this,
            [this](const ChunkEvent &e) { note(&LineCounters::chunkReceived, e); });
    connect(core, &PanelCore::readUnanswered, this,
            [this](const ReadUnansweredEvent &e) { note(&LineCounters::readUnanswered, e); });
    connect(core, &PanelCore::writeEnded, this,
            [this](const WriteEndedEvent &e) { note(&LineCounters::writeEnded, e); });
    connect(core, &PanelCore::portChanged, this,
            [this](const PortEvent &e) { note(&LineCounters::portChanged, e); });
    connect(core, &PanelCore::lineOverflow, this,
            [this](const LineOverflowEvent &e) { note(&LineCounters::lineOverflow, e); });
}

// Event is deduced from both the handler and the argument, so a mismatched pair does not compile.
// The new hint has to be fetched here, because the next event clears it.
template <class Event>
void LineDiagnostics::note(void (LineCounters::*handler)(const Event &), const Event &e) {
    (m_counters.*handler)(e);
    emit changed();
    if (const auto hint = m_counters.newHint())
        emit hintSaid(LineHintText(*hint));
}

QString LineDiagnostics::currentHint() const {
    const auto hint = m_counters.currentHint();
    return hint ? LineHintText(*hint) : QString();
}

void LineDiagnostics::reset() {
    m_counters.reset();
    emit changed();
}

} // namespace tc

#include "moc_line_diagnostics.cpp"
