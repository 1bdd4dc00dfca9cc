// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server (Xvfb with openbox) and a real sound
// server (a private PulseAudio): start-up time, and resident memory once the
// sound has played (after a first draw), against a bare Qt window that opens
// its sound the same way and plays one sound; and the cost of sitting idle,
// in CPU time and in the area repainted per animation tick.
//
// Usage: desktop_bench PROGRAM BASELINE [--startup-only | --idle-only]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <vector>

#include "caller/form1.h"
#include "card/form2.h"
#include "report.h"
#include "sound_server.h"
#include "x_session.h"

// Xlib's macros clash with Qt's names: X11 comes last.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

namespace {

constexpr int client_height = 424;

// Wall-clock time from launch to the first drawn frame: the window is mapped
// and a point of its client area is no longer the black of an unpainted one.
struct Launch {
    double first_frame_ms = -1;
    long rss_kib = -1;
};

long rss_kib(qint64 pid) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto m =
        QRegularExpression(R"(VmRSS:\s+(\d+) kB)").match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// CPU time of every thread of the process, in ns.
double cpu_ns(qint64 pid) {
    double total = 0;
    for (const QString& task :
         QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QString("/proc/%1/task/%2/schedstat").arg(pid).arg(task));
        if (f.open(QIODevice::ReadOnly))
            total += QString::fromLatin1(f.readAll()).section(' ', 0, 0).toDouble();
    }
    return total;
}

// The share of one core each process used over the same given time, calling
// pump every 100 ms meanwhile.
std::vector<double> cpu_shares(const std::vector<qint64>& pids, int seconds,
                               const std::function<void()>& pump) {
    std::vector<double> start;
    for (qint64 pid : pids) start.push_back(cpu_ns(pid));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        QTest::qWait(100);
        pump();
    }
    const auto elapsed = static_cast<double>(t.nsecsElapsed());
    std::vector<double> out;
    for (std::size_t i = 0; i < pids.size(); ++i)
        out.push_back((cpu_ns(pids[i]) - start[i]) / elapsed);
    return out;
}

QStringList sound_environment;  // reaches the private sound server

QProcessEnvironment bench_environment(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.remove("QT_QPA_PLATFORM");
    for (const QString& kv : sound_environment)
        env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    return env;
}

class Bench {
  public:
    explicit Bench(e2e::XSession& x) : x_(x) {}

    Launch launch(const QString& program, const QString& title) {
        Launch out;
        QProcess p;
        p.setProcessEnvironment(bench_environment(x_.display_name()));
        p.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(program, {});
        const bool shown = e2e::XSession::wait_for(
            [&] {
                const auto ws = x_.windows_named(title);
                if (ws.empty() || !x_.viewable(ws.front())) return false;
                const QRect g = x_.geometry(ws.front());
                const QImage px = x_.grab({g.x() + 680, g.bottom() + 1 - client_height + 10, 1, 1});
                return !px.isNull() && px.pixel(0, 0) != qRgb(0, 0, 0);
            },
            // A start-up takes some 60 ms: the polling must be finer than
            // the differences it is to tell.
            10000, 1);
        if (shown) out.first_frame_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // A key: a draw in the caller, one sound in the bare window; the
        // memory is read once that is over and the sound system stays open.
        QTest::qWait(300);
        if (shown) {
            x_.activate(x_.windows_named(title).front());
            QTest::qWait(100);
            x_.key("space");
        }
        const int draw_ms = bingo::Form1::roulette_tick_times().back();
        QTest::qWait(draw_ms + 500);
        out.rss_kib = rss_kib(p.processId());
        p.kill();
        p.waitForFinished(5000);
        e2e::XSession::wait_for([&] { return x_.windows_named(title).empty(); }, 5000);
        return out;
    }

  private:
    e2e::XSession& x_;
};

