#pragma once
#include "core/panel_core.h"
#include "publish/publisher.h"
#include "record/event_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

// A publisher on a bare panel core (no window, no line) with its event log: the test plays
// the core's facts and reads the events the publisher logged.
class PublisherFixture {
  public:
    static constexpr char kPrefix[] = "tcpanel/test";

    PublisherFixture() {
        // Each test starts without stations left by an earlier one under the same prefix.
        tc::SetRetainedStations(QString::fromLatin1(kPrefix), {});
        log.setFolder(dir.path());
        publisher.listenTo(core);
        publisher.listenTo(log);
        QObject::connect(&log, &tc::EventLog::eventLogged,
                         [this](const tc::LoggedEvent &e) { events << e.text; });
    }

    static tc::PublishSettings Settings(int port) {
        tc::PublishSettings s;
        s.enabled = true;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.clientId = QStringLiteral("tcpanel-test");
        s.prefix = QString::fromLatin1(kPrefix);
        return s;
    }

    static bool WaitUntil(const std::function<bool()> &pred, int ms) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            if (t.elapsed() >= ms)
                return false;
            // Sleeps between looks, so that waiting costs no CPU of its own.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }
    static void RunFor(int ms) {
        WaitUntil([] { return false; }, ms);
    }

    bool waitFor(tc::LinkState state, int ms) {
        return WaitUntil([&] { return publisher.status().state == state; }, ms);
    }

    // A read of station handed to the line, then a block of image stored from its reply.
    void read(uint8_t station) {
        tc::FrameSentEvent e;
        e.kind = tc::RequestKind::Read;
        e.station = station;
        emit core.frameSent(e);
    }
    void store(int block, const TRegisterImage &image) {
        tc::BlockStoredEvent e;
        e.block = block;
        e.wallMs = QDateTime::currentMSecsSinceEpoch();
        e.image = image;
        emit core.blockStored(e);
    }
    void port(tc::PortChange change) {
        tc::PortEvent e;
        e.change = change;
        e.path = QStringLiteral("/dev/ttyUSB0");
        emit core.portChanged(e);
    }

    QStringList publishEvents() const { return events.filter(QStringLiteral("发布：")); }

    QTemporaryDir dir;
    tc::PanelCore core{nullptr};
    tc::EventLog log;
    tc::Publisher publisher;
    QStringList events;
};

// The image of a controller at 25.3 with the set value 30.0, output 45.5 %, AL1 lit, decimal
// point 1, program group 2 segment 5.
inline TRegisterImage ControllerImage(int16_t pv = 253) {
    TRegisterImage image{};
    image.DecimalPoint = 1;
    image.PV = pv;
    image.SV = 300;
    image.OUTL = 455;
    image.StatusWord = 0x0800;
    image.RunGroup = 2;
    image.RunSegment = 5;
    return image;
}
