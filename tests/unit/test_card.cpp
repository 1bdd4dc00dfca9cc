// SPDX-License-Identifier: GPL-3.0-or-later
// The card window: generation, life cycle, marking, lines and the blink.
#include <QTest>
#include <algorithm>
#include <set>

#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form2;
namespace colours = bingo::colours;

namespace {

// Fills the card with fixed numbers, so a test knows which draw marks what.
void put_numbers(bingo::CardNumbers& store) {
    // Cells are stored column by column, so cell c * 5 + r gets the r-th lowest number of column
    // c: cell 0 holds 1, cell 5 holds 16, the centre cell 12 holds 33 and cell 24 holds 65. The
    // upper ten numbers of each column stay off the card. Only the array is written, so captions
    // already set on a window keep their old text.
    for (int c = 0; c < 5; ++c) {
        for (int r = 0; r < 5; ++r)
            store[at(c * 5 + r)] = static_cast<std::int16_t>(c * 15 + r + 1);
    }
}

// Adds up each marker's own visible flag over the three families, 48 markers in all. The flag does
// not depend on the window: a card that was never opened still counts 4 once a line is complete.
int shown_markers(const Form2& card) {
    int n = 0;
    for (const auto& m : card.Shape2) n += m.visible();
    for (const auto& m : card.Shape3) n += m.visible();
    for (const auto& m : card.Shape4) n += m.visible();
    return n;
}

}  // namespace

// Each test builds its own desktop or random source, so none depends on another. A test that needs
// a shown card picks the menu item, which also generates new numbers; one that needs a hidden card
// takes it from program.card_window().
class CardTest : public QObject {
    Q_OBJECT

  private slots:
    void generated_cards_keep_to_their_columns_and_never_repeat() {
        testing::ScriptedRandom random;
        bingo::CardNumbers card{};
        int sorted_columns = 0;
        for (int n = 0; n < 2000; ++n) {
            bingo::generate_card(random, card);
            for (int c = 0; c < 5; ++c) {
                std::set<int> column;
                for (int r = 0; r < 5; ++r) {
                    const int v = card[at(c * 5 + r)];
                    // Column c may hold only its own fifteen numbers: 1 to 15 for column 0, 31 to
                    // 45 for column 2.
                    QVERIFY(v >= c * 15 + 1 && v <= c * 15 + 15);
                    column.insert(v);
                }
                // The set drops duplicates, so a size of five proves that the five numbers differ.
                QCOMPARE(column.size(), std::size_t{5});
                // Guards against a generator that puts its columns in order. Of the 10,000 columns
                // about 83 would be sorted by chance, and the limit below is 250, well clear of
                // ordinary variation.
                sorted_columns += std::is_sorted(card.begin() + c * 5, card.begin() + c * 5 + 5);
            }
        }
        // A random column is sorted one time in 120.
        QVERIFY(sorted_columns < 2000 * 5 / 40);
    }

    // A scripted value u becomes the number floor(u * 15) + 1 in column B: 2.5 / 15 gives 3 and
    // 14.5 / 15 gives 15. The halves keep each value away from a boundary where rounding could
    // shift it. Seven values fill five cells because two are rejected.
    void every_candidate_follows_a_reseed_and_repeats_are_drawn_again() {
        testing::ScriptedRandom random;
        // Column B: 3, then 3 again (rejected), 3 again (rejected), then 7 ...
        for (double u : {2.5, 2.5, 2.5, 6.5, 0.5, 14.5, 9.5}) random.script.push_back(u / 15);
        bingo::CardNumbers card{};
        bingo::generate_card(random, card);
        QCOMPARE(card[0], 3);
        QCOMPARE(card[1], 7);
        QCOMPARE(card[2], 1);
        QCOMPARE(card[3], 15);
        QCOMPARE(card[4], 10);
        // Strictly alternating: a re-seed before every single candidate.
        const std::string& log = random.log;
        // 25 cells and the two forced repeats make at least 27 candidates, each logged as one seed
        // and one number. It is a lower bound because the unscripted columns may have repeats of
        // their own.
        QVERIFY(log.size() >= 2 * 27);
        for (std::size_t i = 0; i < log.size(); ++i) QCOMPARE(log[i], i % 2 == 0 ? 's' : 'n');
    }