// Collects the rectangles the program puts on screen, by the X server's
// DAMAGE extension, for the windows given.
class DamageLog {
  public:
    explicit DamageLog(const QString& display) {
        const QByteArray name = display.toLocal8Bit();
        d_ = XOpenDisplay(name.constData());
        int error = 0;
        if (d_ == nullptr || !XDamageQueryExtension(d_, &event_, &error)) d_ = nullptr;
    }
    ~DamageLog() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    bool ok() const { return d_ != nullptr; }
    void watch(unsigned long window) {
        XDamageCreate(d_, window, XDamageReportRawRectangles);
        XSync(d_, False);
    }
    void clear() {
        pump();
        rects.clear();
    }
    void pump() {
        XSync(d_, False);
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == event_ + XDamageNotify) {
                const auto* n = reinterpret_cast<const XDamageNotifyEvent*>(&e);
                rects.push_back(
                    {n->drawable, QRect(n->area.x, n->area.y, n->area.width, n->area.height)});
            }
        }
    }
    struct Entry {
        unsigned long window;
        QRect rect;
    };
    std::vector<Entry> rects;

  private:
    Display* d_ = nullptr;
    int event_ = 0;
};

QRect px(const forms::Rect& r, int top) {
    return QRect(r.left / 15, r.top / 15 + top, (r.width + 14) / 15, (r.height + 14) / 15)
        .adjusted(-2, -2, 2, 2);
}

// The widgets whose look the animations change, in window coordinates.
std::vector<QRect> animated_main(int menu_height) {
    std::vector<QRect> out;
    for (int c = 0; c < 5; ++c) out.push_back(px({240 + 1320 * c, 120, 495, 495}, menu_height));
    for (int i = 0; i < 75; ++i) out.push_back(px(bingo::Form1::board_cell_rect(i), menu_height));
    out.push_back(px({6720, 840, 3375, 1815}, menu_height));
    return out;
}
std::vector<QRect> animated_card() {
    std::vector<QRect> out;
    for (int i = 0; i < 20; ++i) {
        out.push_back(px(bingo::Form2::column_marker_rect(i), 0));
        out.push_back(px(bingo::Form2::row_marker_rect(i), 0));
    }
    for (int i = 0; i < 8; ++i) out.push_back(px(bingo::Form2::diagonal_marker_rect(i), 0));
    return out;
}

