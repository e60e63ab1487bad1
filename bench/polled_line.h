#pragma once
// The panel's line as it runs, for the benchmarks that measure jobs beside the poll: the panel
// core with the real serial adapter on one side of a pseudo-terminal pair, the simulator on
// the other (in this process, its own thread), the line's own pauses, the port open, 通讯
// ticked and station 1 chosen. The poll timer is left to the benchmark.
#include "core/panel_core.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <string>

namespace bench {

class PolledLine {
  public:
    // False (the benchmark skipped with the reason) when any part did not start. prepare runs
    // on the simulator before it serves (more controllers, registers).
    bool open(benchmark::State &state, sim::ServerOptions options,
              const std::function<void(sim::RtuServer &)> &prepare = {}) {
        const QString path = m_dir.path() + QStringLiteral("/ttyTC0");
        std::string error;
        if (!m_pty.open(&error) || !m_pty.linkAt(path.toStdString(), &error)) {
            state.SkipWithError(("pseudo-terminal: " + error).c_str());
            return false;
        }
        m_server = std::make_unique<sim::RtuServer>(options);
        if (prepare)
            prepare(*m_server);
        if (!m_server->start(m_pty.masterFd())) {
            state.SkipWithError("simulator did not start");
            return false;
        }
        m_adapter = std::make_unique<tc::SerialAdapter>();
        m_adapter->setCommName(path);
        m_adapter->setBaudRate(options.baud);
        m_core = std::make_unique<tc::PanelCore>(m_adapter.get());
        line().setPauses(tc::LineMaster::Pauses{}); // the line's own pauses
        if (m_adapter->open() != tc::OpenError::None) {
            state.SkipWithError("port did not open");
            return false;
        }
        m_core->notePort(tc::PortChange::Opened);
        line().setStation(1);
        line().setCommunication(true);
        return true;
    }

    ~PolledLine() {
        if (m_core)
            line().pollTimer()->stop();
        m_core.reset();
        m_adapter.reset(); // closes the port before the simulator goes
        if (m_server)
            m_server->stop();
    }

    tc::PanelCore &core() { return *m_core; }
    tc::LineMaster &line() { return m_core->line(); }
    sim::RtuServer &server() { return *m_server; }

  private:
    QTemporaryDir m_dir;
    sim::PtyLink m_pty;
    std::unique_ptr<sim::RtuServer> m_server;
    std::unique_ptr<tc::SerialAdapter> m_adapter;
    std::unique_ptr<tc::PanelCore> m_core;
};

} // namespace bench
