// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server, driven and read only from outside.
#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>
#include <set>

#include "caller/form1.h"
#include "card/form2.h"
#include "x_session.h"

namespace {

using bingo::Form1;

// Whole pixels, cut down: a rectangle that never reaches past its widget.
constexpr int px(int twips) {
    return static_cast<int>(forms::pixels(twips));
}
QRect px(const forms::Rect& r) {
    return {px(r.left), px(r.top), px(r.width), px(r.height)};
}
QRect board(int ball) {
    return px(Form1::board_cell_rect(ball));
}
QRect history(int k) {
    return px(Form1::history_cell_on_client(k));
}

constexpr int client_width = px(Form1::design_width);
constexpr int client_height = px(Form1::design_height);
QColor fill_of_column(int c) {
    const bingo::Colour f = bingo::column_scheme[static_cast<std::size_t>(c)].fill;
    return {f.red(), f.green(), f.blue()};
}
int column_of(const QColor& c) {
    for (int k = 0; k < 5; ++k) {
        if (fill_of_column(k) == c) return k;
    }
    return -1;
}
int white_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == qRgb(255, 255, 255);
    }
    return n;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::App> app_;

    unsigned long window(const QString& title) {
        const auto ws = x_->windows_named(title);
        return ws.empty() ? 0 : ws.front();
    }
    bool shown(const QString& title) {
        const unsigned long w = window(title);
        return w != 0 && x_->viewable(w);
    }
    // The client area of the main window (below its menu bar), on the screen.
    QRect main_client() {
        const QRect g = x_->geometry(window("VOLKEP"));
        return {g.x(), g.bottom() + 1 - client_height, client_width, client_height};
    }
    QImage main_image() { return x_->grab(main_client()); }
    QImage card_image() { return x_->grab(x_->geometry(window("CARD"))); }
    QPoint on_screen(const QRect& client_rect) {
        return main_client().topLeft() + client_rect.center();
    }

    void start(const QStringList& extra_env = {}) {
        app_.reset();
        QVERIFY(e2e::XSession::wait_for([this] { return window("VOLKEP") == 0; }, 5000));
        // BINGO_E2E_BINARY runs the suite against an installed program instead.
        app_ = std::make_unique<e2e::App>(
            *x_, qEnvironmentVariable("BINGO_E2E_BINARY", QStringLiteral(BINGO_BINARY)), extra_env);
        QVERIFY2(app_->running(), "the program did not start");
        const bool up = e2e::XSession::wait_for(
            [this] {
                return shown("VOLKEP") && e2e::dominant(main_image(), board(0)) == QColor(Qt::red);
            },
            10000);
        QVERIFY2(up, "no main window with its board");
        x_->activate(window("VOLKEP"));
        QVERIFY(
            e2e::XSession::wait_for([this] { return x_->has_keyboard(window("VOLKEP")); }, 5000));
        x_->take_bells();
    }
    // Waits for `count` more bells, then for the state that follows them
    // (a draw committed, a draw taken back): a bell too many rings before it.
    std::vector<unsigned long> bells(std::size_t count, const std::function<bool()>& settled,
                                     int timeout_ms = 6000) {
        std::vector<unsigned long> got;
        const auto heard = [&] {
            for (auto t : x_->take_bells()) got.push_back(t);
            return got.size() >= count;
        };
        if (e2e::XSession::wait_for(heard, timeout_ms)) {
            e2e::XSession::wait_for([&] { return heard() && settled(); }, timeout_ms);
        }
        heard();
        return got;
    }
    auto drawn(int k) {
        return [this, k] { return history_shown(k); };
    }
    bool history_shown(int k) {
        return e2e::dominant(main_image(), history(k)) != QColor(Qt::black) &&
               column_of(e2e::dominant(main_image(), history(k))) >= 0;
    }
    // "カードを引く" from the keyboard; the caller keeps the keyboard.
    void open_card() {
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([this] { return shown("CARD"); }, 5000));
    }
    void toggle_fast_mode() {
        QVERIFY(x_->open_menu("o"));
        x_->key("Return");
        QVERIFY(x_->menus_closed());
    }
    // Opens the game menu while the roulette runs, moves by these keys, and
    // chooses with Return just after a hop, so no hop can ring between the
    // last look at the bell and the choice.
    void choose_during_the_roulette(const std::vector<const char*>& moves) {
        QVERIFY(e2e::XSession::wait_for([this] { return !x_->take_bells().empty(); }, 2000));
        QVERIFY(x_->open_menu("g"));
        for (const char* key : moves) x_->key(key);
        QVERIFY(e2e::XSession::wait_for([this] { return !x_->take_bells().empty(); }, 2000, 1));
        x_->key("Return");
    }
    // After an undo (one beep of its own) or a reset (none) chosen during a
    // roulette: no later hop rings, and no board cell stays white.
    void expect_stopped_roulette(std::size_t own_beeps) {
        // Any bell after these shows in the quiet time that follows.
        const auto at_once = [] { return true; };
        const auto rang = bells(own_beeps, at_once, 1000);
        QCOMPARE(rang.size(), own_beeps);
        QVERIFY(!e2e::XSession::wait_for([this] { return !x_->take_bells().empty(); }, 1500));
        // The latest ball may flash (white every other 200 ms): only a cell
        // that never leaves white is a highlight left behind.
        std::set<int> white;
        const QImage image = main_image();
        for (int i = 0; i < 75; ++i) {
            if (e2e::dominant(image, board(i)) == QColor(Qt::white)) white.insert(i);
        }
        QVERIFY2(
            e2e::XSession::wait_for(
                [&] {
                    const QImage now = main_image();
                    std::erase_if(white, [&](int i) {
                        return e2e::dominant(now, board(i)) != QColor(Qt::white);
                    });
                    return white.empty();
                },
                1000),
            qPrintable(
                QString("board cell %1 stays white").arg(white.empty() ? 0 : *white.begin() + 1)));
    }
    // Draw k + 1 in fast mode: one bell, and the ball in history cell k.
    // A bell too many after draw k shows in the count of the next.
    void fast_draw(int k) {
        x_->key("space");
        const std::vector<unsigned long> rang = bells(1, drawn(k), 3000);
        // The server's times of the bells say which sounds ran together.
        QStringList times;
        for (unsigned long t : rang) times << QString::number(t - rang.front()) + " ms";
        QVERIFY2(rang.size() == 1, qPrintable(QString("draw %1: %2 bells, at %3")
                                                  .arg(k + 1)
                                                  .arg(rang.size())
                                                  .arg(times.join(", "))));
        QVERIFY2(history_shown(k), qPrintable(QString("draw %1").arg(k + 1)));
    }

  private slots:
    void initTestCase() {
        // BINGO_E2E_SCREEN=1024x768 runs on a screen of that size.
        QSize screen(1600, 1000);
        if (const QStringList wh = qEnvironmentVariable("BINGO_E2E_SCREEN").split('x');
            wh.size() == 2) {
            screen = QSize(wh[0].toInt(), wh[1].toInt());
        }
        x_ = std::make_unique<e2e::XSession>(screen);
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
    }
    void cleanupTestCase() { x_.reset(); }
    void init() { start(); }
    void cleanup() {
        e2e::keep_screenshot_of_failure(*x_);
        app_.reset();
        QVERIFY(e2e::XSession::wait_for([this] { return window("VOLKEP") == 0; }, 5000));
    }

    void the_caller_opens_in_its_attract_look() {
        const QImage image = main_image();
        for (int i = 0; i < 75; ++i)
            QCOMPARE(e2e::dominant(image, board(i)), fill_of_column(i / 15));
        const QRect oval = px(Form1::oval_rect);
        const QRect above_text(oval.center().x() - 30, oval.top() + 6, 60, 10);
        QCOMPARE(e2e::dominant(image, above_text, 0), QColor(Qt::cyan));
        for (int k = 0; k < 75; ++k) QVERIFY(!history_shown(k));
        // The letter heads animate: head B turns white and black again.
        const QRect head = px(Form1::head_rect(0));
        bool white = false;
        bool black = false;
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                const int n = white_pixels(main_image(), head);
                white = white || n > 20;
                black = black || (white && n == 0);
                return white && black;
            },
            5000));
    }

    void a_normal_draw_rings_nine_times_and_shows_the_ball() {
        x_->key("space");  // the focus is on "取り出す"
        const auto times = bells(9, drawn(0));
        QCOMPARE(times.size(), std::size_t{9});
        // Waits of 130 ... 480 ms between the hops, as the server heard them.
        for (std::size_t i = 1; i < times.size(); ++i) {
            const long gap = static_cast<long>(times[i] - times[i - 1]);
            const long expected = 80 + 50 * static_cast<long>(i);
            QVERIFY2(
                std::abs(gap - expected) <= 30,
                qPrintable(QString("gap %1: %2 ms, expected %3").arg(i).arg(gap).arg(expected)));
        }
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(0); }, 2000));
        QVERIFY(!history_shown(1));
        const int column = column_of(e2e::dominant(main_image(), history(0)));
        const QRect oval = px(Form1::oval_rect);
        QCOMPARE(e2e::dominant(main_image(), {oval.center().x() - 30, oval.top() + 6, 60, 10}, 0),
                 fill_of_column(column));
        // Exactly one ball flashes, in the drawn column; the rest are in play.
        std::set<int> white_cells;
        for (int sample = 0; sample < 8; ++sample) {
            const QImage image = main_image();
            for (int i = 0; i < 75; ++i) {
                const QColor c = e2e::dominant(image, board(i));
                if (c == QColor(Qt::white))
                    white_cells.insert(i);
                else
                    QCOMPARE(c, QColor(Qt::black));
            }
            QTest::qWait(60);
        }
        QCOMPARE(white_cells.size(), std::size_t{1});
        QCOMPARE(*white_cells.begin() / 15, column);
    }

    // No sound server to play the event sound: the X bell rings at every hop.
    // (This machine has no sound device either, which every other test sees.)
    void without_a_sound_server_the_bell_still_rings_per_hop() {
        start({"CANBERRA_DRIVER=pulse", "PULSE_SERVER=unix:/nonexistent"});
        x_->key("space");
        QCOMPARE(bells(9, drawn(0)).size(), std::size_t{9});
        QVERIFY(history_shown(0));
        QVERIFY(app_->running());
    }

    void fast_mode_stops_at_the_first_hop() {
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(1, drawn(0)).size(), std::size_t{1});
        QVERIFY(history_shown(0));
        // Off again: the next draw rolls the whole roulette.
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(9, drawn(1)).size(), std::size_t{9});
        QVERIFY(history_shown(1));
    }

    void the_card_marks_itself_and_closes() {
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([this] { return shown("CARD"); }, 5000));
        QVERIFY(e2e::XSession::wait_for(
            [this] {
                return e2e::dominant(card_image(), px(bingo::Form2::cell_rect(0)), 4) ==
                       QColor(Qt::red);
            },
            3000));
        const QImage fresh = card_image();
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(e2e::dominant(fresh, px(bingo::Form2::cell_rect(i)), 4),
                     i == 12 ? QColor(Qt::black) : fill_of_column(i / 5));
        }
        toggle_fast_mode();
        for (int k = 0; k < 75; ++k) fast_draw(k);
        // And no bell after the last: the game is over.
        QVERIFY(!e2e::XSession::wait_for([this] { return !x_->take_bells().empty(); }, 500));

        // Every number was drawn: every cell marked, every marker blinking.
        const QImage full = card_image();
        for (int i = 0; i < 25; ++i)
            QCOMPARE(e2e::dominant(full, px(bingo::Form2::cell_rect(i)), 4), QColor(Qt::black));
        const QRect marker = px(bingo::Form2::column_marker_rect(5));
        bool seen_white = false;
        bool seen_black = false;
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                const QColor c = e2e::dominant(card_image(), marker, 1);
                seen_white = seen_white || c == QColor(Qt::white);
                seen_black = seen_black || c == QColor(Qt::black);
                return seen_white && seen_black;
            },
            3000));
        x_->grab(x_->geometry(window("VOLKEP"))
                     .united(x_->geometry(window("CARD")))
                     .adjusted(-4, -30, 4, 4))
            .save(QDir::current().filePath("screenshot-both-windows.png"));

        x_->close(window("CARD"));
        QVERIFY(e2e::XSession::wait_for([this] { return window("CARD") == 0; }, 3000));
        QVERIFY(app_->running());
        // The item is usable again and brings a new, unmarked card.
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for(
            [this] {
                return shown("CARD") && e2e::dominant(card_image(), px(bingo::Form2::cell_rect(0)),
                                                      4) == QColor(Qt::red);
            },
            5000));
    }

    // The card comes up wholly on the screen beside the caller, covering none
    // of its board, call display, buttons or history, and the keyboard stays
    // with the caller; a click on the card makes it the active window.
    void the_card_keeps_out_of_the_way_and_off_the_keyboard() {
        const unsigned long main = window("VOLKEP");
        QCOMPARE(x_->active_window(), main);
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([this] { return shown("CARD"); }, 5000));
        const unsigned long card = window("CARD");
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                return e2e::dominant(card_image(), px(bingo::Form2::cell_rect(0)), 4) ==
                       QColor(Qt::red);
            },
            3000));
        const QRect card_frame = x_->frame(card);
        QVERIFY(x_->screen().contains(card_frame));
        QVERIFY(x_->screen().contains(x_->frame(main)));
        const QPoint client = main_client().topLeft();
        std::vector<QRect> widgets{px(Form1::oval_rect), px(Form1::reset_button_rect),
                                   px(Form1::draw_button_rect), px(Form1::history_rect)};
        for (int i = 0; i < 75; ++i) widgets.push_back(board(i));
        for (const QRect& w : widgets) {
            QVERIFY2(!card_frame.intersects(w.translated(client)),
                     qPrintable(QString("card %1,%2 %3x%4 over the caller's widget at %5,%6")
                                    .arg(card_frame.x())
                                    .arg(card_frame.y())
                                    .arg(card_frame.width())
                                    .arg(card_frame.height())
                                    .arg(w.x())
                                    .arg(w.y())));
        }
        x_->grab(x_->screen())
            .save(QDir::current().filePath(QString("screenshot-card-%1x%2.png")
                                               .arg(x_->screen().width())
                                               .arg(x_->screen().height())));
        // The keyboard is still the caller's: X focus, active window, Space.
        QCOMPARE(x_->active_window(), main);
        QCOMPARE(x_->input_focus(), main);
        x_->take_bells();
        x_->key("space");
        QVERIFY(e2e::XSession::wait_for([this] { return !x_->take_bells().empty(); }, 2000));
        // A click on the card activates it as any window.
        x_->click(x_->geometry(card).center());
        QVERIFY(e2e::XSession::wait_for([&] { return x_->active_window() == card; }, 3000));
        QVERIFY(e2e::XSession::wait_for([&] { return x_->input_focus() == card; }, 3000));
    }

    // A caller the user has moved stays where the user put it when the card
    // opens, even where the card then has to cover some of it.
    void a_caller_the_user_moved_stays_where_the_user_put_it() {
        const unsigned long main = window("VOLKEP");
        const QRect start = x_->frame(main);
        x_->move(main, {60, 40});
        QVERIFY(e2e::XSession::wait_for([&] { return x_->frame(main) != start; }, 3000));
        const QRect moved = x_->frame(main);
        open_card();
        QVERIFY(x_->screen().contains(x_->frame(window("CARD"))));
        QVERIFY(!e2e::XSession::wait_for([&] { return x_->frame(main) != moved; }, 1000));
        QCOMPARE(x_->active_window(), main);
    }

    // After the 75th ball no key the caller is used to pressing resets the
    // finished game: the history that settles a claim stays, so does the card.
    void no_key_wipes_a_finished_game() {
        open_card();
        toggle_fast_mode();
        for (int k = 0; k < 75; ++k) {
            x_->key("space");
            QVERIFY2(e2e::XSession::wait_for([&] { return history_shown(k); }, 3000),
                     qPrintable(QString("draw %1").arg(k + 1)));
        }
        x_->take_bells();
        for (const char* key : {"space", "Return", "KP_Enter"}) x_->key(key);
        const auto wiped = [this] { return window("CARD") == 0 || !history_shown(74); };
        QVERIFY(!e2e::XSession::wait_for(wiped, 1000));
        for (int k = 0; k < 75; ++k) QVERIFY(history_shown(k));
        QVERIFY(shown("CARD"));
        QVERIFY(x_->take_bells().empty());
    }

    // Alt alone, or Alt and a key the desktop takes for itself, leaves the
    // keyboard with the game: no menu opens, the next Space draws, the game
    // is not reset, and each menu's access key still opens it.
    void a_lone_alt_leaves_the_keyboard_with_the_game_data() {
        QTest::addColumn<bool>("swallowed");
        QTest::newRow("Alt alone") << false;
        QTest::newRow("a desktop's Alt+F10") << true;
    }
    void a_lone_alt_leaves_the_keyboard_with_the_game() {
        QFETCH(bool, swallowed);
        toggle_fast_mode();
        int drawn = 0;
        fast_draw(drawn++);
        for (const char* key : {"space", "Return"}) {
            if (swallowed)
                x_->swallowed_shortcut("F10");
            else
                x_->key("Alt_L");
            x_->key(key);
            QVERIFY2(!e2e::XSession::wait_for([this] { return !x_->popups().empty(); }, 300), key);
            fast_draw(drawn++);
            QVERIFY(history_shown(0));
        }
        for (const char* access_key : {"g", "c", "o"}) {
            QVERIFY2(x_->open_menu(access_key), access_key);
            x_->key("Escape");
            QVERIFY(x_->menus_closed());
            x_->key("Escape");
        }
        fast_draw(drawn);
    }

    // A held Return draws one ball, however long the server repeats it.
    void a_held_return_draws_one_ball_data() {
        QTest::addColumn<bool>("fast");
        QTest::newRow("normal mode") << false;
        QTest::newRow("fast mode") << true;
    }
    void a_held_return_draws_one_ball() {
        QFETCH(bool, fast);
        if (fast) toggle_fast_mode();
        x_->hold("Return", 3000);
        QCOMPARE(bells(fast ? 1 : 9, drawn(0)).size(), std::size_t{fast ? 1u : 9u});
        QVERIFY(history_shown(0));
        QVERIFY(!history_shown(1));
        // A new press draws again.
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(1); }, 4000));
    }

    // The menu opened during a roulette highlights "全てもどす", not the
    // quit: Return resets the game and the program goes on.
    void return_in_the_menu_during_a_roulette_resets_the_game() {
        x_->key("space");
        choose_during_the_roulette({});
        expect_stopped_roulette(0);
        QVERIFY(app_->running());
        QVERIFY(e2e::XSession::wait_for(
            [this] {
                const QImage image = main_image();
                for (int i = 0; i < 75; ++i) {
                    if (e2e::dominant(image, board(i)) != fill_of_column(i / 15)) return false;
                }
                return true;
            },
            2000));
    }

    // Undo during a roulette: the roulette stops, the undo beeps once, no
    // hop follows, no cell keeps the highlight, and the draw button draws.
    void undo_during_a_roulette_leaves_no_highlight_and_no_late_beep() {
        toggle_fast_mode();
        for (int k = 0; k < 2; ++k) {
            x_->key("space");
            QVERIFY(e2e::XSession::wait_for([&] { return history_shown(k); }, 2000));
        }
        toggle_fast_mode();
        x_->key("space");
        choose_during_the_roulette({"Down"});
        expect_stopped_roulette(1);
        QVERIFY(history_shown(0));
        QVERIFY(!history_shown(1));
        // The draw button has the keyboard again and rolls a whole roulette.
        x_->key("space");
        QCOMPARE(bells(9, drawn(1)).size(), std::size_t{9});
        QVERIFY(history_shown(1));
        QVERIFY(!history_shown(2));
    }

    void undo_takes_the_latest_draw_back_with_a_beep() {
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(1, drawn(0)).size(), std::size_t{1});
        x_->key("Return");
        QCOMPARE(bells(1, drawn(1)).size(), std::size_t{1});
        QVERIFY(history_shown(1));
        QVERIFY(x_->open_menu("g"));
        x_->key("Down");
        x_->key("Return");
        QCOMPARE(bells(1, [this] { return !history_shown(1); }).size(), std::size_t{1});
        QVERIFY(!history_shown(1));
        QVERIFY(history_shown(0));
    }

    void the_return_all_button_resets_and_unloads_the_card() {
        open_card();
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(1, drawn(0)).size(), std::size_t{1});
        QVERIFY(history_shown(0));
        x_->click(on_screen(px(Form1::reset_button_rect)));  // "全て戻す"
        QVERIFY(e2e::XSession::wait_for([this] { return window("CARD") == 0; }, 3000));
        QVERIFY(e2e::XSession::wait_for(
            [this] {
                const QImage image = main_image();
                for (int i = 0; i < 75; ++i) {
                    if (e2e::dominant(image, board(i)) != fill_of_column(i / 15)) return false;
                }
                return !history_shown(0);
            },
            2000));
        QVERIFY(x_->take_bells().empty());  // the reset is silent
    }

    void quitting_from_the_menu_ends_the_program() {
        open_card();
        QVERIFY(x_->open_menu("g"));
        x_->key("Up");  // from the first item round to the last: "BINGOの終了"
        x_->key("Return");
        QVERIFY(app_->wait_exit(5000));
        QCOMPARE(app_->exit_status(), QProcess::NormalExit);
        QCOMPARE(app_->exit_code(), 0);
        QCOMPARE(window("VOLKEP"), 0ul);
        QCOMPARE(window("CARD"), 0ul);
    }

    // The desktop finds the entry (its name and icon) of a window by its class.
    void both_windows_carry_the_class_the_desktop_entry_names() {
        QFile entry(QStringLiteral(BINGO_DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QString wm_class;
        for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
            if (line.startsWith("StartupWMClass=")) wm_class = line.mid(15).trimmed();
        }
        QVERIFY(!wm_class.isEmpty());
        open_card();
        for (const char* title : {"VOLKEP", "CARD"}) {
            const QStringList names = x_->wm_class(window(title));
            QCOMPARE(names.size(), 2);
            QCOMPARE(names[1], wm_class);
        }
    }

    void the_close_box_ends_the_program_with_its_card() {
        open_card();
        x_->close(window("VOLKEP"));
        QVERIFY(app_->wait_exit(5000));
        QCOMPARE(app_->exit_status(), QProcess::NormalExit);
        QCOMPARE(app_->exit_code(), 0);
        QVERIFY(e2e::XSession::wait_for(
            [this] { return window("CARD") == 0 && window("VOLKEP") == 0; }, 2000));
    }
};

QTEST_GUILESS_MAIN(DesktopTest)
#include "test_desktop.moc"
