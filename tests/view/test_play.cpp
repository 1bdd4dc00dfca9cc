// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, Qt view included, on the offscreen platform: a whole game
// driven through the real button and menu actions (the roulette ticks are
// handed to the program directly, so nothing waits on the clock), and the
// process's own memory over many games and card windows.
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "app/qt_host.h"
#include "app/sound_beep.h"
#include "forms/random.h"
#include "program/program.h"

namespace {

// The second field of statm is the resident set in pages, so 5000 pages give 20000 KiB. An
// unreadable file gives -1, which fails the later check that the baseline is positive.
long resident_kib() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : -1;  // pages of 4 KiB
}

// Member order matters: later members are built from earlier ones and destroyed before them, so
// host goes before program. start() runs in the constructor body, once host exists.
struct RealProgram {
    forms::ClockSeededRandom random;
    sound::DesktopBeep sound{app::roulette_sound};
    app::SoundBeep beep{sound};
    bingo::Program program{random, beep};
    app::QtHost host{program};
    RealProgram() { program.start(); }

    bingo::Form1& f() { return program.main(); }
    qtview::FormWindow& main_window() { return *host.window(f()); }
    void trigger(const forms::MenuItem& item) { main_window().action(item)->trigger(); }

    void play_game() {
        QPushButton* draw = main_window().button(f().Command1);
        // Ends only when nokori reaches 0, so each click must lead to a draw; a disabled button
        // would ignore click() and the loop would never finish.
        while (f().nokori > 0) {
            draw->click();
            while (f().Timer1.interval() != 0) host.dispatch(f().Timer1.on_tick);
        }
    }
    void settle() {
        QCoreApplication::processEvents();
        // processEvents() leaves deferred deletions queued, so they are sent explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

class PlayTest : public QObject {
    Q_OBJECT

  private slots:
    void a_full_game_in_fast_mode() {
        RealProgram p;
        p.trigger(p.f().fast_out);
        p.trigger(p.f().card_open);
        QVERIFY(p.program.card() != nullptr);
        p.play_game();
        p.settle();
        QCOMPARE(p.f().nokori, 0);
        for (int i = 0; i < 25; ++i) QVERIFY(p.program.card()->marked(i));
        p.trigger(p.f().return_);
        // The card must be gone as soon as the click returns, since the check comes before
        // settle().
        p.main_window().button(p.f().Command2)->click();
        QVERIFY(p.program.card() == nullptr);
        p.settle();
        p.main_window().close();
        QVERIFY(p.program.ended());
        p.settle();
    }

    void memory_stays_flat_over_card_windows_and_games() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer holds freed memory back in quarantine; measured in plain builds");
#endif
        RealProgram p;
        p.trigger(p.f().fast_out);
        const auto card_cycle = [&p] {
            p.trigger(p.f().card_open);
            p.host.window(*p.program.card())->close();
            p.settle();
        };
        // The Command2 click has to bring nokori back above 0, or the next play_game() would
        // return without drawing.
        const auto game = [&p] {
            p.play_game();
            p.main_window().button(p.f().Command2)->click();
            p.settle();
        };
        // Warm up: caches, fonts and allocator pools fill once.
        for (int i = 0; i < 200; ++i) card_cycle();
        for (int i = 0; i < 20; ++i) game();
        const long before = resident_kib();
        for (int i = 0; i < 10000; ++i) card_cycle();
        const long after_cards = resident_kib();
        for (int i = 0; i < 1000; ++i) game();
        const long after_games = resident_kib();
        qInfo("resident: %ld KiB, after 10000 card windows %+ld KiB, after 1000 games %+ld KiB",
              before, after_cards - before, after_games - before);
        QVERIFY(before > 0);
        // 1024 KiB over 10000 windows is about 105 bytes each, so even a small leak per window
        // shows.
        QVERIFY(after_cards - before <= 1024);
        // Uses the same baseline, so growth left by the card windows counts here too.
        QVERIFY(after_games - before <= 1024);
    }
};

QTEST_MAIN(PlayTest)
#include "test_play.moc"