bool inside_one(const QRect& r, const std::vector<QRect>& allowed) {
    for (const QRect& a : allowed) {
        if (a.contains(r)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: desktop_bench PROGRAM BASELINE\n", stderr);
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const QString baseline = QString::fromLocal8Bit(argv[2]);
    e2e::XSession x;
    if (!x.ok() || !x.error().isEmpty()) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(x.error()));
        return 2;
    }
    e2e::SoundServer sound;
    if (!sound.ok()) {
        std::fprintf(stderr, "no sound server: %s\n", qPrintable(sound.error()));
        return 2;
    }
    sound_environment = sound.client_environment();
    bench::Report report;
    Bench bench(x);

    const std::string only = argc > 3 ? argv[3] : "";

    // Start-up and memory, the two programs alternately.
    constexpr int runs = 30;
    if (only != "--idle-only") {
        std::vector<double> ours_ms, base_ms, ours_rss, base_rss;
        bench.launch(program, "VOLKEP");  // warm the disk cache for both
        bench.launch(baseline, "baseline");
        for (int i = 0; i < runs; ++i) {
            const Launch a = bench.launch(program, "VOLKEP");
            const Launch b = bench.launch(baseline, "baseline");
            if (a.first_frame_ms < 0 || b.first_frame_ms < 0) {
                std::fputs("a window never showed\n", stderr);
                return 2;
            }
            ours_ms.push_back(a.first_frame_ms);
            base_ms.push_back(b.first_frame_ms);
            ours_rss.push_back(static_cast<double>(a.rss_kib));
            base_rss.push_back(static_cast<double>(b.rss_kib));
        }
        const double om = bench::median(ours_ms), bm = bench::median(base_ms);
        report.note(
            QString("start-up to first frame, median of %1: caller %2 ms, bare window %3 ms")
                .arg(runs)
                .arg(om, 0, 'f', 1)
                .arg(bm, 0, 'f', 1)
                .toStdString());
        report.figure("start-up time / bare window", om / bm, "x", om / bm <= 1.10, "<= 1.10");
        const double orss = bench::median(ours_rss), brss = bench::median(base_rss);
        report.note(
            QString("resident with the sound open, median: caller %1 KiB, bare window %2 KiB")
                .arg(orss, 0, 'f', 0)
                .arg(brss, 0, 'f', 0)
                .toStdString());
        report.figure("resident memory / bare window", orss / brss, "x", orss / brss <= 1.10,
                      "<= 1.10");
    }
    if (only == "--startup-only") return report.exit_code();

    // Idle: attract mode, then the flash of a game with the card shown.
    DamageLog damage(x.display_name());
    if (!damage.ok()) {
        std::fputs("no DAMAGE extension\n", stderr);
        return 2;
    }
    constexpr int idle_seconds = 30;
    // Two yardsticks run beside the caller and are measured over the same
    // seconds, so that the load of the machine weighs on all three alike:
    // the bare widget window repainting one cell every 200 ms, and the least
    // such a step can cost in this toolkit, a plain window with its own
    // backing store doing the same.
    QProcess widget_tick, window_tick;
    for (auto [p, mode] :
         {std::pair{&widget_tick, "--tick"}, std::pair{&window_tick, "--window"}}) {
        p->setProcessEnvironment(bench_environment(x.display_name()));
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(baseline, {mode});
    }
    e2e::XSession::wait_for([&] { return x.windows_named("baseline").size() >= 2; }, 10000);
    e2e::App caller(x, program, sound_environment);
    e2e::XSession::wait_for([&] { return !x.windows_named("VOLKEP").empty(); }, 10000);
    QTest::qWait(1500);
    const unsigned long main_window = x.windows_named("VOLKEP").front();
    const QRect main_geometry = x.geometry(main_window);
    const int menu_height = main_geometry.height() - client_height;
    const double window_area = main_geometry.width() * main_geometry.height();
    damage.watch(main_window);

    const auto idle =
        [&](const std::string& phase,
            const std::vector<std::pair<unsigned long, std::vector<QRect>>>& allowed) {
            damage.clear();
            const std::vector<double> shares =
                cpu_shares({caller.pid(), window_tick.processId(), widget_tick.processId()},
                           idle_seconds, [&] { damage.pump(); });
            const double cpu = shares[0], floor = shares[1];
            report.note(QString("beside it: a bare widget window repainting one cell every 200 ms "
                                "%1 %, a plain window with its own backing store %2 %")
                            .arg(shares[2] * 100, 0, 'f', 3)
                            .arg(floor * 100, 0, 'f', 3)
                            .toStdString());
            report.figure(phase + ": CPU of one core", cpu * 100, "%", cpu * 100 <= 0.1,
                          "<= 0.1 %");
            report.figure(phase + ": CPU / plain window", cpu / floor, "x", cpu <= 1.2 * floor,
                          "<= 1.2");
            double largest = 0;
            int outside = 0;
            for (const auto& e : damage.rects) {
                largest = std::max(largest, static_cast<double>(e.rect.width() * e.rect.height()));
                for (const auto& [w, rects] : allowed) {
                    if (w == e.window && !inside_one(e.rect, rects)) ++outside;
                }
            }
            report.note(phase + ": " + std::to_string(damage.rects.size()) +
                        " repainted rectangles in " + std::to_string(idle_seconds) + " s");
            report.figure(phase + ": largest repaint / main window", largest / window_area * 100,
                          "%", largest < window_area && outside == 0, "changed widgets only");
            if (outside > 0)
                report.note(std::to_string(outside) + " repaints outside the changed widgets");
        };
    idle("attract mode", {{main_window, animated_main(menu_height)}});

    x.activate(main_window);
    QTest::qWait(200);
    x.key("c", {"Alt_L"});
    QTest::qWait(200);
    x.key("Return");
    e2e::XSession::wait_for([&] { return !x.windows_named("CARD").empty(); }, 5000);
    QTest::qWait(500);
    const unsigned long card_window = x.windows_named("CARD").front();
    damage.watch(card_window);
    x.activate(main_window);
    QTest::qWait(200);
    x.key("space");
    QTest::qWait(3500);
    idle("flash, card shown",
         {{main_window, animated_main(menu_height)}, {card_window, animated_card()}});
    for (QProcess* p : {&widget_tick, &window_tick}) {
        p->kill();
        p->waitForFinished(5000);
    }
    return report.exit_code();
}
