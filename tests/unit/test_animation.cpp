// SPDX-License-Identifier: GPL-3.0-or-later
// Timer2: the attract animation while no game runs, the flash of the latest
// ball during a game.
#include <QTest>

#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form1;
namespace colours = bingo::colours;

namespace {

// The five heads as a word: W for white, B for black, ? for anything else.
std::string heads(const Form1& f) {
    std::string s;
    for (const auto& h : f.Label1) {
        s += h.text_colour() == colours::white   ? 'W'
             : h.text_colour() == colours::black ? 'B'
                                                 : '?';
    }
    return s;
}

const std::vector<std::string> cycle_from_black{
    "WBBBB", "WWBBB", "WWWBB", "WWWWB", "WWWWW", "BWWWW", "BBWWW", "BBBWW",
    "BBBBW", "BBBBB", "WWWWW", "BBBBB", "WWWWW", "BBBBB", "WWWWW", "BBBBB"};
const std::vector<std::string> cycle_from_white{
    "BWWWW", "BBWWW", "BBBWW", "BBBBW", "BBBBB", "WBBBB", "WWBBB", "WWWBB",
    "WWWWB", "WWWWW", "WWWWW", "BBBBB", "WWWWW", "BBBBB", "WWWWW", "BBBBB"};

}  // namespace

class AnimationTest : public QObject {
    Q_OBJECT

