#pragma once
#include "core/panel_events.h"
#include "monitor/shared_state.h"

#include <QObject>

namespace tc {

// The seam between the line and the views. It holds the state the poll cycle, the decoder and
// the write handlers share, and emits every fact of the poll cycle, the replies, the write
// path and the port as data; the window is one listener, the trend, the
// record, the event log and the traffic monitor are others and need nothing from the window.
// Every signal is emitted on the user-interface thread, after the fact (a write's signal
// comes after its frame is on the line), so a listener never delays the line.
class PanelCore : public QObject {
    Q_OBJECT
  public:
    // The state starts with every byte zero, padding included.
    explicit PanelCore(QObject *parent = nullptr);

    // Touched only on the user-interface thread, so it needs no lock.
    SharedState &state() { return m_state; }
    const SharedState &state() const { return m_state; }

  signals:
    void frameSent(const tc::FrameSentEvent &event);
    void chunkReceived(const tc::ChunkEvent &event);
    void blockStored(const tc::BlockStoredEvent &event);
    void readUnanswered(const tc::ReadUnansweredEvent &event);
    void writeSent(const tc::WriteSentEvent &event);
    void writeEnded(const tc::WriteEndedEvent &event);
    void portChanged(const tc::PortEvent &event);

  private:
    SharedState m_state;
};

} // namespace tc
