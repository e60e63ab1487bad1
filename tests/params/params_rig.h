#pragma once
#include "line/line_master.h"
#include "params/register_layout.h"
#include "serial/serial_adapter.h"
#include "sim/pty_link.h"
#include "sim/rtu_server.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

// A line master on the real serial adapter, the simulator serving the other side of a
// pseudo-terminal; no window. The chunk hold is left out to keep the tests short: the order
// and outcome of requests do not depend on it.
class ParamsRig {
  public:
    ParamsRig();
    ~ParamsRig();

    tc::LineMaster &line() { return *m_line; }
    sim::RtuServer &sim() { return *m_server; }
    QString folder() const { return m_dir.path(); }

    // The frames the simulator received since the last clear, function 06 only or all.
    std::vector<std::vector<uint8_t>> framesReceived(bool writesOnly) const;
    uint16_t simRegister(int address);

    static bool waitFor(const std::function<bool()> &pred, int ms);

  private:
    QTemporaryDir m_dir;
    sim::PtyLink m_pty;
    std::unique_ptr<sim::RtuServer> m_server;
    tc::SerialAdapter m_adapter;
    std::unique_ptr<tc::LineMaster> m_line;
};
