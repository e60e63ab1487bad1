#pragma once
#include "support/panel_rig.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

// The panel against the simulator, with every register of the three blocks holding a value
// that tells its block apart (block 0 from 7000, block 1 from 100, block 2 from 200;
// StatusWord and the decimal point 0), the port open, "通讯" ticked and block 0 polled once,
// so the link lamp is lit and the next tick asks for block 1. The fixture counts received
// chunks and can answer a request with hand-made bytes in place of the simulator.
class LineFaultFixture {
  public:
    using Bytes = std::vector<uint8_t>;

    explicit LineFaultFixture(sim::ServerOptions options = PanelRig::Quiet());

    PanelRig &rig() { return *m_rig; }
    TForm1 &form() { return m_rig->form(); }

    // The register value the fixture put into `reg`, as the line carries it.
    static uint16_t Value(int reg);

    // Sends the next poll request and writes `bytes` to the line as the controller's answer
    // (the simulator is silenced for it). Returns the chunks handled within waitMs.
    int answerNextTickWith(const Bytes &bytes, int waitMs = 1200);
    // One poll tick answered by the simulator as its faults say; the chunks handled.
    int tickAndCount(int waitMs = 1200);

    int chunks() const { return *m_chunks; }
    std::vector<QByteArray> chunkBytes() const { return *m_chunkBytes; }
    // Waits until the simulator has framed `count` requests in all.
    bool waitForFrames(size_t count, int ms = 2000);
    // Waits until the line has no pause and no action waiting: every chunk held and handled.
    void waitUntilHandled();
    bool linkLampLit();

  private:
    std::unique_ptr<PanelRig> m_rig;
    std::shared_ptr<int> m_chunks = std::make_shared<int>(0);
    std::shared_ptr<std::vector<QByteArray>> m_chunkBytes =
        std::make_shared<std::vector<QByteArray>>();
};

// Writes all of `bytes` to a non-blocking descriptor, waiting while it is full.
bool WriteAll(int fd, const uint8_t *bytes, size_t n);
