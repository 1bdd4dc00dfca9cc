// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server (Xvfb, with openbox and without a window
// manager) and a real sound server (a private PulseAudio): start-up time, and
// resident memory once the sound has played (after a first draw), against a
// bare Qt window that opens its sound the same way and plays one sound; and
// the cost of sitting idle,
// in CPU time and in the area repainted per animation tick.
//
// And the hall view's cost beside the windowed program's, on screens of a
// television's size and of a 4K panel's; and the room view's: the program
// with its room view on a television beside the laptop, against the windowed
// program alone.
//
// Usage: desktop_bench PROGRAM BASELINE
//        [--startup-only | --idle-only | --hall-only | --room-only]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>
#include <vector>

#include "caller/form1.h"
#include "caller/roulette.h"
#include "card/form2.h"
#include "report.h"
#include "sound_server.h"
#include "x_session.h"

// Xlib's macros clash with Qt's names: X11 comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xdamage.h>

namespace {

constexpr int client_height = static_cast<int>(forms::pixels(bingo::Form1::design_height));

// Wall-clock time from launch to the first drawn frame: the window is mapped
// and a point of its client area is no longer the black of an unpainted one.
struct Launch {
    double first_frame_ms = -1;
    long rss_kib = -1;
    int sounds = 0;           // heard from the key on
    bool sound_open = false;  // a client of the sound server when measured
};

long rss_kib(qint64 pid) {
    QFile f(QString("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const auto m =
        QRegularExpression(R"(VmRSS:\s+(\d+) kB)").match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// What a process holds, in KiB: resident in all and by kind (the
// allocator's memory, mapped files such as fonts and libraries, shared
// memory such as the images it shares with the X server), and the pixmaps
// the X server holds for it, which its own resident memory does not count.
struct Holding {
    long resident = -1;
    long anonymous = -1;
    long files = -1;
    long shared = -1;
    long x_pixmaps = -1;
};

long x_pixmap_kib(const QString& display, qint64 pid) {
    const QByteArray name = display.toLocal8Bit();
    Display* d = XOpenDisplay(name.constData());
    if (d == nullptr) return -1;
    long out = -1;
    XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue* ids = nullptr;
    if (XResQueryClientIds(d, 1, &all, &n, &ids) == Success) {
        for (long i = 0; i < n; ++i) {
            unsigned long bytes = 0;
            if (XResGetClientPid(&ids[i]) == pid &&
                XResQueryClientPixmapBytes(d, ids[i].spec.client, &bytes) != 0) {
                out = std::max(0L, out) + static_cast<long>(bytes / 1024);
            }
        }
        XResClientIdsDestroy(n, ids);
    }
    XCloseDisplay(d);
    return out;
}

Holding holding(qint64 pid, const QString& display) {
    Holding h;
    QFile f(QString("/proc/%1/status").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QString status = QString::fromLatin1(f.readAll());
        const auto field = [&status](const char* name) {
            const auto m = QRegularExpression(QString(R"(%1:\s+(\d+) kB)").arg(name)).match(status);
            return m.hasMatch() ? m.captured(1).toLong() : -1L;
        };
        h.resident = field("VmRSS");
        h.anonymous = field("RssAnon");
        h.files = field("RssFile");
        h.shared = field("RssShmem");
    }
    h.x_pixmaps = x_pixmap_kib(display, pid);
    return h;
}

std::string describe(const Holding& h) {
    return QString("%1 KiB (allocated %2, files %3, shared %4; X server pixmaps %5 KiB)")
        .arg(h.resident)
        .arg(h.anonymous)
        .arg(h.files)
        .arg(h.shared)
        .arg(h.x_pixmaps)
        .toStdString();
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

// A connection of its own to the X server that hears its DAMAGE extension.
class DamageConnection {
  public:
    explicit DamageConnection(const QString& display) {
        const QByteArray name = display.toLocal8Bit();
        d_ = XOpenDisplay(name.constData());
        int error = 0;
        if (d_ != nullptr && !XDamageQueryExtension(d_, &event_, &error)) {
            XCloseDisplay(d_);
            d_ = nullptr;
        }
    }
    ~DamageConnection() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    DamageConnection(const DamageConnection&) = delete;
    DamageConnection& operator=(const DamageConnection&) = delete;
    bool ok() const { return d_ != nullptr; }
    // Reports what is drawn on this window (its inferiors included) from now on.
    void watch(unsigned long window) {
        XDamageCreate(d_, window, XDamageReportRawRectangles);
        XSync(d_, False);
    }

  protected:
    Display* d_ = nullptr;
    int event_ = 0;
};

// Tells whether anything was drawn on the screen since the last call.
class ScreenChanges : public DamageConnection {
  public:
    explicit ScreenChanges(const QString& display) : DamageConnection(display) {
        if (ok()) watch(DefaultRootWindow(d_));
    }
    // Reads what has arrived without asking the server anything.
    bool take() {
        bool changed = false;
        while (XEventsQueued(d_, QueuedAfterReading) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            changed = changed || e.type == event_ + XDamageNotify;
        }
        return changed;
    }
};

class Bench {
  public:
    Bench(e2e::XSession& x, e2e::SoundServer* sound)
        : x_(x), sound_(sound), screen_(x.display_name()) {}
    bool ok() const { return screen_.ok(); }

    // With memory, a key is pressed once the first frame is out (a whole
    // draw in the caller, one sound in the bare window) and the resident
    // memory read once that is over, the sound system still open.
    Launch launch(const QString& program, const QString& title, bool memory) {
        Launch out;
        QProcess p;
        p.setProcessEnvironment(bench_environment(x_.display_name()));
        p.setStandardErrorFile(QProcess::nullDevice());
        screen_.take();
        QElapsedTimer t;
        t.start();
        p.start(program, {});
        // Looked at when the screen has changed (and every 50 ms besides):
        // polling the server itself every millisecond would slow the very
        // start-up it times, the server being one thread for all its clients.
        qint64 looked_ms = 0;
        qint64 changed_ns = -1;  // when the latest drawing was seen
        const bool shown = e2e::XSession::wait_for(
            [&] {
                if (screen_.take()) {
                    changed_ns = t.nsecsElapsed();
                } else if (t.elapsed() - looked_ms < 50) {
                    return false;
                } else {
                    changed_ns = -1;
                }
                looked_ms = t.elapsed();
                const auto ws = x_.windows_named(title);
                if (ws.empty() || !x_.viewable(ws.front())) return false;
                const QRect g = x_.geometry(ws.front());
                const QImage px = x_.grab({g.x() + 680, g.bottom() + 1 - client_height + 10, 1, 1});
                return !px.isNull() && px.pixel(0, 0) != qRgb(0, 0, 0);
            },
            // A start-up takes some 30-60 ms: the watch must be finer than
            // the differences it is to tell.
            10000, 1);
        // The frame came with the drawing that was seen last before the look
        // that found it (the look itself takes a few round trips).
        if (shown)
            out.first_frame_ms =
                static_cast<double>(changed_ns >= 0 ? changed_ns : t.nsecsElapsed()) / 1e6;
        if (memory && shown) {
            const std::size_t heard = sound_->sounds().size();
            QTest::qWait(300);
            x_.activate(x_.windows_named(title).front());
            QTest::qWait(100);
            x_.key("space");
            const int draw_ms = bingo::roulette::tick_times().back();
            QTest::qWait(draw_ms + 500);
            out.sounds = static_cast<int>(sound_->sounds().size() - heard);
            out.sound_open = sound_->has_client(p.processId());
            out.rss_kib = rss_kib(p.processId());
        }
        p.kill();
        p.waitForFinished(5000);
        e2e::XSession::wait_for([&] { return x_.windows_named(title).empty(); }, 5000);
        return out;
    }

  private:
    e2e::XSession& x_;
    e2e::SoundServer* sound_;
    ScreenChanges screen_;
};

// Collects the rectangles the program puts on screen, by the X server's
// DAMAGE extension, for the windows given.
class DamageLog : public DamageConnection {
  public:
    using DamageConnection::DamageConnection;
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
};

// Whole pixels that cover the widget, and two more around it.
QRect px(const forms::Rect& r, int top) {
    const auto down = [](int twips) { return static_cast<int>(std::floor(forms::pixels(twips))); };
    const auto up = [](int twips) { return static_cast<int>(std::ceil(forms::pixels(twips))); };
    return QRect(down(r.left), down(r.top) + top, up(r.width), up(r.height)).adjusted(-2, -2, 2, 2);
}

// The widgets whose look the animations change, in window coordinates.
std::vector<QRect> animated_main(int menu_height) {
    std::vector<QRect> out;
    for (int c = 0; c < 5; ++c) out.push_back(px(bingo::Form1::head_rect(c), menu_height));
    for (int i = 0; i < 75; ++i) out.push_back(px(bingo::Form1::board_cell_rect(i), menu_height));
    out.push_back(px(bingo::Form1::oval_rect, menu_height));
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

// The yardstick for memory on a large screen: bench_baseline in one of its
// large modes on an X server of the same screens, its windows where they are
// to be, its one sound heard and still open, as the memory figure beside the
// windowed program has it.
class Yardstick {
  public:
    Yardstick(e2e::XSession& x, const QString& baseline, const QString& mode) : x_(x) {
        p_.setProcessEnvironment(bench_environment(x.display_name()));
        p_.setStandardErrorFile(QProcess::nullDevice());
        p_.start(baseline, {mode});
    }
    ~Yardstick() {
        p_.kill();
        p_.waitForFinished(5000);
    }
    Yardstick(const Yardstick&) = delete;
    Yardstick& operator=(const Yardstick&) = delete;
    qint64 pid() const { return p_.processId(); }

    // Once its window titled `title` covers `area`, a key plays its sound;
    // true if the sound server heard it once and still has it as a client.
    bool ready(const QString& title, const QRect& area, e2e::SoundServer& sound) {
        const auto window = [this](const QString& t) {
            const auto ws = x_.windows_named(t);
            return ws.size() != 1 || !x_.viewable(ws.front()) ? 0UL : ws.front();
        };
        if (!e2e::XSession::wait_for(
                [&] {
                    return window("baseline") != 0 && window(title) != 0 &&
                           x_.geometry(window(title)) == area;
                },
                10000)) {
            return false;
        }
        const unsigned long keyboard = window("baseline");
        x_.activate(keyboard);
        e2e::XSession::wait_for([&] { return x_.has_keyboard(keyboard); }, 5000);
        const std::size_t heard = sound.sounds().size();
        x_.key("space");
        e2e::XSession::wait_for([&] { return sound.sounds().size() > heard; }, 3000, 50);
        QTest::qWait(300);
        return sound.sounds().size() == heard + 1 && sound.has_client(pid());
    }

  private:
    e2e::XSession& x_;
    QProcess p_;
};

// The resident memory of a program after its first draw beside the
// yardstick's, and what each holds.
void report_memory(bench::Report& report, const std::string& what, const Holding& ours,
                   const Holding& yardstick, const Holding& windowed) {
    report.note("resident after the first draw, " + what + ": " + describe(ours));
    report.note("  the bare window at the same size, its sound heard: " + describe(yardstick));
    report.note("  the windowed program: " + describe(windowed));
    const double ratio =
        static_cast<double>(ours.resident) / static_cast<double>(yardstick.resident);
    report.figure("resident / bare window at the same size, " + what, ratio, "x",
                  ours.resident > 0 && yardstick.resident > 0 && ratio <= 1.10, "<= 1.10");
}

// A full-screen view and the windowed program, both animating all along,
// measured over the same seconds: the view's share of a core beside the
// windowed program's. A phase in which either drew nothing measured an idle
// program.
void compare_with_windowed(bench::Report& report, const std::string& view, const std::string& phase,
                           const std::string& at, qint64 view_pid, ScreenChanges& view_drew,
                           qint64 windowed_pid, ScreenChanges& windowed_drew, int seconds) {
    windowed_drew.take();
    view_drew.take();
    const std::vector<double> shares = cpu_shares({view_pid, windowed_pid}, seconds, [] {});
    if (!windowed_drew.take() || !view_drew.take()) {
        report.figure(view + " / windowed, " + phase + ", " + at + ": drew nothing", 0, "", false,
                      "animated");
        return;
    }
    report.note(QString("%1 at %2: %3 %4 %, windowed %5 % of one core")
                    .arg(QString::fromStdString(phase), QString::fromStdString(at),
                         QString::fromStdString(view))
                    .arg(shares[0] * 100, 0, 'f', 3)
                    .arg(shares[1] * 100, 0, 'f', 3)
                    .toStdString());
    const double ratio = shares[0] / shares[1];
    report.figure(view + " / windowed, " + phase + ", " + at, ratio, "x", ratio <= 1.5, "<= 1.5");
}

// The program with its room view on a television beside the laptop, against
// the windowed program alone, each on an X server with the same two monitors
// (1366 x 768, and the television beside it) and openbox, measured over the
// same seconds in attract mode and then in the flash after a draw: what
// showing the game on a second screen costs. Its memory after the draw
// beside the bare window with a second, empty window full screen on the
// television.
void room_cost(bench::Report& report, const QString& program, const QString& baseline,
               e2e::SoundServer& sound, int seconds) {
    for (const QSize tv : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const std::string at = std::to_string(tv.width()) + " x " + std::to_string(tv.height());
        const QRect laptop(0, 0, 1366, 768);
        const QRect television(QPoint(1366, 0), tv);
        const QSize root(television.right() + 1, television.bottom() + 1);
        e2e::XSession windowed_x(root);
        e2e::XSession room_x(root);
        e2e::XSession base_x(root);
        for (e2e::XSession* x : {&windowed_x, &room_x, &base_x}) {
            if (!x->ok() || !x->error().isEmpty() || !x->set_monitor("LAPTOP", laptop, true) ||
                !x->set_monitor("TV", television)) {
                report.figure("room view: no X session with two monitors", 0, "", false, "");
                return;
            }
        }
        Yardstick base(base_x, baseline, "--room");
        e2e::App windowed(windowed_x, program, sound_environment);
        e2e::App room(room_x, program, sound_environment);
        const auto caller_of = [](e2e::XSession& x) {
            const auto ws = x.windows_named("VOLKEP");
            return ws.size() != 1 || !x.viewable(ws.front()) ? 0UL : ws.front();
        };
        unsigned long windowed_caller = 0;
        unsigned long room_caller = 0;
        const bool up = e2e::XSession::wait_for(
            [&] {
                windowed_caller = caller_of(windowed_x);
                room_caller = caller_of(room_x);
                return windowed_caller != 0 && room_caller != 0;
            },
            10000);
        if (up) {
            room_x.activate(room_caller);
            e2e::XSession::wait_for([&] { return room_x.has_keyboard(room_caller); }, 5000);
            room_x.key("F11");
        }
        const auto room_shown = [&] {
            for (unsigned long w : room_x.windows_named("VOLKEP")) {
                if (w != room_caller && room_x.viewable(w) && room_x.geometry(w) == television)
                    return true;
            }
            return false;
        };
        if (!up || !e2e::XSession::wait_for(room_shown, 5000)) {
            report.figure("room view on a second screen: not shown", 0, "", false, "");
            return;
        }
        if (!base.ready("baseline room", television, sound)) {
            report.figure("room view: the yardstick's windows or sound did not come", 0, "", false,
                          "");
            return;
        }
        QTest::qWait(1500);
        ScreenChanges windowed_drew(windowed_x.display_name());
        ScreenChanges room_drew(room_x.display_name());
        const auto compare = [&](const std::string& phase) {
            compare_with_windowed(report, "room view on a second screen", phase, at, room.pid(),
                                  room_drew, windowed.pid(), windowed_drew, seconds);
        };
        compare("attract mode");
        windowed_x.activate(windowed_caller);
        QTest::qWait(100);
        windowed_x.key("space");
        room_x.key("space");
        QTest::qWait(bingo::roulette::tick_times().back() + 500);
        report_memory(report, "caller and its room view on " + at,
                      holding(room.pid(), room_x.display_name()),
                      holding(base.pid(), base_x.display_name()),
                      holding(windowed.pid(), windowed_x.display_name()));
        compare("flash");
    }
}

bool inside_one(const QRect& r, const std::vector<QRect>& allowed) {
    for (const QRect& a : allowed) {
        if (a.contains(r)) return true;
    }
    return false;
}

// The hall view and the windowed program side by side, each on an X server of
// the same size with openbox, measured over the same seconds: in attract
// mode, then in the flash after a draw; and the resident memory of both once
// that draw is over, beside the bare window shown full screen on an X server
// of the same size.
void hall_cost(bench::Report& report, const QString& program, const QString& baseline,
               e2e::SoundServer& sound, int seconds) {
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const std::string at = std::to_string(size.width()) + " x " + std::to_string(size.height());
        e2e::XSession windowed_x(size);
        e2e::XSession hall_x(size);
        e2e::XSession base_x(size);
        for (e2e::XSession* x : {&windowed_x, &hall_x, &base_x}) {
            if (!x->ok() || !x->error().isEmpty()) {
                report.figure("hall view at " + at + ": no X session", 0, "", false, "");
                return;
            }
        }
        Yardstick base(base_x, baseline, "--full-screen");
        e2e::App windowed(windowed_x, program, sound_environment);
        e2e::App hall(hall_x, program, sound_environment);
        const auto main_window = [](e2e::XSession& x) {
            const auto ws = x.windows_named("VOLKEP");
            return ws.empty() || !x.viewable(ws.front()) ? 0UL : ws.front();
        };
        const bool up = e2e::XSession::wait_for(
            [&] { return main_window(windowed_x) != 0 && main_window(hall_x) != 0; }, 10000);
        if (up) {
            hall_x.activate(main_window(hall_x));
            e2e::XSession::wait_for([&] { return hall_x.has_keyboard(main_window(hall_x)); }, 5000);
            hall_x.key("F11");
        }
        if (!up ||
            !e2e::XSession::wait_for(
                [&] { return hall_x.geometry(main_window(hall_x)) == hall_x.screen(); }, 5000)) {
            report.figure("hall view at " + at + ": not shown", 0, "", false, "");
            return;
        }
        if (!base.ready("baseline", base_x.screen(), sound)) {
            report.figure("hall view at " + at + ": the yardstick's window or sound did not come",
                          0, "", false, "");
            return;
        }
        QTest::qWait(1500);
        ScreenChanges windowed_drew(windowed_x.display_name());
        ScreenChanges hall_drew(hall_x.display_name());
        const auto compare = [&](const std::string& phase) {
            compare_with_windowed(report, "hall view", phase, at, hall.pid(), hall_drew,
                                  windowed.pid(), windowed_drew, seconds);
        };
        compare("attract mode");
        for (e2e::XSession* x : {&windowed_x, &hall_x}) {
            x->activate(main_window(*x));
            QTest::qWait(100);
            x->key("space");
        }
        QTest::qWait(bingo::roulette::tick_times().back() + 500);
        report_memory(report, "hall view at " + at, holding(hall.pid(), hall_x.display_name()),
                      holding(base.pid(), base_x.display_name()),
                      holding(windowed.pid(), windowed_x.display_name()));
        compare("flash");
    }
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
    const std::string only = argc > 3 ? argv[3] : "";
    if (only == "--room-only" || only == "--hall-only") {
        if (!sound.start_recording()) {
            std::fputs("the sound server cannot be recorded\n", stderr);
            return 2;
        }
        if (only == "--room-only") {
            room_cost(report, program, baseline, sound, 30);
        } else {
            hall_cost(report, program, baseline, sound, 30);
        }
        sound.stop_recording();
        return report.exit_code();
    }
    if (only != "--idle-only") {
        // Start-up, the two programs alternately, with a window manager and
        // without one: a window manager's mapping time can hide the
        // program's own costs.
        constexpr int startup_runs = 40;
        e2e::XSession bare_x({1600, 1000}, false);
        if (!bare_x.ok() || !bare_x.error().isEmpty()) {
            std::fprintf(stderr, "no X session: %s\n", qPrintable(bare_x.error()));
            return 2;
        }
        for (e2e::XSession* session : {&x, &bare_x}) {
            const std::string where =
                session == &x ? "with a window manager" : "without a window manager";
            Bench bench(*session, nullptr);
            if (!bench.ok()) {
                std::fputs("no DAMAGE extension\n", stderr);
                return 2;
            }
            bench.launch(program, "VOLKEP", false);  // warm the disk cache for both
            bench.launch(baseline, "baseline", false);
            std::vector<double> ours_ms, base_ms;
            for (int i = 0; i < startup_runs; ++i) {
                const Launch a = bench.launch(program, "VOLKEP", false);
                const Launch b = bench.launch(baseline, "baseline", false);
                if (a.first_frame_ms < 0 || b.first_frame_ms < 0) {
                    std::fprintf(stderr, "a window never showed (%s)\n", where.c_str());
                    return 2;
                }
                ours_ms.push_back(a.first_frame_ms);
                base_ms.push_back(b.first_frame_ms);
            }
            const double om = bench::median(ours_ms), bm = bench::median(base_ms);
            report.note(QString("start-up to first frame %1, median of %2: caller %3 ms (%4-%5), "
                                "bare window %6 ms (%7-%8)")
                            .arg(QString::fromStdString(where))
                            .arg(startup_runs)
                            .arg(om, 0, 'f', 1)
                            .arg(bench::quantile(ours_ms, 0.25), 0, 'f', 1)
                            .arg(bench::quantile(ours_ms, 0.75), 0, 'f', 1)
                            .arg(bm, 0, 'f', 1)
                            .arg(bench::quantile(base_ms, 0.25), 0, 'f', 1)
                            .arg(bench::quantile(base_ms, 0.75), 0, 'f', 1)
                            .toStdString());
            // Each launch beside the bare window's launch just after it: the
            // load of other work on the machine, which moves both, drops out.
            std::vector<double> pairs;
            for (std::size_t i = 0; i < ours_ms.size(); ++i)
                pairs.push_back(ours_ms[i] / base_ms[i]);
            report.note(QString("launch by launch, median of the %1 ratios: %2 x (%3-%4)")
                            .arg(startup_runs)
                            .arg(bench::median(pairs), 0, 'f', 3)
                            .arg(bench::quantile(pairs, 0.25), 0, 'f', 3)
                            .arg(bench::quantile(pairs, 0.75), 0, 'f', 3)
                            .toStdString());
            report.figure("start-up / bare window, " + where, om / bm, "x", om / bm <= 1.10,
                          "<= 1.10");
        }

        // Memory with the sound open: the caller after a whole draw, the
        // bare window after its one sound, both heard on the server.
        constexpr int memory_runs = 10;
        if (!sound.start_recording()) {
            std::fputs("the sound server cannot be recorded\n", stderr);
            return 2;
        }
        Bench bench(x, &sound);
        std::vector<double> ours_rss, base_rss;
        for (int i = 0; i < memory_runs; ++i) {
            const Launch a = bench.launch(program, "VOLKEP", true);
            const Launch b = bench.launch(baseline, "baseline", true);
            if (a.rss_kib < 0 || b.rss_kib < 0 || !a.sound_open || !b.sound_open || a.sounds < 1 ||
                b.sounds != 1) {
                std::fprintf(stderr,
                             "the memory was not read with the sound open and played "
                             "(caller: %d sounds, %s; bare window: %d sounds, %s)\n",
                             a.sounds, a.sound_open ? "connected" : "not connected", b.sounds,
                             b.sound_open ? "connected" : "not connected");
                return 2;
            }
            ours_rss.push_back(static_cast<double>(a.rss_kib));
            base_rss.push_back(static_cast<double>(b.rss_kib));
        }
        sound.stop_recording();
        const double orss = bench::median(ours_rss), brss = bench::median(base_rss);
        report.note(QString("resident with the sound open and played, median of %1: caller %2 "
                            "KiB (%3-%4), bare window %5 KiB (%6-%7)")
                        .arg(memory_runs)
                        .arg(orss, 0, 'f', 0)
                        .arg(*std::min_element(ours_rss.begin(), ours_rss.end()), 0, 'f', 0)
                        .arg(*std::max_element(ours_rss.begin(), ours_rss.end()), 0, 'f', 0)
                        .arg(brss, 0, 'f', 0)
                        .arg(*std::min_element(base_rss.begin(), base_rss.end()), 0, 'f', 0)
                        .arg(*std::max_element(base_rss.begin(), base_rss.end()), 0, 'f', 0)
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
