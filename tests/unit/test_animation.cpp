// SPDX-License-Identifier: GPL-3.0-or-later
// Timer2: the attract animation while no game runs, the flash of the latest
// ball during a game.
#include <QTest>

#include "support/virtual_desktop.h"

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
                QCOMPARE(heads(f), cycle_from_black[t]);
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
            QCOMPARE(heads(f), t < 16 ? cycle_from_white[t] : cycle_from_black[t - 16]);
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
        const auto& cell = f.Label6[f.draw_order[0]];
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
        const auto& cell = f.Label6[f.draw_order[0]];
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
        QCOMPARE(f.init, bingo::TRUE);
        QCOMPARE(f.flash, bingo::TRUE);
        for (int t = 0; t < 10; ++t) {
            f.Timer2_Timer();
            QCOMPARE(f.Label6[ball].fill(), bingo::colours_of_ball(ball).fill);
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
        QCOMPARE(f.flash, bingo::FALSE);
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
