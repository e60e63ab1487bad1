#include "support/line_fault_fixture.h"

#include "serial/serial_adapter.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

uint16_t LineFaultFixture::Value(int reg) {
    if (reg == 47 || reg == 54)
        return 0;
    if (reg < 20)
        return static_cast<uint16_t>(7000 + reg);
    return static_cast<uint16_t>(reg < 40 ? 100 + reg : 200 + reg);
}

LineFaultFixture::LineFaultFixture(sim::ServerOptions options)
    : m_rig(std::make_unique<PanelRig>(options)) {
    for (int reg = 0; reg < 60; ++reg)
        m_rig->sim().setRegister(reg, Value(reg));
    auto counter = m_chunks;
    auto bytes = m_chunkBytes;
    QObject::connect(&m_rig->adapter(), &tc::SerialLink::receiveData, &m_rig->form(),
                     [counter, bytes](QObject *, const QByteArray &b, qint64) {
                         ++*counter;
                         bytes->push_back(b);
                     });
    m_rig->openPort();
    m_rig->setCommunication(true);
    // Ticking "通讯" enables Timer1, as the panel does; here the test drives every tick.
    form().Timer1->stop();
    EXPECT_EQ(tickAndCount(), 1);
    EXPECT_EQ(form().Core->state().WindowServed, 1) << "block 0 was not decoded";
    EXPECT_TRUE(linkLampLit());
}

bool LineFaultFixture::linkLampLit() { return form().Image14->isVisibleTo(&form()); }

int LineFaultFixture::tickAndCount(int waitMs) {
    const int before = chunks();
    form().Timer1Timer();
    // The first chunk, then a little longer for pieces that follow it, and until each has
    // had its hold and been handled.
    PanelRig::waitFor([&] { return chunks() > before; }, waitMs);
    PanelRig::waitFor([] { return false; }, 300);
    waitUntilHandled();
    return chunks() - before;
}

int LineFaultFixture::answerNextTickWith(const Bytes &bytes, int waitMs) {
    sim::FaultSettings silent;
    silent.silent = true;
    m_rig->sim().setFaults(silent);
    const size_t framed = m_rig->framesReceived().size();
    const int before = chunks();
    form().Timer1Timer();
    // Answer only after the request is on the line, as a controller would.
    EXPECT_TRUE(waitForFrames(framed + 1));
    EXPECT_TRUE(WriteAll(m_rig->pty().masterFd(), bytes.data(), bytes.size()));
    PanelRig::waitFor([&] { return chunks() > before; }, waitMs);
    PanelRig::waitFor([] { return false; }, 300);
    waitUntilHandled();
    return chunks() - before;
}

// A chunk is held 200 ms by the line before it is decoded; pieces that came meanwhile wait
// their turn and their own hold.
void LineFaultFixture::waitUntilHandled() { m_rig->waitForTurn(2000); }

bool LineFaultFixture::waitForFrames(size_t count, int ms) {
    return PanelRig::waitFor([&] { return m_rig->framesReceived().size() >= count; }, ms);
}

bool WriteAll(int fd, const uint8_t *bytes, size_t n) {
    size_t done = 0;
    QElapsedTimer t;
    t.start();
    while (done < n && t.elapsed() < 5000) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w > 0) {
            done += static_cast<size_t>(w);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
    return done == n;
}
