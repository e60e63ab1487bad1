#pragma once
#include "app/tform1.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace tc {
class PortLink;
class SerialAdapter;
} // namespace tc

// The whole panel against the controller simulator: the window with the panel's own link (the
// real serial adapter, or a network link when the port text is an address) on one side of a
// pseudo-terminal pair, the simulator serving the other side in its own
// thread. The window's own timers are stopped; tests drive the poll cycle and the menu
// refresh by calling Timer1Timer()/Timer2Timer(), and received chunks run Comm1ReceiveData
// through the event loop as they do in the running panel.
class PanelRig {
  public:
    explicit PanelRig(sim::ServerOptions options = Quiet(), const ServiceSwitches &services = {});
    ~PanelRig();

    // Registers hold still (no process step within a test) and carry no noise.
    static sim::ServerOptions Quiet();

    TForm1 &form() { return *m_form; }
    tc::SerialAdapter &adapter();
    tc::PortLink &link() { return *m_link; }
    sim::RtuServer &sim() { return *m_server; }
    sim::PtyLink &pty() { return m_pty; }
    QString portPath() const;

    // Types the link path (or the text set by setPortText) into the port box and presses the
    // open button.
    void openPort();
    void setPortText(const QString &text) { m_portText = text; }
    // Clicks "通讯" into the wanted state.
    void setCommunication(bool on);

    // One Timer1 tick, then the events of up to waitMs (the reply, its 200 ms hold). Returns
    // whether a chunk was handled meanwhile.
    bool tick(int waitMs = 450);
    // Ticks until three more blocks have been decoded (at most maxTicks ticks).
    bool pollFullCycle(int maxTicks = 12);
    // One Timer2 tick.
    void refreshMenus() { m_form->Timer2Timer(); }

    // Destroys the window, as the end of the program does; form() is gone afterwards.
    void dropWindow() { m_form.reset(); }

    // Processes events until pred() holds or ms pass.
    static bool waitFor(const std::function<bool()> &pred, int ms);
    // Waits until the line neither pauses nor has anything waiting its turn: a press made then
    // takes effect at once.
    bool waitForTurn(int ms = 3000);

    // Every frame the simulator received since the last clear, in order.
    std::vector<std::vector<uint8_t>> framesReceived() const;

  private:
    QTemporaryDir m_dir;
    sim::PtyLink m_pty;
    std::unique_ptr<sim::RtuServer> m_server;
    tc::PortLink *m_link = nullptr; // owned by the form
    QString m_portText;
    std::unique_ptr<TForm1> m_form;
    int m_chunks = 0;
};