    void a_new_card_window_shows_24_numbers_around_a_free_centre() {
        testing::VirtualDesktop d;
        QVERIFY(d.pick(d.f1().card_open));
        Form2& card = *d.card();
        QCOMPARE(card.caption(), std::string("CARD"));
        QCOMPARE(card.back(), colours::olive);
        QVERIFY(card.visible());
        QCOMPARE(card.Label2[12].caption(), std::string("Free"));
        QCOMPARE(card.Shape1[12].fill(), colours::black);
        for (int i = 0; i < 25; ++i) {
            // The centre shows a word and its own colour, although the store holds a real number
            // for it, so the comparison with numbers and column colours leaves it out.
            if (i == 12) continue;
            QCOMPARE(card.Label2[at(i)].caption(), std::to_string(d.program.card_no[at(i)]));
            // Dividing the index by five gives the column, since five consecutive cells make one
            // column: cells 5 to 9 take scheme 1.
            QCOMPARE(card.Shape1[at(i)].fill(), bingo::column_scheme[at(i / 5)].fill);
        }
        // The hidden centre number differs from the four around it.
        for (int r : {0, 1, 3, 4}) QVERIFY(d.program.card_no[12] != d.program.card_no[at(10 + r)]);
        QCOMPARE(shown_markers(card), 0);
        QCOMPARE(card.Timer1.interval(), 300);
    }

    // The expected rectangles are literals of left, top, width and height because the sizes are
    // not uniform: the centre text is 375 high where the others are 495, and column markers are
    // 136 or 135 wide.
    void the_card_layout_matches_the_design() {
        QCOMPARE(Form2::cell_rect(0), (forms::Rect{120, 840, 735, 615}));
        QCOMPARE(Form2::cell_rect(24), (forms::Rect{3960, 4200, 735, 615}));
        QCOMPARE(Form2::number_rect(6), (forms::Rect{1153, 1740, 615, 495}));
        QCOMPARE(Form2::number_rect(12), (forms::Rect{2160, 2717, 615, 375}));
        QCOMPARE(Form2::number_rect(23), (forms::Rect{4041, 3438, 615, 495}));
        QCOMPARE(Form2::column_marker_rect(0), (forms::Rect{434, 1440, 136, 255}));
        QCOMPARE(Form2::column_marker_rect(19), (forms::Rect{4258, 3960, 135, 255}));
        QCOMPARE(Form2::row_marker_rect(6), (forms::Rect{2760, 1920, 255, 135}));
        QCOMPARE(Form2::diagonal_marker_rect(3), (forms::Rect{3720, 3960, 255, 255}));
        QCOMPARE(Form2::diagonal_marker_rect(4), (forms::Rect{3720, 1440, 255, 255}));
        QCOMPARE(Form2::diagonal_marker_rect(7), (forms::Rect{840, 3960, 255, 255}));
        // Stacking: heads behind cells behind numbers behind markers.
        testing::VirtualDesktop d;
        Form2& card = d.program.card_window();
        const auto& w = card.widgets();
        // A widget's place in the list is its stacking order, and a later one lies in front. The
        // search compares addresses, so the array elements themselves must be in the list, not
        // copies.
        const auto pos = [&w](const forms::Widget& x) {
            return std::find(w.begin(), w.end(), &x) - w.begin();
        };
        // Only the last of one family is compared with the first of the next, which speaks for the
        // whole families as long as each is listed in index order.
        QVERIFY(pos(card.Label1[4]) < pos(card.Shape1[0]));
        QVERIFY(pos(card.Shape1[24]) < pos(card.Label2[0]));
        QVERIFY(pos(card.Label2[24]) < pos(card.Shape2[0]));
        QVERIFY(pos(card.Shape2[19]) < pos(card.Shape3[0]));
        QVERIFY(pos(card.Shape3[19]) < pos(card.Shape4[0]));
    }

