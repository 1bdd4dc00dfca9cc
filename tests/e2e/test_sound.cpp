// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's sound, heard the way a room hears it: through a real
// sound server (a private PulseAudio, or with BINGO_SOUND_SERVER=pipewire a
// private PipeWire as Debian's GNOME runs it, whose null sink is recorded), with the
// desktop's settings from a real XSETTINGS manager (xsettingsd), and the X
// bell counted by the X server.
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <utility>
#include <vector>

#include "caller/roulette.h"
#include "sound_server.h"
#include "x_session.h"

// Xlib's macros clash with Qt's names: X11 comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using Sound = e2e::SoundServer::Sound;

qint64 now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The hops of a draw are heard within this of their moments in the
// schedule, in the median; and each one within the second figure: on this
// kind of virtual machine a sound server now and then hands one sound over
// 10-15 ms late, while a fault of the program (a hop late by a tick, a
// lateness that adds up) is off by far more.
constexpr double hop_tolerance_ms = 10;
constexpr double any_hop_tolerance_ms = 25;

// The rhythm is in the intervals between hops: over ten draws nearly all are
// within the first figure of their design, none beyond the second. A server
// that starts each sound on its next 21.3 ms cycle puts about a quarter of
// them beyond 10 ms; on this kind of virtual machine even PulseAudio, which
// keeps time closest, puts one in ten beyond 5 ms now and then (up to 9 ms).
constexpr double interval_tolerance_ms = 10;
constexpr double any_interval_tolerance_ms = 20;
constexpr double intervals_within_share = 0.9;
// How long the default theme's bell sounds, as the capture hears it.
constexpr double bell_ms = 112;

QString describe(const std::vector<Sound>& sounds, double from) {
    QStringList out;
    for (const Sound& s : sounds)
        out << QString("%1 (%2 ms long)")
                   .arg(s.onset_ms - from, 0, 'f', 1)
                   .arg(s.length_ms, 0, 'f', 0);
    return out.join(", ");
}

// A private XSETTINGS manager on the display, serving what its file says.
class SettingsManager {
  public:
    SettingsManager(const QString& display, const QString& file) : display_(display) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        p_.setProcessEnvironment(env);
        p_.setStandardOutputFile(QProcess::nullDevice());
        p_.setStandardErrorFile(QProcess::nullDevice());
        p_.start("xsettingsd", {"-c", file});
        p_.waitForStarted(5000);
    }
    ~SettingsManager() {
        p_.terminate();
        if (!p_.waitForFinished(3000)) p_.kill();
        p_.waitForFinished(3000);
    }
    // The manager owns its selection: clients that look now find it.
    bool serving() {
        const QByteArray name = display_.toLocal8Bit();
        Display* d = XOpenDisplay(name.constData());
        if (d == nullptr) return false;
        const bool owned = XGetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False)) != 0;
        XCloseDisplay(d);
        return owned;
    }
    // xsettingsd reads its file again on SIGHUP.
    void reload() { ::kill(static_cast<pid_t>(p_.processId()), SIGHUP); }

  private:
    QString display_;
    QProcess p_;
};

}  // namespace

class SoundTest : public QObject {
    Q_OBJECT

    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::SoundServer> sound_;
    std::unique_ptr<e2e::App> app_;
    Display* keys_ = nullptr;
    QTemporaryDir files_;
    const std::vector<int> schedule_ = bingo::roulette::tick_times();

