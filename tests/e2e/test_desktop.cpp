// The real program on a real X server, driven and read only from outside.
#include <QDir>
#include <QTest>
#include <memory>
#include <set>

#include "caller/form1.h"
#include "card/form2.h"
#include "x_session.h"

namespace {

constexpr int client_width = 692;
constexpr int client_height = 424;

QRect px(const forms::Rect& r) {
    return {r.left / 15, r.top / 15, r.width / 15, r.height / 15};
}
QRect board(int ball) {
    return px(bingo::Form1::board_cell_rect(ball));
}
QRect history(int k) {
    const forms::Rect cell = bingo::Form1::history_cell_rect(k);
    return px({cell.left + 240, cell.top + 4200, cell.width, cell.height});
}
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
        QTest::qWait(150);
        x_->take_bells();
    }
    // Waits for `count` more bells and a quiet moment after them.
    std::vector<unsigned long> bells(std::size_t count, int timeout_ms = 6000) {
        std::vector<unsigned long> got;
        e2e::XSession::wait_for(
            [&] {
                for (auto t : x_->take_bells()) got.push_back(t);
                return got.size() >= count;
            },
            timeout_ms);
        QTest::qWait(250);
        for (auto t : x_->take_bells()) got.push_back(t);
        return got;
    }
    bool history_shown(int k) {
        return e2e::dominant(main_image(), history(k)) != QColor(Qt::black) &&
               column_of(e2e::dominant(main_image(), history(k))) >= 0;
    }
    // "カードを引く" from the keyboard; the focus goes back to the caller.
    void open_card() {
        x_->key("c", {"Alt_L"});
        QTest::qWait(150);
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([this] { return shown("CARD"); }, 5000));
        x_->activate(window("VOLKEP"));
        QTest::qWait(150);
    }
    void toggle_fast_mode() {
        x_->key("o", {"Alt_L"});
        QTest::qWait(150);
        x_->key("Return");
        QTest::qWait(150);
    }
    void fast_draw() {
        const auto before = x_->take_bells();
        x_->key("space");
        QCOMPARE(bells(1, 3000).size(), std::size_t{1});
        (void)before;
    }

  private slots:
    void initTestCase() {
        x_ = std::make_unique<e2e::XSession>();
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
    }
    void cleanupTestCase() { x_.reset(); }
    void init() { start(); }
    void cleanup() {
        if (QTest::currentTestFailed()) {
            const QString file = QDir::current().filePath(
                QString("e2e-failure-%1.png").arg(QTest::currentTestFunction()));
            x_->grab({QPoint(0, 0), x_->screen()}).save(file);
            qWarning("screenshot of the failure: %s", qPrintable(file));
        }
        app_.reset();
        QVERIFY(e2e::XSession::wait_for([this] { return window("VOLKEP") == 0; }, 5000));
    }

    void the_caller_opens_in_its_attract_look() {
        const QImage image = main_image();
        for (int i = 0; i < 75; ++i)
            QCOMPARE(e2e::dominant(image, board(i)), fill_of_column(i / 15));
        const QRect oval = px({6720, 840, 3375, 1815});
        const QRect above_text(oval.center().x() - 30, oval.top() + 6, 60, 10);
        QCOMPARE(e2e::dominant(image, above_text, 0), QColor(Qt::cyan));
        for (int k = 0; k < 75; ++k) QVERIFY(!history_shown(k));
        // The letter heads animate: head B turns white and black again.
        const QRect head = px({240, 120, 495, 495});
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
        const auto times = bells(9);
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
        const QRect oval = px({6720, 840, 3375, 1815});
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
        QCOMPARE(bells(9).size(), std::size_t{9});
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(0); }, 2000));
        QVERIFY(app_->running());
    }

    void fast_mode_stops_at_the_first_hop() {
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(1).size(), std::size_t{1});
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(0); }, 2000));
        // Off again: the next draw rolls the whole roulette.
        toggle_fast_mode();
        x_->key("Return");
        QCOMPARE(bells(9).size(), std::size_t{9});
    }

    void the_card_marks_itself_and_closes() {
        x_->key("c", {"Alt_L"});
        QTest::qWait(150);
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
        x_->activate(window("VOLKEP"));
        QTest::qWait(150);
        toggle_fast_mode();
        for (int k = 0; k < 75; ++k) fast_draw();
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(74); }, 2000));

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
        x_->key("c", {"Alt_L"});
        QTest::qWait(150);
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for(
            [this] {
                return shown("CARD") && e2e::dominant(card_image(), px(bingo::Form2::cell_rect(0)),
                                                      4) == QColor(Qt::red);
            },
            5000));
    }

    void undo_takes_the_latest_draw_back_with_a_beep() {
        toggle_fast_mode();
        x_->key("Return");
        bells(1);
        x_->key("Return");
        bells(1);
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(1); }, 2000));
        x_->key("g", {"Alt_L"});
        QTest::qWait(150);
        x_->key("Down");
        x_->key("Return");
        QCOMPARE(bells(1).size(), std::size_t{1});
        QVERIFY(e2e::XSession::wait_for([this] { return !history_shown(1); }, 2000));
        QVERIFY(history_shown(0));
    }

    void the_return_all_button_resets_and_unloads_the_card() {
        open_card();
        toggle_fast_mode();
        x_->key("Return");
        bells(1);
        QVERIFY(e2e::XSession::wait_for([this] { return history_shown(0); }, 2000));
        x_->click(on_screen(px({6840, 3480, 1575, 495})));  // "全て戻す"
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
        x_->key("g", {"Alt_L"});
        QTest::qWait(150);
        x_->key("Up");  // from the first item round to the last: "BINGOの終了"
        x_->key("Return");
        QVERIFY(app_->wait_exit(5000));
        QCOMPARE(app_->exit_status(), QProcess::NormalExit);
        QCOMPARE(app_->exit_code(), 0);
        QCOMPARE(window("VOLKEP"), 0ul);
        QCOMPARE(window("CARD"), 0ul);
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