  private slots:
    void the_heads_run_their_pattern_from_black_heads() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (int t = 0; t < 16; ++t) {
                d.advance(200);
                QCOMPARE(heads(f), cycle_from_black[at(t)]);
                QCOMPARE(f.moji, (t + 1) % 16);
            }
        }
    }

    void after_a_game_the_first_cycle_runs_the_other_way() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        QCOMPARE(heads(f), std::string("WWWWW"));
        QVERIFY(d.pick(f.restart));
        // Line the reset up with the next Timer2 tick.
        const long next_tick = (d.now / 200 + 1) * 200;
        for (int t = 0; t < 32; ++t) {
            d.advance(t == 0 ? next_tick - d.now : 200);
            QCOMPARE(heads(f), t < 16 ? cycle_from_white[at(t)] : cycle_from_black[at(t - 16)]);
        }
    }

    // Each return to attract mode starts the heads' pattern over, while the
    // call display's blink carries on from the step the last attract mode
    // had reached: idle ticks before the game set that step.
    void back_in_attract_mode_the_heads_start_over_and_the_blink_resumes_data() {
        QTest::addColumn<bool>("undo");         // else the full reset
        QTest::addColumn<int>("draws");         // committed before the command
        QTest::addColumn<int>("idle_ticks");    // attract ticks before the first draw
        QTest::addColumn<QString>("backdrop");  // after each tick: C cyan, B black
        // The reset leaves the backdrop black, the undo cyan.
        QTest::newRow("full reset, 7 idle ticks") << false << 3 << 7 << "BBBBCCCCBBCC";
        QTest::newRow("full reset, 3 idle ticks") << false << 1 << 3 << "BBCCCCBBCCCC";
        QTest::newRow("undo of the first draw, 7 idle ticks") << true << 1 << 7 << "CCBBCCCCBBCC";
        QTest::newRow("undo of the first draw, 3 idle ticks") << true << 1 << 3 << "BBCCCCBBCCCC";
    }
    void back_in_attract_mode_the_heads_start_over_and_the_blink_resumes() {
        QFETCH(bool, undo);
        QFETCH(int, draws);
        QFETCH(int, idle_ticks);
        QFETCH(QString, backdrop);
        testing::VirtualDesktop d(14);
        Form1& f = d.f1();
        d.advance(200L * idle_ticks);
        QCOMPARE(f.moji, idle_ticks);
        for (int i = 0; i < draws; ++i) QVERIFY(d.draw());
        d.advance(1000);  // the game holds both counters still
        if (undo) {
            QVERIFY(d.pick(f.return_));
        } else {
            QVERIFY(d.pick(f.restart));
        }
        QCOMPARE(f.init, bingo::Flag::yes);
        QCOMPARE(f.moji, 0);
        QCOMPARE(f.iro, static_cast<std::int16_t>(idle_ticks % 6));

        const long next_tick = (d.now / 200 + 1) * 200;
        for (int t = 0; t < 16; ++t) {
            d.advance(t == 0 ? next_tick - d.now : 200);
            QCOMPARE(heads(f), cycle_from_white[static_cast<std::size_t>(t)]);
            if (t < backdrop.size()) {
                const bool black = f.Shape1.fill() == colours::black;
                QCOMPARE(QChar(black ? 'B' : 'C'), backdrop[t]);
                QCOMPARE(f.Label7.text_colour(), black ? colours::cyan : colours::black);
            }
        }
    }

    void the_call_display_blinks_black_for_two_ticks_in_six() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        // After load: cyan; black with cyan text on the 4th tick, cyan again on the 6th.
        const std::string expected = "CCCBBCCCCBBCCCCBBC";
        for (std::size_t t = 0; t < expected.size(); ++t) {
            d.advance(200);
            const bool black = f.Shape1.fill() == colours::black;
            QCOMPARE(black ? 'B' : 'C', expected[t]);
            if (t >= 3) QCOMPARE(f.Label7.text_colour(), black ? colours::cyan : colours::black);
            QCOMPARE(f.Label7.caption(), std::string("BINGO"));
            QCOMPARE(f.iro, static_cast<std::int16_t>((t + 1) % 6));
        }
        QCOMPARE(f.Shape1.fill(), colours::cyan);
    }

    void a_toggle_blackens_any_colour_but_black() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        f.Label1[0].set_text_colour(colours::red);
        f.Timer2_Timer();
        QCOMPARE(f.Label1[0].text_colour(), colours::black);
    }

    void the_latest_ball_flashes_every_200_ms() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        const auto& cell = f.Label6[at(f.draw_order[0])];
        QCOMPARE(cell.fill(), colours::white);
        const long next_tick = (d.now / 200 + 1) * 200;
        d.advance(next_tick - d.now);
        for (int t = 0; t < 6; ++t) {
            const bool black = t % 2 == 0;
            QCOMPARE(cell.fill(), black ? colours::black : colours::white);
            QCOMPARE(cell.text_colour(), black ? colours::white : colours::black);
            d.advance(200);
        }
        // The heads stand still during a game.
        QCOMPARE(heads(f), std::string("WWWWW"));
    }

    void a_ball_back_from_an_undo_flashes_from_its_column_colours() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        QVERIFY(d.draw());
        QVERIFY(d.pick(f.return_));
        const auto& cell = f.Label6[at(f.draw_order[0])];
        QCOMPARE(cell.fill(), bingo::colours_of_ball(f.draw_order[0]).fill);
        f.Timer2_Timer();
        QCOMPARE(cell.fill(), colours::black);
        QCOMPARE(cell.text_colour(), colours::white);
    }

    void with_both_flags_set_only_the_attract_step_runs() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        const int ball = f.draw_order[0];
        QVERIFY(d.pick(f.return_));
        QCOMPARE(f.init, bingo::Flag::yes);
        QCOMPARE(f.flash, bingo::Flag::yes);
        for (int t = 0; t < 10; ++t) {
            f.Timer2_Timer();
            QCOMPARE(f.Label6[at(ball)].fill(), bingo::colours_of_ball(ball).fill);
        }
        QCOMPARE(f.moji, 10);
    }

    // What blinks is only a look: a screen reader hears nothing of it.
    void the_attract_animation_and_the_flash_are_silent() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.pick(f.card_open));
        d.advance(5000);
        QVERIFY(d.spoken.empty());
        QVERIFY(d.draw());
        const auto after_draw = d.spoken.size();
        d.advance(5000);
        QCOMPARE(d.spoken.size(), after_draw);
    }

    void during_a_roulette_a_tick_changes_nothing() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        QVERIFY(d.press(f.Command1));
        d.advance(100);
        QCOMPARE(f.flash, bingo::Flag::no);
        f.take_changes();
        const auto moji = f.moji;
        const auto iro = f.iro;
        f.Timer2_Timer();
        QVERIFY(f.take_changes().empty());
        QCOMPARE(f.moji, moji);
        QCOMPARE(f.iro, iro);
    }
};

QTEST_APPLESS_MAIN(AnimationTest)
#include "test_animation.moc"
