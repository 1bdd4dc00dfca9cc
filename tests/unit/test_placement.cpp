// SPDX-License-Identifier: GPL-3.0-or-later
// Where the card window goes beside the caller, on the screens a hall has.
#include <QTest>

#include "caller/form1.h"
#include "forms/placement.h"

using forms::Box;

namespace {

// The caller's frame (client 692 x 424 under a menu bar, with a title bar and
// a one-pixel border) and the card's, in logical pixels.
constexpr Box main_size{0, 0, 694, 472};
constexpr Box card_size{0, 0, 324, 358};
constexpr int client_left = 1;
constexpr int client_top = 47;

// The board with its heads, the call display, the buttons and the history
// strip, from the frame's corner.
std::vector<Box> widgets() {
    using bingo::Form1;
    const auto px = [](int twips) { return static_cast<int>(forms::pixels(twips)); };
    const auto client = [&px](const forms::Rect& from, const forms::Rect& to) {
        const int left = px(from.left);
        const int top = px(from.top);
        return Box{client_left + left, client_top + top, px(to.left + to.width) - left,
                   px(to.top + to.height) - top};
    };
    return {client(Form1::head_rect(0), Form1::board_cell_rect(74)),
            client(Form1::oval_rect, Form1::oval_rect),
            client(Form1::reset_button_rect, Form1::draw_button_rect),
            client(Form1::history_rect, Form1::history_rect)};
}

long overlap(const Box& a, const Box& b) {
    const long w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const long h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}
long covered(const Box& main, const Box& card) {
    long n = 0;
    for (const Box& w : widgets())
        n += overlap(card, {main.x + w.x, main.y + w.y, w.width, w.height});
    return n;
}
bool within(const Box& b, const Box& screen) {
    return b.x >= screen.x && b.y >= screen.y && b.right() <= screen.right() &&
           b.bottom() <= screen.bottom();
}
// The least cover any placement of both windows on the screen achieves,
// searched on a grid.
long least_cover(const Box& screen) {
    long least = -1;
    for (int mx = screen.x; mx + main_size.width <= screen.right(); mx += 8) {
        for (int my = screen.y; my + main_size.height <= screen.bottom(); my += 8) {
            const Box m{mx, my, main_size.width, main_size.height};
            for (int cx = screen.x; cx + card_size.width <= screen.right(); cx += 2) {
                for (int cy = screen.y; cy + card_size.height <= screen.bottom(); cy += 2) {
                    const long c = covered(m, {cx, cy, card_size.width, card_size.height});
                    if (least < 0 || c < least) least = c;
                }
            }
        }
    }
    return least;
}

}  // namespace

namespace forms {
char* toString(const Box& b) {
    return QTest::toString(QString("%1,%2 %3x%4").arg(b.x).arg(b.y).arg(b.width).arg(b.height));
}
}  // namespace forms

Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(std::vector<Box>)

class PlacementTest : public QObject {
    Q_OBJECT

  private slots:
    // With the caller centred as at start, the card goes where it covers
    // nothing of the caller whenever the screen is wide enough for both, and
    // the caller moves only as far as that needs.
    void the_card_goes_beside_the_caller_data() {
        QTest::addColumn<Box>("screen");
        QTest::addColumn<bool>("room");  // both fit side by side
        QTest::addColumn<int>("moved");  // how far the caller moves, at most
        QTest::addColumn<int>("air");    // between the windows side by side
        QTest::newRow("1024 x 768 projector") << Box{0, 0, 1024, 768} << true << 165 << 6;
        QTest::newRow("1280 x 1024") << Box{0, 0, 1280, 1024} << true << 40 << 8;
        QTest::newRow("1920 x 1080 television") << Box{0, 0, 1920, 1080} << true << 0 << 8;
        QTest::newRow("1920 x 1080 at scale 2") << Box{0, 0, 960, 540} << false << 960 << 0;
        QTest::newRow("a second screen to the right, with a panel")
            << Box{1920, 32, 1024, 736} << true << 165 << 6;
        QTest::newRow("too small for both") << Box{0, 0, 800, 600} << false << 800 << 0;
    }
    void the_card_goes_beside_the_caller() {
        QFETCH(Box, screen);
        QFETCH(bool, room);
        QFETCH(int, moved);
        QFETCH(int, air);
        const Box start = forms::centred(screen, main_size);
        QVERIFY(within(start, screen));
        const forms::Placement p = forms::place_beside(screen, start, widgets(), card_size, true);
        QCOMPARE(p.main.width, main_size.width);
        QCOMPARE(p.second.width, card_size.width);
        QVERIFY(within(p.main, screen));
        QVERIFY(within(p.second, screen));
        QVERIFY(std::abs(p.main.x - start.x) + std::abs(p.main.y - start.y) <= moved);
        if (room) {
            QCOMPARE(overlap(p.main, p.second), 0L);
            const bool right = p.second.x >= p.main.right();
            QCOMPARE(right ? p.second.x - p.main.right() : p.main.x - p.second.right(), air);
        } else {
            QVERIFY(covered(p.main, p.second) > 0);
            QVERIFY(covered(p.main, p.second) <= least_cover(screen));
        }
    }