    unsigned long main_window() {
        const auto ws = x_->windows_named("VOLKEP");
        return ws.empty() ? 0 : ws.front();
    }
    void start(const QStringList& env, bool server_up = true) {
        app_.reset();
        QVERIFY(e2e::XSession::wait_for([this] { return main_window() == 0; }, 5000));
        app_ = std::make_unique<e2e::App>(*x_, QStringLiteral(BINGO_BINARY), env);
        QVERIFY2(app_->running(), "the program did not start");
        QVERIFY2(e2e::XSession::wait_for(
                     [this] { return main_window() != 0 && x_->viewable(main_window()); }, 10000),
                 "no main window");
        x_->activate(main_window());
        QVERIFY(e2e::XSession::wait_for([this] { return x_->has_keyboard(main_window()); }, 5000));
        // The sound opens after the first frame, sooner than a user can press.
        if (server_up && env.contains(sound_->client_environment().front())) {
            QVERIFY2(
                e2e::XSession::wait_for([this] { return sound_->has_client(app_->pid()); }, 5000),
                "the program did not connect to the sound server");
        }
        x_->take_bells();
    }
    void toggle_fast_mode() {
        QVERIFY(x_->open_menu("o"));
        x_->key("Return");
        QVERIFY(x_->menus_closed());
    }
    // Presses "取り出す" (it has the focus) as a finger does, holding the key
    // a moment, and returns the moment of the release, when the button
    // clicks, on the capture's clock.
    double press() {
        const unsigned code = XKeysymToKeycode(keys_, XStringToKeysym("space"));
        XTestFakeKeyEvent(keys_, code, True, 0);
        XSync(keys_, False);
        QThread::msleep(60);
        sound_->poll();
        XTestFakeKeyEvent(keys_, code, False, 0);
        XSync(keys_, False);
        const double at = sound_->capture_ms_at(now_ns());
        sound_->poll();
        return at;
    }
    // Waits out a draw that makes `hops` sounds of either kind, polling the
    // capture meanwhile; then the sounds heard since `from`, each of at most
    // `sound_ms`, and the bells.
    struct Heard {
        std::vector<Sound> sounds;
        std::vector<unsigned long> bells;
    };
    Heard wait_draw(double from, std::size_t hops, double sound_ms = bell_ms) {
        Heard h;
        const int last_hop_ms = hops == 1 ? schedule_.front() : schedule_.back();
        e2e::XSession::wait_for(
            [&] {
                sound_->poll();
                return sound_->capture_ms_at(now_ns()) > from + last_hop_ms + 400;
            },
            10000, 5);
        for (Sound s : sound_->sounds(sound_ms)) {
            if (s.onset_ms < from) continue;
            s.onset_ms = sound_->on_clock_of(s.onset_ms, from);
            h.sounds.push_back(s);
        }
        h.bells = x_->take_bells();
        return h;
    }
    // Every hop of a normal draw heard, each within the tolerance of its
    // moment, as far as the capture's clock tells moments.
    void check_on_schedule(const Heard& h, double pressed) {
        const double clock = sound_->capture_uncertainty_ms();
        QVERIFY2(h.sounds.size() == schedule_.size(),
                 qPrintable("heard: " + describe(h.sounds, pressed)));
        std::vector<double> offs;
        for (std::size_t i = 0; i < schedule_.size(); ++i) {
            const double late = h.sounds[i].onset_ms - pressed - schedule_[i];
            offs.push_back(std::abs(late));
            QVERIFY2(std::abs(late) <= any_hop_tolerance_ms + clock,
                     qPrintable(QString("hop %1 off by %2 ms; heard: %3")
                                    .arg(i + 1)
                                    .arg(late, 0, 'f', 1)
                                    .arg(describe(h.sounds, pressed))));
        }
        std::sort(offs.begin(), offs.end());
        QVERIFY2(offs[offs.size() / 2] <= hop_tolerance_ms + clock,
                 qPrintable(QString("the hops are off by %1 ms in the median; heard: %2")
                                .arg(offs[offs.size() / 2], 0, 'f', 1)
                                .arg(describe(h.sounds, pressed))));
    }

  private slots:
    void initTestCase() {
        x_ = std::make_unique<e2e::XSession>();
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
        sound_ = std::make_unique<e2e::SoundServer>(e2e::SoundServer::kind_from_environment());
        qInfo("sound server: %s", e2e::SoundServer::name(sound_->kind()));
        QVERIFY2(sound_->ok(), qPrintable(sound_->error()));
        QVERIFY(files_.isValid());
        const QByteArray name = x_->display_name().toLocal8Bit();
        keys_ = XOpenDisplay(name.constData());
        QVERIFY(keys_ != nullptr);
    }
    void cleanupTestCase() {
        app_.reset();
        if (keys_ != nullptr) XCloseDisplay(keys_);
        sound_.reset();
        x_.reset();
    }
    void cleanup() {
        app_.reset();
        QVERIFY(e2e::XSession::wait_for([this] { return main_window() == 0; }, 5000));
    }

