/*
 * Joins a simulated controller and the panel core through a pseudo-terminal. The constructor
 * starts the simulator first, then builds the link and the core, and only then opens the port.
 * After that a test queues work on the line and waits in waitFor, which processes events until the
 * expected change, such as a higher chunk count, is seen.
 */
#include "support/core_rig.h"

#include "net/port_link.h"
#include "serial/serial_adapter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <gtest/gtest.h>

sim::ServerOptions CoreRig::Quiet() {
    sim::ServerOptions o;
    o.tickMs = 3'600'000;
    return o;
}

// An empty route tests false, which selects the serial adapter and the plain pseudo-terminal path.
CoreRig::CoreRig(sim::ServerOptions options) : CoreRig(options, Route{}) {}

CoreRig::CoreRig(sim::ServerOptions options, const Route &route) {
    std::string error;
    const QString path = m_dir.path() + QStringLiteral("/ttyTC0");
    if (!m_pty.open(&error) || !m_pty.linkAt(path.toStdString(), &error))
        ADD_FAILURE() << "pseudo-terminal: " << error;
    m_server = std::make_unique<sim::RtuServer>(options);
    m_server->withModel([](sim::ControllerModel &m) { m.setNoise(0); });
    if (!m_server->start(m_pty.masterFd()))
        ADD_FAILURE() << "simulator did not start";

    if (route)
        m_adapter = std::make_unique<tc::PortLink>();
    else
        m_adapter = std::make_unique<tc::SerialAdapter>();
    m_core = std::make_unique<tc::PanelCore>(m_adapter.get());
    tc::LineMaster &line = m_core->line();
    line.setPauses(tc::LineMaster::Pauses{});
    // The panel's own chunks: a job's answers (the overview's, a backup's) fill the time
    // between two of the panel's and say nothing of its poll.
    QObject::connect(m_core.get(), &tc::PanelCore::chunkReceived, [this](const tc::ChunkEvent &e) {
        if (tc::IsPanelSource(e.source))
            ++m_chunks;
    });

    m_adapter->setCommName(route ? route(path) : path);
    if (m_adapter->open() != tc::OpenError::None)
        ADD_FAILURE() << "port did not open";
    m_core->notePort(tc::PortChange::Opened);
    line.setStation(1);
    line.setCommunication(true);
}

// The core was given a raw pointer to the adapter, so it is destroyed first.
CoreRig::~CoreRig() {
    m_core.reset();
    m_adapter.reset(); // closes the port before the simulator goes
    m_server->stop();
    m_pty.close();
}

bool CoreRig::tick(int waitMs) {
    // The count is taken before queueing, so chunks already counted do not end the wait; a new one
    // ends it before waitMs is up.
    const int before = m_chunks;
    m_core->line().queueTick();
    return waitFor([&] { return m_chunks > before; }, waitMs);
}

bool CoreRig::pollFullCycle(int maxTicks) {
    int decoded = 0;
    for (int i = 0; i < maxTicks && decoded < 3; ++i) {
        tick();
        // A tick that leaves WindowServed false adds nothing to decoded but still uses up one of
        // maxTicks.
        if (m_core->state().WindowServed)
            ++decoded;
    }
    return decoded >= 3;
}

void CoreRig::enter(tc::SetTarget target, const QString &typed, const QString &menuText) {
    m_core->line().run([this, target, typed, menuText] {
        tc::SetPressInput in;
        in.caption = QStringLiteral("SET");
        in.menuText = menuText;
        const tc::SetPressOutcome first = m_core->pressSet(target, in, QLocale::c());
        // The second press carries the caption the first one returned, together with the typed
        // text, both within one job on the line.
        in.caption = first.caption;
        in.editorText = typed;
        m_core->pressSet(target, in, QLocale::c());
    });
}

bool CoreRig::waitFor(const std::function<bool()> &pred, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with ms at
    // 0.
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

std::vector<std::vector<uint8_t>> CoreRig::framesReceived() const {
    std::vector<std::vector<uint8_t>> frames;
    for (const sim::WireEntry &e : m_server->wireLog())
        if (e.direction == sim::Direction::Received)
            frames.push_back(e.bytes);
    return frames;
}
