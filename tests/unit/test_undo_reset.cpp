// SPDX-License-Identifier: GPL-3.0-or-later
// Taking draws back one at a time, and returning every ball at once.
#include <QTest>

#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form1;
namespace colours = bingo::colours;

namespace {

void play(testing::VirtualDesktop& d, int draws) {
    QVERIFY(d.fast_draws(draws));
}

void expect_attract_board(const Form1& f) {
    for (int i = 0; i < 75; ++i) {
        QCOMPARE(f.Label6[at(i)].fill(), bingo::colours_of_ball(i).fill);
        QCOMPARE(f.Label6[at(i)].text_colour(), bingo::colours_of_ball(i).text);
    }
}

}  // namespace

class UndoResetTest : public QObject {
    Q_OBJECT

  private slots:
    void undo_with_nothing_committed_does_nothing() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        f.take_changes();
        QVERIFY(d.pick(f.return_));
        QVERIFY(d.beeps.times.empty());
        QCOMPARE(f.nokori, 75);
        QVERIFY(f.take_changes().empty());
        QVERIFY(d.spoken.empty());
    }

    void undo_after_the_last_ball_reopens_the_game() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        play(d, 75);
        const int last = f.draw_order[74];
        const int before = f.draw_order[73];
        const auto beeps = d.beeps.times.size();
        QVERIFY(d.pick(f.return_));
        QCOMPARE(f.nokori, 1);
        QCOMPARE(f.ball_table[at(last)].drawn, bingo::Flag::no);
        QCOMPARE(f.Label6[at(last)].fill(), colours::black);
        QCOMPARE(f.Label6[at(last)].text_colour(), colours::white);
        QVERIFY(!f.Label8[74].visible());
        QCOMPARE(f.Label7.caption(), bingo::call_text(before));
        QCOMPARE(f.Shape1.fill(), bingo::colours_of_ball(before).fill);
        QCOMPARE(f.Label7.text_colour(), bingo::colours_of_ball(before).text);
        QVERIFY(f.Command1.enabled());
        QVERIFY(f.Command2.enabled());
        QCOMPARE(d.beeps.times.size(), beeps + 1);
        QCOMPARE(testing::draw_record_faults(f), std::string());
        // The next press commits the one ball left without a roulette.
        QVERIFY(d.press(f.Command1));
        QCOMPARE(f.nokori, 0);
        QCOMPARE(f.draw_order[74], last);
    }

    void repeated_undo_goes_back_to_attract_mode_and_no_further() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.pick(f.card_open));
        play(d, 5);
        d.focused = nullptr;
        const auto marks = [&d] {
            std::vector<bool> m;
            for (int i = 0; i < 25; ++i) m.push_back(d.card()->marked(i));
            return m;
        };
        const auto marked = marks();
        for (int left = 4; left >= 0; --left) {
            const auto beeps = d.beeps.times.size();
            const std::string taken_back = bingo::call_text(f.draw_order[at(left)]);
            d.spoken.clear();
            QVERIFY(d.pick(f.return_));
            QCOMPARE(f.nokori, 75 - left);
            QCOMPARE(d.beeps.times.size(), beeps + 1);
            // Said once, also by the undo that goes back to attract mode.
            QCOMPARE(d.spoken, std::vector<std::string>{taken_back + " を戻しました"});
            QCOMPARE(testing::draw_record_faults(f), std::string());
            QCOMPARE(marks(), marked);  // the card keeps its marks
            QCOMPARE(f.Command2.enabled(), left > 0);
            QVERIFY(f.Command1.enabled());
            QVERIFY(d.focused == nullptr);  // the focus stays where it was
            if (left > 0) {
                QCOMPARE(f.Label7.caption(), bingo::call_text(f.draw_order[at(left - 1)]));
                QCOMPARE(f.init, bingo::Flag::no);
            }
        }
        QCOMPARE(f.init, bingo::Flag::yes);
        QCOMPARE(f.moji, 0);
        QVERIFY(f.card_open.enabled());
        QCOMPARE(f.Label7.caption(), std::string("BINGO"));
        // After an undo back to the start: black on cyan.
        QCOMPARE(f.Shape1.fill(), colours::cyan);
        QCOMPARE(f.Label7.text_colour(), colours::black);
        expect_attract_board(f);

        const auto beeps = d.beeps.times.size();
        d.spoken.clear();
        QVERIFY(d.pick(f.return_));
        QCOMPARE(d.beeps.times.size(), beeps);
        QCOMPARE(f.nokori, 75);
        QVERIFY(d.spoken.empty());

        // The card is the same one, still shown, marks and all.
        QVERIFY(d.card() != nullptr);
        QCOMPARE(marks(), marked);
        bingo::Form2* card = d.card();
        QVERIFY(d.pick(f.card_open));
        QCOMPARE(d.card(), card);
    }

    void the_full_reset_unloads_the_card_window_data() {
        QTest::addColumn<int>("card_state");  // 0 absent, 1 hidden, 2 shown
        QTest::addColumn<int>("draws");
        QTest::newRow("attract mode, no card window") << 0 << 0;
        QTest::newRow("mid game, no card window") << 0 << 3;
        QTest::newRow("mid game, hidden card window") << 1 << 3;
        QTest::newRow("mid game, shown card window") << 2 << 3;
        QTest::newRow("finished game, shown card window") << 2 << 75;
    }
    void the_full_reset_unloads_the_card_window() {
        QFETCH(int, card_state);
        QFETCH(int, draws);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        if (card_state == 2) QVERIFY(d.pick(f.card_open));
        play(d, draws);
        if (card_state == 0 && d.card() != nullptr) d.close(*d.card());
        if (card_state == 1 && d.card() == nullptr) d.program.card_window();
        QCOMPARE(d.card() != nullptr, card_state != 0);
        const std::string heads_before = [&f] {
            std::string s;
            for (const auto& h : f.Label1) s += std::to_string(h.text_colour().word()) + ",";
            return s;
        }();
        const auto beeps = d.beeps.times.size();
        const auto draws_of_random = d.random.log.size();
        d.focused = nullptr;
        d.spoken.clear();

        QVERIFY(d.pick(f.restart));
        // Said once, whatever there was to take back; the card goes silently.
        QCOMPARE(d.spoken, std::vector<std::string>{"全て戻しました"});
        QVERIFY(d.card() == nullptr);
        QCOMPARE(d.random.log.size(), draws_of_random);  // no card was made
        QCOMPARE(d.beeps.times.size(), beeps);
        QCOMPARE(f.nokori, 75);
        QCOMPARE(f.init, bingo::Flag::yes);
        QCOMPARE(f.moji, 0);
        QVERIFY(f.card_open.enabled());
        QVERIFY(f.Command1.enabled());
        QVERIFY(!f.Command2.enabled());
        QCOMPARE(d.focused, &f.Command1);
        // After the reset: cyan on black.
        QCOMPARE(f.Label7.caption(), std::string("BINGO"));
        QCOMPARE(f.Shape1.fill(), colours::black);
        QCOMPARE(f.Label7.text_colour(), colours::cyan);
        expect_attract_board(f);
        for (const auto& cell : f.Label8) QVERIFY(!cell.visible());
        QCOMPARE(testing::draw_record_faults(f), std::string());
        std::string heads_after;
        for (const auto& h : f.Label1) heads_after += std::to_string(h.text_colour().word()) + ",";
        QCOMPARE(heads_after, heads_before);  // the heads are left as they were
    }

    void the_return_all_button_is_the_full_reset() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        play(d, 2);
        QVERIFY(d.press(f.Command2));
        QCOMPARE(f.nokori, 75);
        QCOMPARE(f.init, bingo::Flag::yes);
        QVERIFY(d.card() == nullptr);
    }

    // The two menu commands stay usable during a roulette, as at any other
    // moment; only the buttons wait for the commit.
    void undo_and_reset_stay_enabled_during_a_roulette() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.press(f.Command1));
        d.advance(300);
        QVERIFY(f.Timer1.interval() != 0);
        QVERIFY(f.restart.enabled());
        QVERIFY(f.return_.enabled());
        QVERIFY(!d.press(f.Command1));
        QVERIFY(!d.press(f.Command2));
    }

    // Chosen during a roulette, either command stops it at once: its ball is
    // not committed, no hop beeps after, the highlight is gone; then the
    // command does what it does between draws. An undo during the first
    // roulette of a game goes back to attract mode like the undo of a first
    // draw.
    void undo_and_reset_during_a_roulette_stop_it_without_its_ball_data() {
        QTest::addColumn<bool>("undo");
        QTest::addColumn<int>("committed");  // draws committed before the roulette
        QTest::addColumn<int>("wait");       // ms into the roulette
        for (const bool undo : {true, false}) {
            for (const int committed : {0, 3}) {
                for (const int wait : {0, 1000}) {
                    QTest::addRow("%s, %d committed, %d ms in", undo ? "undo" : "reset", committed,
                                  wait)
                        << undo << committed << wait;
                }
            }
        }
    }
    void undo_and_reset_during_a_roulette_stop_it_without_its_ball() {
        QFETCH(bool, undo);
        QFETCH(int, committed);
        QFETCH(int, wait);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        play(d, committed);
        QVERIFY(d.press(f.Command1));
        d.advance(wait);
        QVERIFY(f.Timer1.interval() != 0);
        const auto hops = d.ticks_of(f.Timer1).size();
        const auto beeps = d.beeps.times.size();
        d.focused = nullptr;

        QVERIFY(d.pick(undo ? f.return_ : f.restart));
        QCOMPARE(f.Timer1.interval(), 0);
        for (const auto& cell : f.Label6) QVERIFY(cell.fill() != colours::white);
        QCOMPARE(testing::draw_record_faults(f), std::string());
        QCOMPARE(d.beeps.times.size(), beeps + (undo ? 1 : 0));  // the undo's own beep
        QVERIFY(f.Command1.enabled());
        QCOMPARE(d.focused, &f.Command1);
        const int left = undo && committed > 0 ? 75 - committed + 1 : 75;
        QCOMPARE(f.nokori, left);
        if (left == 75) {
            QCOMPARE(f.init, bingo::Flag::yes);
            expect_attract_board(f);
            QVERIFY(f.card_open.enabled());
            QVERIFY(!f.Command2.enabled());
            QCOMPARE(f.Label7.caption(), std::string("BINGO"));
        } else {
            // Between draws again: the new latest ball flashes, from its colours.
            const int latest = f.draw_order[at(74 - f.nokori)];
            QCOMPARE(f.flash, bingo::Flag::yes);
            QCOMPARE(f.Label7.caption(), bingo::call_text(latest));
            QVERIFY(f.Command2.enabled());
            d.advance(200);
            QCOMPARE(f.Label6[at(latest)].fill(), colours::black);
            d.advance(200);
            QCOMPARE(f.Label6[at(latest)].fill(), colours::white);
        }
        // No late hop, beep or commit.
        d.advance(5000);
        QCOMPARE(d.ticks_of(f.Timer1).size(), hops);
        QCOMPARE(d.beeps.times.size(), beeps + (undo ? 1 : 0));
        QCOMPARE(f.nokori, left);
        // The next draw is an ordinary one: nine hops, into the next place.
        const auto before = d.beeps.times.size();
        QVERIFY(d.draw());
        QCOMPARE(d.beeps.times.size(), before + 9);
        QCOMPARE(f.nokori, left - 1);
        QVERIFY(f.Label8[at(74 - f.nokori)].visible());
        QCOMPARE(testing::draw_record_faults(f), std::string());
    }

    void a_game_played_undone_replayed_and_reset_keeps_its_records() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        d.pick(f.fast_out);
        for (int round = 0; round < 2; ++round) {
            for (int k = 0; k < 75; ++k) {
                QVERIFY(d.draw());
                QCOMPARE(testing::draw_record_faults(f), std::string());
            }
            QVERIFY(!f.Command1.enabled());
            if (round == 0) {
                while (f.nokori < 75) {
                    QVERIFY(d.pick(f.return_));
                    QCOMPARE(testing::draw_record_faults(f), std::string());
                }
                QCOMPARE(f.init, bingo::Flag::yes);
                expect_attract_board(f);
            }
        }
        QVERIFY(d.pick(f.restart));
        QCOMPARE(testing::draw_record_faults(f), std::string());
        QCOMPARE(f.nokori, 75);
    }
};

QTEST_APPLESS_MAIN(UndoResetTest)
#include "test_undo_reset.moc"
