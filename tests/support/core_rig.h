#pragma once
#include "core/panel_core.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

namespace tc {
class SerialLink;
}

// The panel core with its line master against the controller simulator, no window: the real
// serial adapter on one side of a pseudo-terminal pair, the simulator on the other. The core
// runs the poll cycle and the line master listens to the link, as in the panel. The line keeps
// its own pauses; the poll timer stays stopped and tests tick by hand. The port is open,
// "通讯" ticked and station 1 chosen.
class CoreRig {
  public:
    explicit CoreRig(sim::ServerOptions options = Quiet());
    // The same through the panel's own link, opening the name route gives for the simulator's
    // pseudo-terminal (a device server in front of it: "tcp://127.0.0.1:PORT").
    using Route = std::function<QString(const QString &ptyPath)>;
    CoreRig(sim::ServerOptions options, const Route &route);
    ~CoreRig();

    // Registers hold still (no process step within a test) and carry no noise.
    static sim::ServerOptions Quiet();

    tc::PanelCore &core() { return *m_core; }
    tc::LineMaster &line() { return m_core->line(); }
    sim::RtuServer &sim() { return *m_server; }
    sim::PtyLink &pty() { return m_pty; }
    tc::SerialLink &link() { return *m_adapter; }

    // One poll tick in the line's turn, then the events of up to waitMs; whether a chunk of the
    // panel's own was handled meanwhile.
    bool tick(int waitMs = 450);
    // Ticks until three more blocks have been decoded (at most maxTicks ticks).
    bool pollFullCycle(int maxTicks = 12);

    // The second press of a SET button: what the operator typed into its Editor goes out.
    void enter(tc::SetTarget target, const QString &typed, const QString &menuText = {});

    static bool waitFor(const std::function<bool()> &pred, int ms);
    // Every frame the simulator received since the last clear, in order.
    std::vector<std::vector<uint8_t>> framesReceived() const;

  private:
    QTemporaryDir m_dir;
    sim::PtyLink m_pty;
    std::unique_ptr<sim::RtuServer> m_server;
    std::unique_ptr<tc::SerialLink> m_adapter;
    std::unique_ptr<tc::PanelCore> m_core;
    int m_chunks = 0;
};