    // The method first: a known pattern played by the server's own player
    // is heard whole, each tone at its place to a millisecond.
    void the_capture_hears_a_reference_pattern_exactly() {
        QVERIFY(sound_->start_recording());
        // Silence first: a new stream's first moments may not reach the
        // monitor, and the pattern is about the sounds after that.
        const std::vector<double> starts{50, 180, 360, 590, 870};
        QFile wav(files_.filePath("reference.wav"));
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(e2e::tone_wav(starts, 30, 1000));
        wav.close();
        QVERIFY(sound_->play_file(wav.fileName()));
        QTest::qWait(300);
        const auto heard = sound_->sounds();
        QVERIFY2(heard.size() == starts.size(), qPrintable(describe(heard, 0)));
        for (std::size_t i = 0; i < starts.size(); ++i) {
            QVERIFY2(
                std::abs(heard[i].onset_ms - heard[0].onset_ms - (starts[i] - starts[0])) <= 1.0,
                qPrintable(describe(heard, heard[0].onset_ms)));
            QVERIFY(std::abs(heard[i].length_ms - 30) <= 3);
        }
    }

    void every_hop_of_ten_draws_is_heard_on_time_and_no_bell_rings() {
        start(sound_->client_environment());
        QVERIFY(sound_->start_recording());
        std::vector<double> first_hop_late;
        std::vector<double> interval_offs;
        QStringList draws;
        std::vector<std::pair<Heard, double>> heard;
        for (int draw = 0; draw < 10; ++draw) {
            const double pressed = press();
            const Heard h = wait_draw(pressed, schedule_.size());
            if (draw == 0 && sound_->kind() == e2e::SoundServer::Kind::pipewire) {
                // The stream holds the graph at a cycle that a server on a
                // busy machine keeps up with. For a stream that asks for
                // little, PipeWire 1.4 goes down to 128 samples, 2.7 ms, and
                // then misses a cycle now and then, holing the hops.
                const double cycle = sound_->playback_latency_ms(app_->pid());
                QVERIFY2(cycle >= e2e::pipewire_program_cycle_ms,
                         qPrintable(QString("the stream runs PipeWire at a cycle of %1 ms")
                                        .arg(cycle, 0, 'f', 2)));
            }
            QVERIFY2(h.sounds.size() == schedule_.size(),
                     qPrintable("heard: " + describe(h.sounds, pressed)));
            QVERIFY2(h.bells.empty(), qPrintable(QString("%1 X bells").arg(h.bells.size())));
            heard.emplace_back(h, pressed);
            first_hop_late.push_back(h.sounds[0].onset_ms - pressed - schedule_[0]);
            for (std::size_t i = 1; i < schedule_.size(); ++i) {
                interval_offs.push_back(std::abs(h.sounds[i].onset_ms - h.sounds[i - 1].onset_ms -
                                                 (schedule_[i] - schedule_[i - 1])));
            }
            draws << describe(h.sounds, pressed);
        }
        std::sort(first_hop_late.begin(), first_hop_late.end());
        qInfo("first hop heard after its moment: median %.1f ms, at most %.1f ms",
              (first_hop_late[4] + first_hop_late[5]) / 2, first_hop_late.back());
        const auto within = std::count_if(interval_offs.begin(), interval_offs.end(),
                                          [](double off) { return off <= interval_tolerance_ms; });
        std::sort(interval_offs.begin(), interval_offs.end());
        const QString figures =
            QString(
                "%1 of %2 intervals within %3 ms of their design; median off %4 ms, worst %5 ms")
                .arg(within)
                .arg(interval_offs.size())
                .arg(interval_tolerance_ms)
                .arg(interval_offs[interval_offs.size() / 2], 0, 'f', 1)
                .arg(interval_offs.back(), 0, 'f', 1);
        qInfo("%s", qPrintable(figures));
        for (const auto& [h, pressed] : heard) {
            check_on_schedule(h, pressed);
            if (QTest::currentTestFailed()) return;
        }
        QVERIFY2(static_cast<double>(within) >=
                         intervals_within_share * static_cast<double>(interval_offs.size()) &&
                     interval_offs.back() <= any_interval_tolerance_ms,
                 qPrintable(figures + "; heard: " + draws.join(" | ")));
    }

    void fast_draws_sound_once_each() {
        start(sound_->client_environment());
        QVERIFY(sound_->start_recording());
        toggle_fast_mode();
        for (int draw = 0; draw < 5; ++draw) {
            const double pressed = press();
            const Heard h = wait_draw(pressed, 1);
            QVERIFY2(h.sounds.size() == 1, qPrintable("heard: " + describe(h.sounds, pressed)));
            QVERIFY(std::abs(h.sounds[0].onset_ms - pressed - schedule_[0]) <=
                    any_hop_tolerance_ms + sound_->capture_uncertainty_ms());
            QVERIFY(h.bells.empty());
        }
    }

