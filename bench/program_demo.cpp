// The program window during a run, for the README's picture: the simulator's controller runs
// its demo program at ten times real time, sampled every 1.5 s as the panel stores block 0,
// into segment 5; the window then shows the run over the profile. Writes the window as PNG.
// Usage: program_demo OUT.png [SECONDS]   (SECONDS of run, 22 by default: segment 5)
#include "program/program_window.h"
#include "sim/controller_model.h"

#include <QApplication>
#include <QDateTime>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

namespace {

tc::TrendSample SampleOf(const sim::ControllerModel &m, qint64 ms) {
    tc::TrendSample s;
    s.wallMs = ms;
    s.pv = static_cast<int16_t>(m.value(sim::reg::kPV)) / 10.0;
    s.sv = static_cast<int16_t>(m.value(sim::reg::kSV)) / 10.0;
    s.out = static_cast<int16_t>(m.value(sim::reg::kOutput)) / 10.0;
    s.statusWord = m.value(sim::reg::kStatusWord);
    s.runGroup = static_cast<int16_t>(m.value(sim::reg::kRunGroup));
    s.runSegment = static_cast<int16_t>(m.value(sim::reg::kRunSegment));
    s.decimalPoint = 1;
    return s;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 22.0;
    sim::ControllerModel model;
    model.setTimeScale(sim::ControllerModel::kDefaultTimeScale);
    tc::TrendHistory history;
    const qint64 steps = static_cast<qint64>(seconds * 10);
    qint64 ms = QDateTime::currentMSecsSinceEpoch() - steps * 100 - 15 * 1500;
    for (int i = 0; i < 15; ++i, ms += 1500) { // before RUN
        model.step(1.5);
        history.AddSample(SampleOf(model, ms));
    }
    model.runCommand(static_cast<uint16_t>(sim::ProgramCommand::Run));
    for (qint64 i = 1; i <= steps; ++i) {
        model.step(0.1);
        if (i % 15 == 0)
            history.AddSample(SampleOf(model, ms + i * 100));
    }

    tc::ProgramWindowLinks links;
    links.history = &history;
    links.controller = [&model] {
        tc::ControllerView v;
        for (int c = 0; c < tc::kProgramCells; ++c)
            v.table.raw[static_cast<size_t>(c)] =
                static_cast<int16_t>(model.value(tc::CellRegister(c)));
        v.decimalPoint = 1;
        v.statusWord = model.value(sim::reg::kStatusWord);
        v.runGroup = model.value(sim::reg::kRunGroup);
        v.runSegment = model.value(sim::reg::kRunSegment);
        return v;
    };
    tc::ProgramWindow window(links, QFont(QStringLiteral("DejaVu Sans"), 10));
    window.setTimeScale(sim::ControllerModel::kDefaultTimeScale);
    window.show();
    QTimer::singleShot(500, [&] {
        window.chart()->replot(QCustomPlot::rpImmediateRefresh);
        window.grab().save(QString::fromLocal8Bit(argv[1]));
        app.quit();
    });
    return app.exec();
}
