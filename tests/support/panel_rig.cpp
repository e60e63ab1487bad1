#include "support/panel_rig.h"

#include "line/line_master.h"
#include "net/port_link.h"
#include "record/event_log.h"
#include "record/recorder.h"
#include "serial/serial_adapter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

sim::ServerOptions PanelRig::Quiet() {
    sim::ServerOptions o;
    o.tickMs = 3'600'000;
    return o;
}

PanelRig::PanelRig(sim::ServerOptions options, const ServiceSwitches &services) {
    std::string error;
    if (!m_pty.open(&error) || !m_pty.linkAt(portPath().toStdString(), &error))
        ADD_FAILURE() << "pseudo-terminal: " << error;
    m_server = std::make_unique<sim::RtuServer>(options);
    m_server->withModel([](sim::ControllerModel &m) { m.setNoise(0); });
    if (!m_server->start(m_pty.masterFd()))
        ADD_FAILURE() << "simulator did not start";

    m_link = new tc::PortLink;
    m_form = std::make_unique<TForm1>(m_link, services);
    m_form->Core->line().setPauses(tc::LineMaster::Pauses{});
    m_form->Timer1->stop();
    m_form->Timer2->stop();
    // The record and the event log of this rig alone, not the day's files that other tests
    // (and other test processes) write at the same time.
    if (auto *recorder = m_form->Services->recorder())
        recorder->setFolder(m_dir.path());
    if (auto *log = m_form->Services->eventLog())
        log->setFolder(m_dir.path());
    // A chunk counts once it has been held and handled.
    QObject::connect(m_form->Core, &tc::PanelCore::chunkReceived, m_form.get(),
                     [this] { ++m_chunks; });
}

PanelRig::~PanelRig() {
    m_form.reset(); // closes the port before the simulator goes
    m_server->stop();
    m_pty.close();
}

tc::SerialAdapter &PanelRig::adapter() { return m_link->serial(); }

QString PanelRig::portPath() const { return m_dir.path() + QStringLiteral("/ttyTC0"); }

void PanelRig::openPort() {
    m_form->ComboBox4->setEditText(m_portText.isEmpty() ? portPath() : m_portText);
    m_form->ComboBox4Change();
    if (m_form->BitBtn7->text() == QStringLiteral("打开串口"))
        m_form->BitBtn7->click();
}

void PanelRig::setCommunication(bool on) {
    if (m_form->CheckBox2->isChecked() != on)
        m_form->CheckBox2->click();
    // Ticking "通讯" enables Timer1; the tests drive the ticks themselves.
    m_form->Timer1->stop();
}

bool PanelRig::tick(int waitMs) {
    const int before = m_chunks;
    m_form->Timer1Timer();
    return waitFor([&] { return m_chunks > before; }, waitMs);
}

bool PanelRig::pollFullCycle(int maxTicks) {
    // A tick consumes the previous decode (WindowServed) and asks for the next block; a reply
    // decoded for it sets WindowServed again. Three decodes cover the three blocks.
    int decoded = 0;
    for (int i = 0; i < maxTicks && decoded < 3; ++i) {
        tick();
        if (m_form->Core->state().WindowServed)
            ++decoded;
    }
    return decoded >= 3;
}

bool PanelRig::waitFor(const std::function<bool()> &pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}

bool PanelRig::waitForTurn(int ms) {
    return waitFor(
        [this] {
            const tc::LineMaster &line = m_form->Core->line();
            return !line.pausing() && line.waiting() == 0;
        },
        ms);
}

std::vector<std::vector<uint8_t>> PanelRig::framesReceived() const {
    std::vector<std::vector<uint8_t>> frames;
    for (const sim::WireEntry &e : m_server->wireLog())
        if (e.direction == sim::Direction::Received)
            frames.push_back(e.bytes);
    return frames;
}