    // A caller the program placed, off centre here, moves the least it must
    // for the card to stand beside it: to whichever side is nearer.
    void a_caller_that_may_move_moves_no_further_than_it_must_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("moved");
        // On 1280 x 1024 the card fits on the right of a caller at x <= 254,
        // on its left at x >= 332; above or below only after a move of 90.
        QTest::newRow("room on the right already") << 200 << 0;
        QTest::newRow("nearer the right-hand room") << 280 << 26;
        QTest::newRow("nearer the left-hand room") << 300 << 32;
        QTest::newRow("almost room on the left") << 320 << 12;
    }
    void a_caller_that_may_move_moves_no_further_than_it_must() {
        QFETCH(int, x);
        QFETCH(int, moved);
        const Box screen{0, 0, 1280, 1024};
        const Box start{x, 276, main_size.width, main_size.height};
        const auto p = forms::place_beside(screen, start, widgets(), card_size, true);
        QCOMPARE(overlap(p.main, p.second), 0L);
        QCOMPARE(p.main.y, start.y);
        QCOMPARE(std::abs(p.main.x - start.x), moved);
    }

    // A caller the user has moved stays where it is, even half off the
    // screen; the card then takes the side that covers least.
    void a_caller_the_user_moved_stays_put() {
        const Box screen{0, 0, 1024, 768};
        for (const Box& main : {Box{165, 148, 694, 472}, Box{-200, 100, 694, 472}}) {
            const auto p = forms::place_beside(screen, main, widgets(), card_size, false);
            QCOMPARE(p.main, main);
            QVERIFY(within(p.second, screen));
        }
        // Room on its left: the card goes there and covers nothing.
        const Box right{330, 100, 694, 472};
        const auto p = forms::place_beside(screen, right, widgets(), card_size, false);
        QCOMPARE(p.main, right);
        QCOMPARE(overlap(p.main, p.second), 0L);
        QVERIFY(p.second.right() <= right.x);
    }

    // When a screen goes or changes size, a window the screens still show
    // whole stays; any other moves the least it must onto the nearest screen.
    void a_window_the_screens_no_longer_show_moves_onto_the_nearest_data() {
        QTest::addColumn<std::vector<Box>>("screens");
        QTest::addColumn<Box>("window");
        QTest::addColumn<Box>("expected");
        const Box laptop{0, 0, 1366, 768};
        const Box projector{1366, 0, 1024, 768};
        const Box tv{1366, 0, 1920, 1080};
        QTest::newRow("wholly on a screen") << std::vector{laptop, projector}
                                            << Box{1500, 100, 694, 472} << Box{1500, 100, 694, 472};
        QTest::newRow("across two screens, all of it shown")
            << std::vector{laptop, projector} << Box{1000, 100, 694, 472}
            << Box{1000, 100, 694, 472};
        // The projector unplugged: 68 of the caller's 694 px on the laptop.
        QTest::newRow("mostly on the screen unplugged")
            << std::vector{laptop} << Box{1298, 148, 694, 472} << Box{672, 148, 694, 472};
        QTest::newRow("wholly on the screen unplugged")
            << std::vector{laptop} << Box{1700, 500, 324, 358} << Box{1042, 410, 324, 358};
        QTest::newRow("the projector now smaller")
            << std::vector{laptop, Box{1366, 0, 800, 600}} << Box{1700, 200, 694, 472}
            << Box{1472, 128, 694, 472};
        // Below the laptop's bottom edge beside the taller television.
        QTest::newRow("across two screens, in part on neither")
            << std::vector{laptop, tv} << Box{1100, 600, 694, 472} << Box{1366, 600, 694, 472};
        QTest::newRow("larger than every screen")
            << std::vector{Box{0, 0, 640, 400}} << Box{-50, 30, 694, 472} << Box{0, 0, 694, 472};
        QTest::newRow("on none: the closest")
            << std::vector{Box{0, 0, 1024, 768}, Box{0, 768, 1024, 768}}
            << Box{1200, 1600, 324, 358} << Box{700, 1178, 324, 358};
        QTest::newRow("no screens known")
            << std::vector<Box>{} << Box{5000, 5000, 694, 472} << Box{5000, 5000, 694, 472};
    }
    void a_window_the_screens_no_longer_show_moves_onto_the_nearest() {
        QFETCH(std::vector<Box>, screens);
        QFETCH(Box, window);
        QFETCH(Box, expected);
        const Box moved = forms::onto_screens(screens, window);
        QCOMPARE(moved, expected);
        // Applied again, it stays.
        QCOMPARE(forms::onto_screens(screens, moved), moved);
    }
};

QTEST_APPLESS_MAIN(PlacementTest)
#include "test_placement.moc"
