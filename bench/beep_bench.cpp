// SPDX-License-Identifier: GPL-3.0-or-later
// What a hop's sound costs the window's thread, against a real sound server
// (a private PulseAudio with a null sink): the time the beep call takes, over
// 50 hops at the roulette's shortest interval; then the same against a server
// that accepts and never answers, and how long ending the sound takes there.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "app/sound_beep.h"
#include "caller/roulette.h"
#include "report.h"
#include "sound/beep.h"
#include "sound_server.h"

namespace {

using Clock = std::chrono::steady_clock;

void run_events(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// The beep call's own time, in ms, for each of `hops` hops.
std::vector<double> hop_costs(sound::DesktopBeep& beep, int hops) {
    const int gap = bingo::roulette::first_wait_ms + bingo::roulette::slowdown_ms;
    std::vector<double> out;
    for (int i = 0; i < hops; ++i) {
        const auto t0 = Clock::now();
        beep.beep();
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        run_events(gap);
    }
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    auto sound = std::make_unique<e2e::SoundServer>();
    e2e::SoundServer& server = *sound;
    if (!server.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 2;
    }
    bench::Report report;
    QWidget window;
    window.show();
    constexpr int hops = 50;
    {
        qputenv("PULSE_SERVER", ("unix:" + server.socket_path()).toLocal8Bit());
        sound::DesktopBeep beep(app::roulette_sound);
        beep.start_after_first_frame(&window);
        run_events(1000);  // the sound opens after the first frame
        if (!server.start_recording()) {
            std::fputs("the recorder did not start\n", stderr);
            return 2;
        }
        const std::vector<double> costs = hop_costs(beep, hops);
        run_events(300);
        const std::size_t heard = server.sounds().size();
        report.figure("hops heard, PulseAudio", static_cast<double>(heard),
                      "of " + std::to_string(hops), heard == hops, "all");
        report.note("PulseAudio: " + std::to_string(hops) + " hops, " +
                    std::to_string(*std::max_element(costs.begin(), costs.end())) +
                    " ms the longest");
        report.figure("window's thread per hop, PulseAudio (median)", bench::median(costs), "ms",
                      bench::median(costs) <= 0.05, "<= 0.05 ms");
    }
    {
        e2e::SilentServer silent;
        qputenv("PULSE_SERVER", ("unix:" + silent.path()).toLocal8Bit());
        sound::DesktopBeep beep(app::roulette_sound);
        beep.start_after_first_frame(&window);
        run_events(500);
        const std::vector<double> costs = hop_costs(beep, 9);
        const double longest = *std::max_element(costs.begin(), costs.end());
        report.figure("window's thread per hop, hung server (longest)", longest, "ms", longest <= 1,
                      "<= 1 ms");
        const auto t0 = Clock::now();
        const bool clean = beep.stop(std::chrono::milliseconds(250));
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        report.note(std::string("ending the sound with a hung server: ") +
                    (clean ? "finished" : "left behind"));
        report.figure("ending the sound, hung server", took, "ms", took <= 300, "<= 300 ms");
    }
    // A thread left in the hung server keeps its state: leave without
    // unloading anything under it, as the program does.
    sound.reset();
    std::fflush(nullptr);
    std::_Exit(report.exit_code());
}
