// SPDX-License-Identifier: GPL-3.0-or-later
// The roulette's rhythm in the real event loop with the real timers: the time
// of every tick after the press, over 20 draws, on the offscreen platform.
#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <vector>

#include "app/qt_host.h"
#include "forms/random.h"
#include "program/program.h"
#include "report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each tick beeps exactly once, inside the tick handler: the beep's moment is
// the tick's moment.
class TickClock final : public forms::Beep {
  public:
    void beep() override { ticks.push_back(Clock::now()); }
    std::vector<Clock::time_point> ticks;
};

}  // namespace

// Exits 0 when every figure meets its target, 1 when the report has a miss, and 2 when a draw
// gives the wrong number of ticks.
int main(int argc, char* argv[]) {
    // Set before the application object is built, since Qt picks its platform plugin in that
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    forms::ClockSeededRandom random;
    TickClock clock;
    bingo::Program program(random, clock);
    app::QtHost host(program);
    program.start();
    bingo::Form1& f = program.main();
    QPushButton* draw = host.window(f)->button(f.Command1);

    // Milliseconds from the press, not gaps between ticks: the gaps run 130, 180, 230 and so on,
    // each 50 ms longer than the last.
    const std::vector<double> nominal{80, 210, 390, 620, 900, 1230, 1610, 2040, 2520};
    constexpr int draws = 20;
    std::vector<std::vector<double>> offsets(nominal.size());
    for (int d = 0; d < draws; ++d) {
        // Emptied before the press, so that index i below is tick i of this draw alone.
        clock.ticks.clear();
        const auto pressed = Clock::now();
        draw->click();
        // A non-zero interval means the roulette is still running; waiting for events lets the
        // process sleep between ticks instead of spinning.
        while (f.Timer1.interval() != 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The loop below indexes ticks by nominal position, so the two sizes must match.
        if (clock.ticks.size() != nominal.size()) {
            std::fprintf(stderr, "a draw had %zu ticks\n", clock.ticks.size());
            return 2;
        }
        for (std::size_t i = 0; i < nominal.size(); ++i) {
            offsets[i].push_back(
                std::chrono::duration<double, std::milli>(clock.ticks[i] - pressed).count());
        }
    }

    bench::Report report;
    double earliest_lead = 0;
    for (std::size_t i = 0; i < nominal.size(); ++i) {
        // With 20 draws this is the mean of the 10th and 11th sorted offsets, so a single slow
        // draw hardly moves it.
        const double m = bench::median(offsets[i]);
        const bool last = i + 1 == nominal.size();
        const double bound = last ? 5.0 : 2.0;
        report.figure("tick " + std::to_string(i + 1) + " at " +
                          std::to_string(static_cast<int>(nominal[i])) + " ms" +
                          (last ? " (commit)" : "") + ": median lateness",
                      m - nominal[i], "ms", m - nominal[i] >= 0 && m - nominal[i] <= bound,
                      "0 ... " + std::to_string(static_cast<int>(bound)) + " ms");
        // Starting from 0, the maximum grows only for an early tick: one at 79.5 ms against 80
        // gives 0.5 and misses the target, while late ones leave it alone.
        for (double o : offsets[i]) earliest_lead = std::max(earliest_lead, nominal[i] - o);
    }
    report.figure("earliest tick ahead of its time (any draw)", earliest_lead, "ms",
                  earliest_lead <= 0, "never early");

    // The flash over 10 s: each tick against the moment it fell due (the
    // host's event time while a tick is handled).
    std::vector<double> flash_lateness;
    // The handler is copied before it is replaced, so the wrapper can still run the program's own
    // step.
    const auto flash_step = f.Timer2.on_tick;
    f.Timer2.on_tick = [&] {
        // Measured before the step runs, so the step's own work is not counted as lateness.
        flash_lateness.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - host.event_time()).count());
        flash_step();
    };
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double flash_median = bench::median(flash_lateness);
    const double flash_earliest = *std::min_element(flash_lateness.begin(), flash_lateness.end());
    // The count is part of the target: fewer than 49 ticks is a miss however punctual they were.
    report.figure(
        "flash ticks over 10 s (" + std::to_string(flash_lateness.size()) + "): median lateness",
        flash_median, "ms", flash_lateness.size() >= 49 && flash_median <= 2.0, "0 ... 2 ms");
    report.figure("flash ticks: earliest against its time", flash_earliest, "ms",
                  flash_earliest >= 0, "never early");
    return report.exit_code();
}
