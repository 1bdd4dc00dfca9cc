// SPDX-License-Identifier: GPL-3.0-or-later
// The draw cycle: the press, the roulette on Timer1, the commit and the card
// that marks itself.
#include <QTest>
#include <algorithm>
#include <set>

#include "caller/roulette.h"
#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form1;
namespace colours = bingo::colours;

namespace {

// Draws all but `left` balls quickly.
void draw_down_to(testing::VirtualDesktop& d, int left) {
    QVERIFY(d.fast_draws(d.f1().nokori - left));
}

// The number u that makes the card's candidate n in column c.
double card_value(int n) {
    return ((n - 1) % 15 + 0.5) / 15;
}

}  // namespace

class DrawTest : public QObject {
    Q_OBJECT

  private slots:
    // The schedule the end-to-end tests and benchmarks listen for is the one
    // the roulette keeps.
    void the_published_schedule_is_the_roulettes_own() {
        QCOMPARE(bingo::roulette::tick_times(),
                 (std::vector<int>{80, 210, 390, 620, 900, 1230, 1610, 2040, 2520}));
    }
    void the_roulette_keeps_its_schedule_data() {
        QTest::addColumn<int>(
            "mode");  // 0 normal, 1 fast before, 2 fast after 3 ticks, 3 last ball
        QTest::addColumn<std::vector<long>>("ticks");  // after the press, ms
        QTest::addColumn<int>("beeps");
        QTest::newRow("normal draw")
            << 0 << std::vector<long>{80, 210, 390, 620, 900, 1230, 1610, 2040, 2520} << 9;
        QTest::newRow("fast mode set before the press") << 1 << std::vector<long>{80} << 1;
        QTest::newRow("fast mode set during the roulette")
            << 2 << std::vector<long>{80, 210, 390, 620} << 4;
        QTest::newRow("one ball left: no timer tick at all") << 3 << std::vector<long>{} << 1;
    }
    void the_roulette_keeps_its_schedule() {
        QFETCH(int, mode);
        QFETCH(std::vector<long>, ticks);
        QFETCH(int, beeps);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        if (mode == 3) draw_down_to(d, 1);
        if (mode == 1) d.pick(f.fast_out);
        d.advance(37);  // any moment will do
        const long pressed = d.now;
        const auto beeps_before = d.beeps.times.size();
        const auto ticks_before = d.ticks_of(f.Timer1).size();
        const int nokori = f.nokori;
        const auto spoken_before = d.spoken.size();
        QVERIFY(d.press(f.Command1));
        if (mode == 2) {
            d.advance(400);
            QVERIFY(d.pick(f.fast_out));
        }
        for (int step = 0; step < 300; ++step) {
            // The hops are only the roulette: nothing is announced before the commit.
            if (f.Timer1.interval() != 0) QCOMPARE(d.spoken.size(), spoken_before);
            d.advance(10);
        }

        std::vector<long> seen;
        const auto all = d.ticks_of(f.Timer1);
        for (auto t = all.begin() + static_cast<long>(ticks_before); t != all.end(); ++t) {
            seen.push_back(*t - pressed);
        }
        QCOMPARE(seen, ticks);
        std::vector<long> beep_times(d.beeps.times.begin() + static_cast<long>(beeps_before),
                                     d.beeps.times.end());
        QCOMPARE(static_cast<int>(beep_times.size()), beeps);
        if (mode != 3) {
            for (std::size_t i = 0; i < beep_times.size(); ++i)
                QCOMPARE(beep_times[i] - pressed, ticks[i]);
        }
        QCOMPARE(f.nokori, nokori - 1);
        QCOMPARE(f.Timer1.interval(), 0);
        QCOMPARE(f.Command1.enabled(), f.nokori > 0);
        QVERIFY(f.Command2.enabled());
        // The commit announces its call, once.
        const std::vector<std::string> spoken(d.spoken.begin() + static_cast<long>(spoken_before),
                                              d.spoken.end());
        QCOMPARE(spoken,
                 std::vector<std::string>{bingo::call_text(f.draw_order[at(74 - f.nokori)])});
    }

