// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as designed and as it stands after load, its menus and the
// ways the program ends.
#include <QTest>

#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form1;
using forms::Rect;
namespace colours = bingo::colours;

// Checks the main window against literal figures: places, fonts, captions and menus as designed,
// the state right after load, the descriptions given to assistive technology, fast mode, and the
// two ways to end the program. Apart from the table of cell rectangles, which calls static
// functions of Form1, each test builds its own VirtualDesktop, so no game state passes between
// tests. Actions go through pick, press, draw and close on that desktop, and time passes by
// advance; the form's public members are then read directly.
Q_DECLARE_METATYPE(forms::Rect)

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Tabulates corner cells, where a slip in the row or column arithmetic would show. The rows
    // stream their values in the order of the columns below, with the computed rectangle between
    // the expected position and the expected size.
    void widgets_stand_where_the_design_puts_them_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        // Qt Test stores column values by metatype, so this column needs the Q_DECLARE_METATYPE
        // above, which has to stand at global scope.
        QTest::addColumn<forms::Rect>("actual");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Takes the printed number, 1 to 75, while board_cell_rect counts from 0.
        const auto board = [](int number) { return Form1::board_cell_rect(number - 1); };
        const auto history = [](int k) { return Form1::history_cell_rect(k); };
        // Each letter owns 15 numbers in two sub-columns 600 apart: seven on the left starting at
        // 720, below the heading, and eight on the right starting at 240. Rows are 480 apart, so 7
        // stands at 720 + 6 * 480 = 3600, level with 15 at 240 + 7 * 480.
        QTest::newRow("board 1") << 240 << 720 << board(1) << 495 << 375;
        QTest::newRow("board 7") << 240 << 3600 << board(7) << 495 << 375;
        QTest::newRow("board 8") << 840 << 240 << board(8) << 495 << 375;
        QTest::newRow("board 15") << 840 << 3600 << board(15) << 495 << 375;
        QTest::newRow("board 16") << 1560 << 720 << board(16) << 495 << 375;
        // Index 37 is letter 2, position 7, the top of the right sub-column: left = 840 + 2 * 1320
        // = 3480. Letters are 1320 apart.
        QTest::newRow("board 38") << 3480 << 240 << board(38) << 495 << 375;
        QTest::newRow("board 75") << 6120 << 3600 << board(75) << 495 << 375;
        // History runs in three rows of 25, with steps of 360 across and 480 down. Index 74 is row
        // 2, column 24: 360 + 24 * 360 = 9000 and 360 + 2 * 480 = 1320. Cells are 375 wide, so
        // neighbours overlap by 15.
        QTest::newRow("history 0") << 360 << 360 << history(0) << 375 << 375;
        QTest::newRow("history 1") << 720 << 360 << history(1) << 375 << 375;
        QTest::newRow("history 24") << 9000 << 360 << history(24) << 375 << 375;
        QTest::newRow("history 25") << 360 << 840 << history(25) << 375 << 375;
        QTest::newRow("history 74") << 9000 << 1320 << history(74) << 375 << 375;
    }
    void widgets_stand_where_the_design_puts_them() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(forms::Rect, actual);
        QFETCH(int, width);
        QFETCH(int, height);
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(actual, (Rect{left, top, width, height}));
    }

    void the_designed_widgets_have_their_places_fonts_and_captions() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QCOMPARE(f.caption(), std::string("VOLKEP"));
        QCOMPARE(f.client_width(), 10380);
        QCOMPARE(f.client_height(), 6360);
        // Headings follow the same 1320 step as the board: 240 + 2 * 1320 = 2880. The bottom edge
        // at 615 stays clear of the first left-hand cell at 720.
        QCOMPARE(f.Label1[2].rect(), (Rect{2880, 120, 495, 495}));
        QCOMPARE(f.Label1[4].caption(), std::string("O"));
        QCOMPARE(f.Label1[0].font(), (forms::Font{"Arial", 435, true, 0}));
        QCOMPARE(f.Label6[37].caption(), std::string("38"));
        QCOMPARE(f.Label6[0].font(), (forms::Font{"Times New Roman", 360, true, 0}));
        QCOMPARE(f.Shape1.rect(), (Rect{6720, 840, 3375, 1815}));
        QVERIFY(f.Shape1.shape() == forms::ShapeKind::oval);
        QCOMPARE(f.Label7.rect(), (Rect{6840, 1200, 3135, 1095}));
        QCOMPARE(f.Label7.font(), (forms::Font{"Courier New", 960, true, 0}));
        // A see-through label lets the oval behind it show around the text.
        QVERIFY(!f.Label7.opaque());
        QCOMPARE(f.Command2.rect(), (Rect{6840, 3480, 1575, 495}));
        // The right edge, 8520 + 1575 = 10095, is shared by the oval and the history frame; moving
        // one of them alone breaks the alignment.
        QCOMPARE(f.Command1.rect(), (Rect{8520, 3480, 1575, 495}));
        QCOMPARE(f.Command1.caption(), std::string("取り出す"));
        QCOMPARE(f.Command2.caption(), std::string("全て戻す"));
        QCOMPARE(f.Command1.font(), (forms::Font{"ＭＳ Ｐゴシック", 240, true, 128}));
        QCOMPARE(f.Frame1.rect(), (Rect{240, 4200, 9855, 1935}));
        // Compares addresses, so the parent must be this very frame and not merely an equal one.
        QCOMPARE(f.Label8[3].parent(), &f.Frame1);
        QCOMPARE(f.Label8[0].font(), (forms::Font{"Times New Roman", 285, true, 0}));

        // The call text lies centred on its oval.
        const Rect s = f.Shape1.rect();
        const Rect t = f.Label7.rect();
        // Doubled centres avoid halving odd sizes: 2 * 6720 + 3375 and 2 * 6840 + 3135 are both
        // 16815. Vertically both sides give 3495.
        QCOMPARE(2 * s.left + s.width, 2 * t.left + t.width);
        QCOMPARE(2 * s.top + s.height, 2 * t.top + t.height);

        // Painting order: the text in front of its oval, the cells in front of
        // the frame that holds them.
        const auto& w = f.widgets();
        // Widgets are found by address; a higher index in widgets() means painted later, hence in
        // front.
        const auto pos = [&w](const forms::Widget& x) {
            return std::find(w.begin(), w.end(), &x) - w.begin();
        };
        QVERIFY(pos(f.Label7) > pos(f.Shape1));
        QVERIFY(pos(f.Label8[0]) > pos(f.Frame1));
    }

    void menus_carry_their_captions_in_order() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        // Flattens the menus into one list, with items indented by two spaces, so a single
        // comparison covers wording, order and which menu an item belongs to.
        std::vector<std::string> captions;
        for (const forms::MenuItem* m : f.menus()) {
            captions.push_back(m->caption());
            for (const forms::MenuItem* i : m->items()) captions.push_back("  " + i->caption());
        }
        const std::vector<std::string> expected{
            "ｹﾞｰﾑ(&g)", "  全てもどす",   "  ひとつ戻す", "  -",       "  BINGOの終了(&x)",
            "ｶｰﾄﾞ(&c)", "  カードを引く", "ｵﾌﾟｼｮﾝ(&o)",   "  すぐ出る"};
        QCOMPARE(captions, expected);
        // The "-" caption alone would not prove that the item acts as a separator.
        QVERIFY(f.line.separator());
    }

    void after_load_the_game_waits_in_attract_mode() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QCOMPARE(f.nokori, 75);
        QCOMPARE(f.init, bingo::Flag::yes);
        QCOMPARE(f.flash, bingo::Flag::no);
        QCOMPARE(f.moji, 0);
        QCOMPARE(f.iro, 0);
        QCOMPARE(f.now_ball, 0);
        QCOMPARE(f.last, 0);
        QCOMPARE(f.last_ball, 0);
        QCOMPARE(testing::draw_record_faults(f), std::string());
        for (int i = 0; i < 75; ++i) {
            QCOMPARE(f.ball_table[at(i)].drawn, bingo::Flag::no);
            // Zero is also the index of ball 1, so the array alone cannot say that nothing is
            // drawn; nokori at 75 does.
            QCOMPARE(f.draw_order[at(i)], 0);
            QVERIFY(!f.Label8[at(i)].visible());
            QCOMPARE(f.Label6[at(i)].fill(), bingo::colours_of_ball(i).fill);
            QCOMPARE(f.Label6[at(i)].text_colour(), bingo::colours_of_ball(i).text);
        }
        // Index i carries number i + 1 and letter i / 15, so 14 is the last B and 15 the first I.
        // The names checked here lie on such boundaries.
        QCOMPARE(f.ball_name[14], std::string("B-15"));
        QCOMPARE(f.ball_name[15], std::string("I-16"));
        QCOMPARE(f.ball_name[44], std::string("N-45"));
        QCOMPARE(f.ball_table[45].text, std::string("G-46"));
        QCOMPARE(f.ball_table[74].text, std::string("O-75"));
        for (const auto& head : f.Label1) QCOMPARE(head.text_colour(), colours::black);
        QCOMPARE(f.Label7.caption(), std::string("BINGO"));
        QCOMPARE(f.Shape1.fill(), colours::cyan);
        QVERIFY(f.Command1.enabled());
        QVERIFY(!f.Command2.enabled());
        // An interval of 0 means the timer is stopped: no roulette runs, while Timer2 is already
        // going.
        QCOMPARE(f.Timer1.interval(), 0);
        QCOMPARE(f.Timer2.interval(), 200);
        for (const forms::MenuItem* m :
             {&f.restart, &f.return_, &f.end_of_bing, &f.card_open, &f.fast_out}) {
            QVERIFY(m->enabled());
            QVERIFY(!m->checked());
        }
        // No card window exists until something asks for one, such as opening it from the menu or
        // the first draw.
        QVERIFY(d.card() == nullptr);
        QVERIFY(!d.press(f.Command2));  // nothing to return yet
    }

    // What assistive technology is told beyond the captions: whether a
    // number on the board is drawn, and which call a history cell stands for.
    void board_and_history_cells_describe_the_draws() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.fast_draws(2));
        // Undoing the second of two draws leaves one ball drawn. The loop then expects 抽選済み on
        // that cell and 未抽選 on the other 74, so a mark left behind by the undo would fail.
        QVERIFY(d.pick(f.return_));
        const int drawn = f.draw_order[0];
        const int taken_back = f.draw_order[1];
        for (int i = 0; i < 75; ++i) {
            QCOMPARE(f.accessible_description(f.Label6[at(i)]),
                     std::string(i == drawn ? "抽選済み" : "未抽選"));
        }
        QCOMPARE(f.accessible_description(f.Label8[0]), bingo::call_text(drawn));
        QCOMPARE(f.accessible_description(f.Label8[1]), std::string());  // hidden again
        QVERIFY(taken_back != drawn);
        QCOMPARE(f.accessible_description(f.Label7), std::string());
    }

    void fast_mode_toggles_and_survives_undo_and_reset() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.pick(f.fast_out));
        QVERIFY(f.fast_out.checked());
        QVERIFY(d.pick(f.fast_out));
        QVERIFY(!f.fast_out.checked());
        // The third pick leaves the mode on, so the undo and the reset below each have something
        // to lose.
        QVERIFY(d.pick(f.fast_out));
        QVERIFY(d.draw());
        QVERIFY(d.pick(f.return_));
        QVERIFY(f.fast_out.checked());
        QVERIFY(d.pick(f.restart));
        QVERIFY(f.fast_out.checked());
    }

    void quitting_from_the_menu_ends_at_once_even_mid_roulette() {
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        QVERIFY(d.pick(f.card_open));
        QVERIFY(d.press(f.Command1));
        // At 500 ms the ticks at 80, 210 and 390 have passed and the next is due at 620, so the
        // program ends between two hops.
        d.advance(500);
        const auto beeps = d.beeps.times.size();
        QVERIFY(d.pick(f.end_of_bing));
        QVERIFY(d.program.ended());
        QCOMPARE(d.ended_events, 1);
        // Goes well past the ninth tick at 2520 ms, where the commit would have lowered nokori to
        // 74.
        d.advance(5000);
        QCOMPARE(d.beeps.times.size(), beeps);  // no further beep, no commit
        QCOMPARE(f.nokori, 75);
        QVERIFY(!d.pick(f.fast_out));  // nothing answers any more
    }

    void closing_the_main_window_takes_the_card_window_with_it_data() {
        QTest::addColumn<int>("card_state");  // 0 absent, 1 hidden, 2 shown
        QTest::newRow("no card window") << 0;
        QTest::newRow("hidden card window") << 1;
        QTest::newRow("shown card window") << 2;
    }
    void closing_the_main_window_takes_the_card_window_with_it() {
        QFETCH(int, card_state);
        testing::VirtualDesktop d;
        Form1& f = d.f1();
        // Creates the card window without showing it; picking card_open in the next case creates
        // and shows it.
        if (card_state == 1) d.program.card_window();
        if (card_state == 2) QVERIFY(d.pick(f.card_open));
        d.close(f);
        QVERIFY(d.card() == nullptr);
        QVERIFY(d.program.ended());
        // Taking a second window along must still report the end once, not once per window.
        QCOMPARE(d.ended_events, 1);
    }
};

// Supplies a main without a Qt application object; the windows and the clock come from
// VirtualDesktop instead.
QTEST_APPLESS_MAIN(MainWindowTest)
#include "test_main_window.moc"
