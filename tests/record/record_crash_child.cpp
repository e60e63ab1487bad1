// Records rows of the simulated controller as fast as it can, into the folder named by its
// first argument, and prints each row's number on stdout after the row's write returned, so
// that a parent that kills it knows which rows must be in the file.
#include "controller/register_image.h"
#include "core/panel_core.h"
#include "record/recorder.h"
#include "sim/controller_model.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <unistd.h>

namespace {

// The 45-byte read reply of one block, as the controller would send it (CRC not needed by
// StoreBlock, left zero).
std::array<uint8_t, 45> Reply(const sim::ControllerModel &model, int block) {
    std::array<uint8_t, 45> reply{};
    reply[0] = 1;
    reply[1] = 3;
    reply[2] = 40;
    for (int k = 0; k < 20; ++k) {
        const uint16_t v = model.value(block * 20 + k);
        reply[static_cast<size_t>(3 + 2 * k)] = static_cast<uint8_t>(v >> 8);
        reply[static_cast<size_t>(4 + 2 * k)] = static_cast<uint8_t>(v & 0xFF);
    }
    return reply;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    tc::PanelCore core{nullptr};
    tc::Recorder recorder;
    recorder.setFolder(QString::fromLocal8Bit(argv[1]));
    recorder.listenTo(core);
    QObject::connect(&recorder, &tc::Recorder::rowWritten, [](qint64 n) {
        char line[24];
        const int len = std::snprintf(line, sizeof line, "%lld\n", static_cast<long long>(n));
        // Straight to the pipe, no stdio buffer that the kill would lose.
        if (::write(STDOUT_FILENO, line, static_cast<size_t>(len)) != len)
            std::_Exit(3);
    });

    sim::ControllerModel model(7);
    model.write(1, 800); // heating towards 80.0: PV moves on every row
    tc::BlockStoredEvent event;
    for (;;) {
        model.step(0.05);
        for (int block : {2, 1, 0}) {
            const auto reply = Reply(model, block);
            tc::StoreBlock(event.image, block, reply.data());
        }
        event.block = 0;
        event.wallMs = QDateTime::currentMSecsSinceEpoch();
        emit core.blockStored(event);
        ::usleep(200);
    }
}
