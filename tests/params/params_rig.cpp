/*
 * Sets up and takes down the line that the parameter tests share: a pseudo-terminal with the
 * simulator on its master side and the serial adapter opened through a link in a temporary folder.
 * Requests from the line master travel through the adapter to the server, whose model and wire log
 * the tests then inspect. Answers are handled while events are processed, so tests wait through
 * waitFor.
 */
#include "params_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

ParamsRig::ParamsRig() {
    std::string error;
    const QString path = m_dir.path() + QStringLiteral("/ttyTC0");
    if (!m_pty.open(&error) || !m_pty.linkAt(path.toStdString(), &error))
        ADD_FAILURE() << "pseudo-terminal: " << error;
    sim::ServerOptions options;
    options.tickMs = 3'600'000; // registers hold still
    m_server = std::make_unique<sim::RtuServer>(options);
    m_server->withModel([](sim::ControllerModel &m) { m.setNoise(0); });
    if (!m_server->start(m_pty.masterFd()))
        ADD_FAILURE() << "simulator did not start";
    m_adapter.setCommName(path);
    if (m_adapter.open() != tc::OpenError::None)
        ADD_FAILURE() << "port did not open";
    m_line = std::make_unique<tc::LineMaster>(&m_adapter);
    m_line->listenToLink();
    tc::LineMaster::Pauses pauses;
    pauses.chunkHoldMs = 0;
    m_line->setPauses(pauses);
    m_line->setStation(1);
    m_line->setCommunication(true);
}

ParamsRig::~ParamsRig() {
    // The line master holds a pointer to the adapter and goes first; the terminal is closed last,
    // after both its users.
    m_line.reset();
    m_adapter.close();
    m_server->stop();
    m_pty.close();
}

std::vector<std::vector<uint8_t>> ParamsRig::framesReceived(bool writesOnly) const {
    std::vector<std::vector<uint8_t>> frames;
    for (const sim::WireEntry &e : m_server->wireLog())
        if (e.direction == sim::Direction::Received && e.bytes.size() > 1 &&
            (!writesOnly || e.bytes[1] == 0x06))
            frames.push_back(e.bytes);
    return frames;
}

uint16_t ParamsRig::simRegister(int address) {
    return m_server->withModel([&](sim::ControllerModel &m) { return m.value(address); });
}

bool ParamsRig::waitFor(const std::function<bool()> &pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // The condition is tested before the clock, so one already met succeeds without processing
        // events.
        if (t.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