    // A server that is not there at the start, and one that restarts: every
    // hop still gives one sound (the X bell where the server cannot play),
    // and the event sound is back by the next draw.
    void the_sound_comes_back_with_the_server() {
        sound_->stop();
        start(sound_->client_environment(), false);
        toggle_fast_mode();
        x_->key("space");
        // The hop's bell; a second one would show in the next draw's count.
        std::size_t rung = 0;
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                rung += x_->take_bells().size();
                return rung > 0;
            },
            3000));
        QCOMPARE(rung, std::size_t{1});
        toggle_fast_mode();

        for (int round = 0; round < 2; ++round) {
            QVERIFY(sound_->start());
            QVERIFY(sound_->start_recording());
            // Heard or rung, one sound per hop. After a restart the first
            // hop's play fails and the program connects again at once, so
            // the sound returns within this draw; a server that was never
            // there is tried again at most every few seconds.
            double pressed = press();
            Heard h = wait_draw(pressed, schedule_.size());
            QVERIFY2(h.sounds.size() + h.bells.size() == schedule_.size(),
                     qPrintable(QString("%1 heard, %2 rung; heard: %3")
                                    .arg(h.sounds.size())
                                    .arg(h.bells.size())
                                    .arg(describe(h.sounds, pressed))));
            if (round == 1) QVERIFY(h.sounds.size() >= schedule_.size() - 1);
            // And the next draw is all sound again.
            pressed = press();
            h = wait_draw(pressed, schedule_.size());
            check_on_schedule(h, pressed);
            QVERIFY(h.bells.empty());
            sound_->stop_recording();
            sound_->stop();  // the second round: a restart between draws
        }
        QVERIFY(sound_->start());
    }

    // A server that takes the connection and never answers holds nothing
    // up: the X bell rings every hop on time, the window goes on painting,
    // and the close box ends the program at once.
    void a_server_that_never_answers_holds_nothing_up() {
        e2e::SilentServer silent;
        QVERIFY(silent.ok());
        start({"PULSE_SERVER=unix:" + silent.path()});
        const QRect window = x_->geometry(main_window());
        const QImage before = x_->grab(window);
        x_->key("space");
        std::vector<unsigned long> bells;
        QImage last = before;
        int repainted = 0;
        e2e::XSession::wait_for(
            [&] {
                QCoreApplication::processEvents();  // the silent server accepts
                const auto rung = x_->take_bells();
                if (rung.empty()) return false;
                bells.insert(bells.end(), rung.begin(), rung.end());
                // Each hop moves the highlight on screen soon after its bell.
                QImage now;
                if (e2e::XSession::wait_for([&] { return (now = x_->grab(window)) != last; }, 100,
                                            2)) {
                    ++repainted;
                    last = now;
                }
                return bells.size() >= schedule_.size();
            },
            6000, 2);
        QTest::qWait(300);
        for (auto t : x_->take_bells()) bells.push_back(t);
        QCOMPARE(bells.size(), schedule_.size());
        QCOMPARE(repainted, static_cast<int>(schedule_.size()));
        // The commit comes at its time after the first hop, by the server's
        // clock. Each of the eight waits starts as its tick is handled, so a
        // machine that wakes the program a millisecond late at each tick adds
        // that up; a tick too many or too few is off by 50 ms and more.
        const long span = static_cast<long>(bells.back() - bells.front());
        const long expected = schedule_.back() - schedule_.front();
        QVERIFY2(
            std::abs(span - expected) <= 15,
            qPrintable(QString("first hop to commit: %1 ms, expected %2").arg(span).arg(expected)));

        QElapsedTimer closing;
        closing.start();
        x_->close(main_window());
        QVERIFY(app_->wait_exit(1000));
        qInfo("ended %lld ms after the close", closing.elapsed());
        QCOMPARE(app_->exit_status(), QProcess::NormalExit);
        QCOMPARE(app_->exit_code(), 0);
    }

    // A server that stops answering in the middle of a game: the hop whose
    // sound it was given rings the X bell a moment later, the others at
    // once; when it answers again, so does the sound.
    void a_server_that_stops_answering_gives_way_to_the_bell() {
        start(sound_->client_environment());
        QVERIFY(sound_->start_recording());
        double pressed = press();
        Heard h = wait_draw(pressed, schedule_.size());
        check_on_schedule(h, pressed);
        QVERIFY(h.bells.empty());

        sound_->pause();
        x_->key("space");
        std::vector<unsigned long> bells;
        e2e::XSession::wait_for(
            [&] {
                for (auto t : x_->take_bells()) bells.push_back(t);
                return bells.size() >= schedule_.size();
            },
            6000);
        QTest::qWait(300);
        for (auto t : x_->take_bells()) bells.push_back(t);
        sound_->resume();
        QCOMPARE(bells.size(), schedule_.size());
        // The first bell waited a moment for the server; the rest kept time.
        // Each of those rings as its tick is handled, which a loaded machine
        // does some milliseconds late now and then; a bell that waited for
        // the server as the first did would be 40 ms late.
        const long first_gap = static_cast<long>(bells[1] - bells[0]);
        QVERIFY2(first_gap > 40 && first_gap < schedule_[1] - schedule_[0],
                 qPrintable(QString("first gap %1 ms").arg(first_gap)));
        for (std::size_t i = 2; i < bells.size(); ++i) {
            const long gap = static_cast<long>(bells[i] - bells[i - 1]);
            const long expected = schedule_[i] - schedule_[i - 1];
            QVERIFY2(std::abs(gap - expected) <= 15,
                     qPrintable(QString("bell %1 came %2 ms after the one before, expected %3")
                                    .arg(i + 1)
                                    .arg(gap)
                                    .arg(expected)));
        }

        // The recorder's stream stood still with the server: start it afresh.
        sound_->stop_recording();
        QVERIFY(sound_->start_recording());
        pressed = press();
        h = wait_draw(pressed, schedule_.size());
        check_on_schedule(h, pressed);
        QVERIFY(h.bells.empty());
    }

    // The desktop turns event sounds off: the roulette is silent, without
    // the X bell either. Turned on again with a sound theme of its own, the
    // next draw plays that theme's sound.
    void the_desktops_sound_settings_are_followed() {
        const QString share = files_.filePath("share");
        QDir().mkpath(share + "/sounds/e2e-tone/stereo");
        QFile index(share + "/sounds/e2e-tone/index.theme");
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write(
            "[Sound Theme]\nName=e2e tone\nDirectories=stereo\n\n"
            "[stereo]\nOutputProfile=stereo\n");
        index.close();
        QFile tone(share + "/sounds/e2e-tone/stereo/bell.wav");
        QVERIFY(tone.open(QIODevice::WriteOnly));
        constexpr double tone_ms = 40;
        tone.write(e2e::tone_wav({0}, tone_ms, 700));
        tone.close();

        const QString conf = files_.filePath("xsettingsd.conf");
        const auto write_settings = [&](const QByteArray& text) {
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        write_settings("Net/EnableEventSounds 0\n");
        SettingsManager manager(x_->display_name(), conf);
        QVERIFY(e2e::XSession::wait_for([&] { return manager.serving(); }, 5000));
        start(sound_->client_environment() + QStringList{"XDG_DATA_DIRS=" + share + ":/usr/share"});
        QVERIFY(sound_->start_recording());

        double pressed = press();
        Heard h = wait_draw(pressed, schedule_.size());
        QVERIFY2(h.sounds.empty(), qPrintable("heard: " + describe(h.sounds, pressed)));
        QVERIFY(h.bells.empty());

        write_settings("Net/EnableEventSounds 1\nNet/SoundThemeName \"e2e-tone\"\n");
        manager.reload();
        // The program has taken the new settings once its stream plays the
        // theme's sound, ready for the first hop.
        QVERIFY(e2e::XSession::wait_for([&] { return sound_->has_playback("e2e-tone"); }, 5000));
        pressed = press();
        h = wait_draw(pressed, schedule_.size(), tone_ms);
        check_on_schedule(h, pressed);
        QVERIFY(h.bells.empty());
        // The theme's tone, not the default bell: as long as the tone, give
        // or take what a busy server drops or holes of it.
        for (const Sound& s : h.sounds) {
            QVERIFY2(s.length_ms >= tone_ms - 10 && s.length_ms <= tone_ms + e2e::longest_hole_ms,
                     qPrintable("not the theme's sound: " + describe(h.sounds, pressed)));
        }
    }
};

QTEST_GUILESS_MAIN(SoundTest)
#include "test_sound.moc"