    // Each line's four markers bridge the four gaps between its cells, one
    // each: the line table and the marker layout agree.
    void every_line_shows_the_markers_between_its_cells() {
        // The comparisons are strict, so rectangles that merely touch do not overlap. The real
        // overlaps are small: diagonal marker 3 ends at 3975 across and 4215 down, while cell 24
        // begins at 3960 and 4200, which leaves 15 units each way.
        const auto overlap = [](const forms::Rect& a, const forms::Rect& b) {
            return a.left < b.left + b.width && b.left < a.left + a.width &&
                   a.top < b.top + b.height && b.top < a.top + a.height;
        };
        const auto marker_rect = [](const bingo::CardLine& line, int g) {
            const int index = line.first_marker + g;
            switch (line.family) {
                case bingo::MarkerFamily::column:
                    return Form2::column_marker_rect(index);
                case bingo::MarkerFamily::row:
                    return Form2::row_marker_rect(index);
                case bingo::MarkerFamily::diagonal:
                    return Form2::diagonal_marker_rect(index);
            }
            // Reached only for a family other than the three above.
            return forms::Rect{};
        };
        // Marker indices start at 0 in each family, so the family has to be part of the key;
        // otherwise column marker 0 and row marker 0 would count as one.
        std::set<std::pair<bingo::MarkerFamily, int>> markers;
        for (const bingo::CardLine& line : bingo::card_lines) {
            // Gap i lies between cells i and i + 1 of the line, so the table must list a line's
            // cells in order along it. A marker fills a gap only if it overlaps both neighbours.
            std::set<int> gaps;
            for (int g = 0; g < 4; ++g) {
                markers.insert({line.family, line.first_marker + g});
                for (int i = 0; i < 4; ++i) {
                    if (overlap(marker_rect(line, g), Form2::cell_rect(line.cells[at(i)])) &&
                        overlap(marker_rect(line, g), Form2::cell_rect(line.cells[at(i + 1)])))
                        gaps.insert(i);
                }
            }
            QVERIFY2(gaps.size() == 4, line.name.data());
        }
        // Twelve lines of four markers give 48 different ones only if no two lines share a marker.
        QCOMPARE(markers.size(), std::size_t{48});
    }

    // Transitions of the card window: absent, hidden, shown.
    void the_card_window_lives_and_dies_as_the_player_asks() {
        testing::VirtualDesktop d;
        bingo::Form1& f = d.f1();

        // absent -> shown by the menu, with a new card.
        QVERIFY(d.pick(f.card_open));
        QVERIFY(!f.card_open.enabled());
        Form2* first = d.card();
        QVERIFY(first != nullptr && first->visible());
        // The numbers belong to the program and not to the window, so this copy can be compared
        // after the window is gone.
        const auto numbers = d.program.card_no;

        // shown -> absent by its close box: the item is enabled, the numbers stay.
        d.close(*first);
        QVERIFY(d.card() == nullptr);
        QVERIFY(f.card_open.enabled());
        QCOMPARE(d.program.card_no, numbers);

        // absent -> shown again: another new card.
        QVERIFY(d.pick(f.card_open));
        QVERIFY(d.card() != nullptr);
        QVERIFY(d.program.card_no != numbers);

        // hidden -> shown keeps the card and its marks, generating nothing.
        d.close(*d.card());
        // Asking the program for the window creates it without showing it, which is how the test
        // reaches the hidden state. The snapshots below come after this call, so they count only
        // what the menu does.
        Form2& hidden = d.program.card_window();
        QVERIFY(!hidden.visible());
        hidden.Shape1[0].set_fill(colours::black);
        const auto hidden_numbers = d.program.card_no;
        // The log grows with every use of the random source, so an unchanged length proves that
        // nothing was generated, which equal numbers alone would not.
        const auto draws = d.random.log.size();
        QVERIFY(d.pick(f.card_open));
        QCOMPARE(d.card(), &hidden);
        QVERIFY(hidden.visible());
        QCOMPARE(hidden.Shape1[0].fill(), colours::black);
        QCOMPARE(d.program.card_no, hidden_numbers);
        QCOMPARE(d.random.log.size(), draws);

        // hidden or shown -> absent by the full reset.
        QVERIFY(d.pick(f.restart));
        QVERIFY(d.card() == nullptr);
        QVERIFY(f.card_open.enabled());
    }