    void a_whole_game_draws_every_ball_exactly_once() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        for (int k = 0; k < 75; ++k) {
            QVERIFY(d.draw());
            QCOMPARE(testing::draw_record_faults(f), std::string());
            const int b = f.draw_order[at(k)];
            const auto& look = bingo::colours_of_ball(b);
            QCOMPARE(f.Label8[at(k)].caption(), std::to_string(b + 1));
            QCOMPARE(f.Label8[at(k)].fill(), look.fill);
            QCOMPARE(f.Label8[at(k)].text_colour(), look.text);
            QCOMPARE(f.Label7.caption(), bingo::call_text(b));
            QCOMPARE(f.Shape1.fill(), look.fill);
            QCOMPARE(f.Label7.text_colour(), look.text);
            QCOMPARE(f.flash, bingo::Flag::yes);
        }
        std::vector<int> order(f.draw_order.begin(), f.draw_order.end());
        std::sort(order.begin(), order.end());
        for (int i = 0; i < 75; ++i) QCOMPARE(order[at(i)], i);
        QCOMPARE(f.nokori, 0);
        QVERIFY(!f.Command1.enabled());
        QVERIFY(f.Command2.enabled());
        for (const auto& cell : f.Label8) QVERIFY(cell.visible());

        // A press with no ball left changes nothing (the handler run as an
        // event, though the disabled button would refuse the press).
        const auto beeps = d.beeps.times.size();
        f.take_changes();
        bool changed = true;
        d.program.dispatch([&] {
            f.Command1_Click();
            changed = !f.take_changes().empty();
        });
        QVERIFY(!changed);
        d.advance(3000);
        QCOMPARE(f.nokori, 0);
        QCOMPARE(d.beeps.times.size(), beeps);
        QCOMPARE(testing::draw_record_faults(f), std::string());
    }

    void consecutive_ticks_never_highlight_the_same_ball() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        for (int k = 0; k < 74; ++k) {
            d.highlights.clear();
            QVERIFY(d.draw());
            QCOMPARE(d.highlights.size(), std::size_t{9});
            for (std::size_t i = 1; i < d.highlights.size(); ++i) {
                QVERIFY(d.highlights[i] != d.highlights[i - 1]);
            }
            QCOMPARE(d.highlights.back(), static_cast<int>(f.draw_order[at(k)]));
            // With two left the highlight alternates, so the first tick's
            // ball is the one committed at the ninth.
            if (k == 73) QCOMPARE(d.highlights.front(), d.highlights.back());
        }
    }

    void a_repeated_rank_is_drawn_again_after_a_new_reseed() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        d.random.push_rank(5, 75);
        d.random.push_rank(5, 75);  // the same rank again: rejected
        d.random.push_rank(5, 75);  // and again
        d.random.push_rank(9, 75);
        d.random.log.clear();
        QVERIFY(d.press(f.Command1));
        d.advance(80);
        QCOMPARE(f.last, 4);
        QCOMPARE(f.now_ball, 5);
        d.advance(130);
        QCOMPARE(f.now_ball, 9);
        QCOMPARE(f.last, 8);
        QCOMPARE(d.random.log, std::string("snsnsnsn"));
    }

    void the_first_draw_blackens_the_board_before_the_first_tick() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.press(f.Command1));
        for (const auto& cell : f.Label6) {
            QCOMPARE(cell.fill(), colours::black);
            QCOMPARE(cell.text_colour(), colours::white);
        }
        for (const auto& head : f.Label1) QCOMPARE(head.text_colour(), colours::white);
        QCOMPARE(f.init, bingo::Flag::no);
        QCOMPARE(f.flash, bingo::Flag::no);
        QVERIFY(!f.card_open.enabled());
        QVERIFY(!f.Command1.enabled());
        QVERIFY(!f.Command2.enabled());
        QCOMPARE(f.Timer1.interval(), 80);
        QVERIFY(d.beeps.times.empty());
        d.finish_roulette();
        QCOMPARE(d.focused, &f.Command1);
    }

    void the_previous_ball_takes_its_colours_only_when_the_next_draw_starts() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.draw());
        const int first = f.draw_order[0];
        // The committed ball keeps the highlight until the flash takes over.
        QCOMPARE(f.Label6[at(first)].fill(), colours::white);
        QCOMPARE(f.Label6[at(first)].text_colour(), colours::black);
        QCOMPARE(f.last, -1);
        QCOMPARE(f.last_ball, -1);

        d.random.push_rank(1, 74);  // highlight some other ball first
        if (first == 0) d.random.script.front() = (2 - 0.5) / 74;
        QVERIFY(d.press(f.Command1));
        const auto& look = bingo::colours_of_ball(first);
        QCOMPARE(f.Label6[at(first)].fill(), look.fill);
        QCOMPARE(f.Label6[at(first)].text_colour(), look.text);
        QCOMPARE(f.last, first);
        d.advance(80);
        // Not white any more, so the first tick leaves it alone.
        QCOMPARE(f.Label6[at(first)].fill(), look.fill);
        QVERIFY(f.last != first);
        const int highlighted = f.last;
        d.advance(130);
        // The tick before is put back to the in-play look.
        QCOMPARE(f.Label6[at(highlighted)].fill(), colours::black);
        QCOMPARE(f.Label6[at(highlighted)].text_colour(), colours::white);
    }

    void the_last_ball_commits_at_once() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        draw_down_to(d, 1);
        const auto beeps = d.beeps.times.size();
        QVERIFY(d.press(f.Command1));
        QCOMPARE(f.nokori, 0);
        QCOMPARE(d.beeps.times.size(), beeps + 1);
        QCOMPARE(f.Timer1.interval(), 0);
        QVERIFY(!f.Command1.enabled());
        QVERIFY(f.Command2.enabled());
        QVERIFY(f.Label8[74].visible());
    }

    // A handler that disables the button holding the focus leaves the focus
    // on no button, also where it enables the other one: after the last ball
    // no stray key resets the finished game.
    void a_disabled_button_leaves_the_focus_on_no_button_data() {
        QTest::addColumn<int>("left");       // balls in play before the handler
        QTest::addColumn<bool>("on_reset");  // the focus on 全て戻す, not on 取り出す
        QTest::addColumn<bool>("undo");      // the handler is an undo, not a press
        QTest::newRow("a press") << 72 << false << false;
        QTest::newRow("a press with the focus on 全て戻す") << 72 << true << false;
        QTest::newRow("the last ball, committed at the press") << 1 << false << false;
        QTest::newRow("the undo back to the start") << 74 << true << true;
    }
    void a_disabled_button_leaves_the_focus_on_no_button() {
        QFETCH(int, left);
        QFETCH(bool, on_reset);
        QFETCH(bool, undo);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        draw_down_to(d, left);
        const forms::Button& from = on_reset ? f.Command2 : f.Command1;
        d.focused = &from;
        QVERIFY(undo ? d.pick(f.return_) : d.press(f.Command1));
        QVERIFY(!from.enabled());
        QVERIFY(d.focused == nullptr);
    }

    // Without a card window, the first draw makes one; the drawn number is
    // looked up on that new card, not on the numbers of a card that is gone.
    void the_first_draw_without_a_card_marks_the_new_card_data() {
        QTest::addColumn<std::vector<int>>("new_column_b");
        QTest::addColumn<int>("marked_cell");  // -1: none
        QTest::newRow("drawn number not on the new card") << std::vector<int>{2, 3, 4, 5, 6} << -1;
        QTest::newRow("drawn number on the new card, elsewhere")
            << std::vector<int>{2, 3, 4, 1, 6} << 3;
    }
    void the_first_draw_without_a_card_marks_the_new_card() {
        QFETCH(std::vector<int>, new_column_b);
        QFETCH(int, marked_cell);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        // An old card that held 1 at cell 0, opened and closed again.
        for (int n : {1, 2, 3, 4, 5}) d.random.script.push_back(card_value(n));
        QVERIFY(d.pick(f.card_open));
        QCOMPARE(d.program.card_no[0], 1);
        d.close(*d.card());
        d.random.script.clear();

        QVERIFY(d.pick(f.fast_out));
        d.random.push_rank(1, 75);  // draws ball 0, number 1
        for (int n : new_column_b) d.random.script.push_back(card_value(n));
        QVERIFY(d.draw());
        QCOMPARE(f.draw_order[0], 0);
        bingo::Form2* card = d.card();
        QVERIFY(card != nullptr);
        QVERIFY(!card->visible());
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(card->marked(i), i == 12 || i == marked_cell);
        }
    }

    void every_committed_draw_marks_a_hidden_card() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        d.pick(f.fast_out);
        std::set<int> drawn;
        for (int k = 0; k < 40; ++k) {
            QVERIFY(d.draw());
            drawn.insert(f.draw_order[at(k)] + 1);
            const bingo::Form2& card = *d.card();
            for (int i = 0; i < 25; ++i) {
                if (i == 12) continue;
                QCOMPARE(card.marked(i), drawn.count(d.program.card_no[at(i)]) == 1);
            }
        }
        QVERIFY(!d.card()->visible());
    }
};

QTEST_APPLESS_MAIN(DrawTest)
#include "test_draw.moc"