    void lines_show_their_markers_when_complete_data() {
        using Cells = std::vector<int>;
        using Said = std::vector<std::string>;
        // Cells count down the columns, so 0 to 4 is column B and 0, 5, 10, 15, 20 is the top row.
        // The test must fetch each column with exactly the type declared here.
        QTest::addColumn<Cells>("marks");  // cells marked, in order
        QTest::addColumn<Cells>("columns");
        QTest::addColumn<Cells>("rows");
        QTest::addColumn<Cells>("diagonals");  // 0 from top-left, 1 from top-right
        QTest::addColumn<Said>("spoken");      // by the last mark; the others say nothing
        QTest::newRow("column B") << Cells{0, 1, 2, 3, 4} << Cells{0} << Cells{} << Cells{}
                                  << Said{"B列がそろいました"};
        QTest::newRow("column O") << Cells{20, 21, 22, 23, 24} << Cells{4} << Cells{} << Cells{}
                                  << Said{"O列がそろいました"};
        // The centre, cell 12, is marked from the start, so the lines through it are complete
        // after four marks.
        QTest::newRow("column N needs four")
            << Cells{10, 11, 13, 14} << Cells{2} << Cells{} << Cells{} << Said{"N列がそろいました"};
        QTest::newRow("row 0") << Cells{0, 5, 10, 15, 20} << Cells{} << Cells{0} << Cells{}
                               << Said{"1行目がそろいました"};
        QTest::newRow("row 2 needs four")
            << Cells{2, 7, 17, 22} << Cells{} << Cells{2} << Cells{} << Said{"3行目がそろいました"};
        QTest::newRow("row 4") << Cells{4, 9, 14, 19, 24} << Cells{} << Cells{4} << Cells{}
                               << Said{"5行目がそろいました"};
        QTest::newRow("diagonal from top-left") << Cells{0, 6, 18, 24} << Cells{} << Cells{}
                                                << Cells{0} << Said{"左上からの斜めがそろいました"};
        // Cell 4 is the bottom left corner and cell 20 the top right, so these marks climb the
        // diagonal from its lower end.
        QTest::newRow("diagonal from top-right")
            << Cells{4, 8, 16, 20} << Cells{} << Cells{} << Cells{1}
            << Said{"右上からの斜めがそろいました"};
        QTest::newRow("four of a line is not enough")
            << Cells{0, 1, 2, 3} << Cells{} << Cells{} << Cells{} << Said{};
        // Cell 6 comes last and is the only one missing from both column 1 and row 1, so a single
        // mark completes two lines. The column is announced before the row, and rows are spoken
        // counting from 1.
        QTest::newRow("row and column through one cell")
            << Cells{5, 7, 8, 9, 1, 11, 16, 21, 6} << Cells{1} << Cells{1} << Cells{}
            << Said{"I列がそろいました", "2行目がそろいました"};
    }
    void lines_show_their_markers_when_complete() {
        QFETCH(std::vector<int>, marks);
        QFETCH(std::vector<int>, columns);
        QFETCH(std::vector<int>, rows);
        QFETCH(std::vector<int>, diagonals);
        QFETCH(std::vector<std::string>, spoken);
        testing::VirtualDesktop d;
        QVERIFY(d.pick(d.f1().card_open));
        Form2& card = *d.card();
        // This must follow the menu pick, which generates a new card and would overwrite the fixed
        // numbers.
        put_numbers(d.program.card_no);
        int before_last = 0;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            // Just before the last mark nothing may have been said yet, so whatever is announced
            // afterwards comes from that mark alone.
            if (i + 1 == marks.size()) {
                before_last = shown_markers(card);
                QVERIFY(card.take_announcements().empty());
            }
            card.mark_number(d.program.card_no[at(marks[i])]);
            QCOMPARE(card.Shape1[at(marks[i])].fill(), colours::black);
            QCOMPARE(card.Label2[at(marks[i])].text_colour(), colours::white);
        }
        // All lines are checked, not just the expected ones, so a marker shown for an incomplete
        // line fails as well.
        for (int c = 0; c < 5; ++c) {
            const bool complete = std::count(columns.begin(), columns.end(), c) > 0;
            for (int g = 0; g < 4; ++g) QCOMPARE(card.Shape2[at(c * 4 + g)].visible(), complete);
        }
        for (int r = 0; r < 5; ++r) {
            const bool complete = std::count(rows.begin(), rows.end(), r) > 0;
            for (int g = 0; g < 4; ++g) QCOMPARE(card.Shape3[at(r * 4 + g)].visible(), complete);
        }
        for (int k = 0; k < 2; ++k) {
            const bool complete = std::count(diagonals.begin(), diagonals.end(), k) > 0;
            for (int g = 0; g < 4; ++g) QCOMPARE(card.Shape4[at(k * 4 + g)].visible(), complete);
        }
        // The last mark completed everything at once: eight markers for two lines.
        const int lines = static_cast<int>(columns.size() + rows.size() + diagonals.size());
        QCOMPARE(shown_markers(card), 4 * lines);
        // Only the row with two crossing lines has nine marks; the other rows have four or five.
        if (marks.size() == 9) QCOMPARE(shown_markers(card) - before_last, 8);
        QCOMPARE(card.take_announcements(), spoken);
        // Each line is news once: marking the whole card completes the other
        // lines, and only those are announced.
        for (int n : d.program.card_no) card.mark_number(n);
        const auto rest = card.take_announcements();
        // The card has twelve lines: five columns, five rows and two diagonals. After column B
        // alone, the other eleven must follow.
        QCOMPARE(rest.size() + spoken.size(), std::size_t{12});
        for (const auto& said : rest) QVERIFY(std::count(spoken.begin(), spoken.end(), said) == 0);
    }

    // A card the player has not opened shows nothing, so it says nothing; its
    // cells tell a screen reader their number and whether they are marked.
    void a_hidden_card_is_silent_and_cells_tell_their_marks() {
        testing::VirtualDesktop d;
        Form2& card = d.program.card_window();
        put_numbers(d.program.card_no);
        // These five marks complete column B, which a shown card would announce.
        for (int i : {0, 1, 2, 3, 4}) card.mark_number(d.program.card_no[at(i)]);
        QVERIFY(card.take_announcements().empty());
        QCOMPARE(card.accessible_name(card.Label2[0]), card.Label2[0].caption() + " マーク済み");
        // The expected names are built from the captions because the fixed numbers went into the
        // store only and the labels may show others.
        QCOMPARE(card.accessible_name(card.Label2[5]), card.Label2[5].caption() + " マークなし");
        QCOMPARE(card.accessible_name(card.Label2[12]), std::string("Free マーク済み"));
        QCOMPARE(card.accessible_name(card.Label1[0]), std::string("B"));
    }

    void a_number_not_on_the_card_marks_nothing() {
        testing::VirtualDesktop d;
        Form2& card = d.program.card_window();
        put_numbers(d.program.card_no);
        card.mark_number(15);  // column B holds 1-5 only here
        card.mark_number(0);
        // The centre counts as marked before any number is called, so it is the one exception.
        for (int i = 0; i < 25; ++i) QCOMPARE(card.marked(i), i == 12);
        QCOMPARE(shown_markers(card), 0);
        // The hidden centre number marks the centre again, which changes nothing.
        card.mark_number(d.program.card_no[12]);
        QCOMPARE(card.Shape1[12].fill(), colours::black);
        QCOMPARE(card.Label2[12].text_colour(), colours::white);
    }

    void markers_blink_in_step_and_only_complete_lines_are_seen() {
        testing::VirtualDesktop d;
        Form2& card = d.program.card_window();
        d.after_event();
        put_numbers(d.program.card_no);
        // While no line is complete the blink shows nothing, and the view need
        // not wake up for it; it changes nothing but the markers it names.
        QVERIFY(card.Timer1.unseen());
        // The handler is called directly here and once more below. The two calls cancel out, so
        // the first timed tick still turns the markers white.
        card.Timer1_Timer();
        const auto& reach = card.Timer1.reach();
        for (const forms::Widget* w : card.take_changes()) {
            QVERIFY(std::find(reach.begin(), reach.end(), w) != reach.end());
        }
        QCOMPARE(reach.size(), std::size_t{48});
        card.Timer1_Timer();
        for (int i : {0, 1, 2, 3, 4}) card.mark_number(d.program.card_no[at(i)]);
        QVERIFY(!card.Timer1.unseen());
        const std::vector<bingo::Colour> expected{colours::white, colours::black, colours::white};
        for (int t = 0; t < 3; ++t) {
            d.advance(300);
            QCOMPARE(card.line_color, expected[at(t)]);
            // Columns and rows have twenty markers each and fit one loop; the diagonals have
            // eight, an array of another type, and get their own. Hidden markers change colour
            // too, so a line completed later blinks in step with the rest.
            for (const auto* family : {&card.Shape2, &card.Shape3}) {
                for (const auto& m : *family) QCOMPARE(m.fill(), expected[at(t)]);
            }
            for (const auto& m : card.Shape4) QCOMPARE(m.fill(), expected[at(t)]);
        }
        // The two direct calls are not among the timer's ticks, which fall on multiples of its 300
        // ms interval.
        QCOMPARE(d.ticks_of(card.Timer1), (std::vector<long>{300, 600, 900}));
        QCOMPARE(shown_markers(card), 4);
        // Column B owns markers 0 to 3 of this family; the other sixteen belong to incomplete
        // columns.
        for (int i = 4; i < 20; ++i) QVERIFY(!card.Shape2[at(i)].visible());
        // The blink touches neither cells nor texts.
        QCOMPARE(card.Shape1[5].fill(), colours::green);
    }
};

// Runs the tests without creating an application object. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_APPLESS_MAIN(CardTest)
#include "test_card.moc"
