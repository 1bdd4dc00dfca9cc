// SPDX-License-Identifier: GPL-3.0-or-later
// The hall view of the real program on the screens a hall has: a projector
// (1024 × 768), a television (1920 × 1080) and a 4K panel, with openbox and
// without any window manager; and the room view on a laptop with a projector
// (and a television) plugged in, made as RandR monitors of one X server.
// Driven and read only from outside.
#include <QDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "design.h"
#include "forms/random.h"
#include "program/program.h"
#include "qtview/colour.h"
#include "x_session.h"

namespace {

using e2e::Design;

// Where the design lies on the screen: its pixels times a scale from a corner.
struct Placement {
    QPointF origin;
    double scale = 1.0;
    QRectF map(const forms::Rect& twips) const {
        const QRectF r = qtview::to_pixels(twips);
        return {origin + r.topLeft() * scale, r.size() * scale};
    }
};

QColor fill_of_column(int c) {
    const bingo::Colour f = bingo::column_scheme[static_cast<std::size_t>(c)].fill;
    return {f.red(), f.green(), f.blue()};
}

// The edges of what is painted at about `expected` on a plain face, found by
// walking in from the face outside along the middle lines. Right and bottom
// are the edges past the last pixel, as for `expected`.
QRectF painted_edges(const QImage& image, const QRectF& expected, QRgb face) {
    const int cx = static_cast<int>(expected.center().x());
    const int cy = static_cast<int>(expected.center().y());
    const auto walk = [&](int x, int y, int dx, int dy) {
        for (int i = 0; i < 200 && image.rect().contains(x, y); ++i, x += dx, y += dy) {
            if (image.pixel(x, y) != face)
                return dx + dy > 0 ? x * (dx != 0) + y * (dy != 0)
                                   : (x + 1) * (dx != 0) + (y + 1) * (dy != 0);
        }
        return -1000;
    };
    const int left = walk(static_cast<int>(expected.left()) - 4, cy, 1, 0);
    const int right = walk(static_cast<int>(expected.right()) + 4, cy, -1, 0);
    const int top = walk(cx, static_cast<int>(expected.top()) - 4, 0, 1);
    const int bottom = walk(cx, static_cast<int>(expected.bottom()) + 4, 0, -1);
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool within(double pixels, const QRectF& a, const QRectF& b) {
    return std::abs(a.left() - b.left()) <= pixels && std::abs(a.top() - b.top()) <= pixels &&
           std::abs(a.right() - b.right()) <= pixels && std::abs(a.bottom() - b.bottom()) <= pixels;
}

QString text(const QRectF& r) {
    return QString("%1,%2 %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height());
}

// Where every number of the board is painted on the screenshot, against
// where the placement puts it and in its column's colour: empty if all are
// within `near` pixels, else what is off.
QString board_misplaced(const QImage& shot, const Placement& at, double near) {
    const QRgb face = shot.pixel(at.map({60, 60, 0, 0}).topLeft().toPoint());
    for (int i = 0; i < 75; ++i) {
        const QRectF expected = at.map(bingo::Form1::board_cell_rect(i));
        const QRectF seen = painted_edges(shot, expected, face);
        if (!within(near, seen, expected)) {
            return QString("cell %1 at %2, expected %3").arg(i + 1).arg(text(seen), text(expected));
        }
        if (QColor(shot.pixel(expected.topLeft().toPoint() + QPoint(2, 2))) !=
            fill_of_column(i / 15)) {
            return QString("cell %1 not in its column's colour").arg(i + 1);
        }
    }
    return {};
}

}  // namespace

class HallTest : public QObject {
    Q_OBJECT

    Design design_;
    const QRect laptop_{0, 0, 1366, 768};
    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::App> app_;

    XWindow window() {
        const auto ws = x_->windows_named("VOLKEP");
        return ws.empty() ? 0 : ws.front();
    }
    bool history_shown(const Placement& at, int k) {
        const QRect cell = at.map(design_.history(k)).toRect();
        const QColor c = e2e::dominant(x_->grab(cell), QRect(QPoint(0, 0), cell.size()));
        return std::any_of(
            bingo::column_scheme.begin(), bingo::column_scheme.end(), [&](const auto& look) {
                return QColor(look.fill.red(), look.fill.green(), look.fill.blue()) == c;
            });
    }
    // A laptop (primary) and the monitors plugged in beside it, the program
    // started on them; the caller at rest with its board, and the keyboard.
    bool start_on_monitors(const std::vector<std::pair<QString, QRect>>& plugged, XWindow& caller,
                           QRect& designed, Placement& at_rest) {
        QSize root = laptop_.size();
        for (const auto& [name, area] : plugged)
            root = root.expandedTo(QSize(area.right() + 1, area.bottom() + 1));
        x_ = std::make_unique<e2e::XSession>(root);
        if (!x_->ok() || !x_->error().isEmpty()) return false;
        if (!x_->set_monitor("LAPTOP", laptop_, true)) return false;
        for (const auto& [name, area] : plugged) {
            if (!x_->set_monitor(name, area)) return false;
        }
        app_ = std::make_unique<e2e::App>(
            *x_, qEnvironmentVariable("BINGO_E2E_BINARY", QStringLiteral(BINGO_BINARY)));
        const QSizeF client = design_.client();
        const bool up = e2e::XSession::wait_for(
            [&] {
                caller = window();
                if (caller == 0 || !x_->viewable(caller)) return false;
                designed = x_->geometry(caller);
                at_rest = {QPointF(designed.left(), designed.bottom() + 1 - client.height()), 1.0};
                const QRect cell = at_rest.map(bingo::Form1::board_cell_rect(0)).toRect();
                return e2e::dominant(x_->grab(cell), QRect(QPoint(0, 0), cell.size())) ==
                       QColor(Qt::red);
            },
            10000);
        if (!up || !laptop_.contains(designed)) return false;
        x_->activate(caller);
        return e2e::XSession::wait_for([&] { return x_->has_keyboard(caller); }, 5000);
    }
    // The monitor's area as the X server lists it.
    QRect monitor(const QString& name) {
        const auto all = x_->monitors();
        const auto it = all.find(name);
        return it == all.end() ? QRect() : it->second;
    }
    // The design on a room view that covers this area: as large as fits,
    // centred, no menu bar above it.
    Placement room_placement(const QRect& area) {
        const QSizeF design = design_.client();
        const double scale =
            std::min(area.width() / design.width(), area.height() / design.height());
        return {QPointF(area.left() + (area.width() - design.width() * scale) / 2,
                        area.top() + (area.height() - design.height() * scale) / 2),
                scale};
    }
    // The room view: the program's other window of that title, shown and
    // covering exactly this area.
    XWindow room_covering(XWindow caller, const QRect& area) {
        for (XWindow w : x_->windows_named("VOLKEP")) {
            if (w != caller && x_->viewable(w) && x_->geometry(w) == area) return w;
        }
        return 0;
    }
    bool room_shown(XWindow caller) {
        const auto ws = x_->windows_named("VOLKEP");
        return std::any_of(ws.begin(), ws.end(),
                           [&](XWindow w) { return w != caller && x_->viewable(w); });
    }
    // The board is painted on the room view over this area.
    bool board_on(const QRect& area) {
        const QRectF first = room_placement(area).map(bingo::Form1::board_cell_rect(0));
        return e2e::dominant(x_->grab(first.toRect()),
                             QRect(QPoint(0, 0), first.size().toSize())) == QColor(Qt::red);
    }
    void fast_mode() {
        QVERIFY(x_->open_menu("o"));
        x_->key("Return");
        QVERIFY(x_->menus_closed());
    }

    // Waits for this many more bells.
    bool bells(std::size_t count) {
        std::size_t got = 0;
        return e2e::XSession::wait_for(
            [&] {
                got += x_->take_bells().size();
                return got >= count;
            },
            3000);
    }

  private slots:
    void cleanup() {
        if (x_ != nullptr) e2e::keep_screenshot_of_failure(*x_);
        app_.reset();
        x_.reset();
    }

    void the_hall_view_fills_the_screen_and_plays_as_the_window_does_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<bool>("window_manager");
        QTest::addColumn<int>("dpi");  // the desktop's Xft.dpi; 0: not set
        QTest::newRow("projector 1024x768") << QSize(1024, 768) << true << 0;
        QTest::newRow("television 1920x1080") << QSize(1920, 1080) << true << 0;
        QTest::newRow("4K 3840x2160") << QSize(3840, 2160) << true << 0;
        QTest::newRow("no window manager 1024x768") << QSize(1024, 768) << false << 0;
        QTest::newRow("4K 3840x2160 at Xft.dpi 192") << QSize(3840, 2160) << true << 192;
    }
    void the_hall_view_fills_the_screen_and_plays_as_the_window_does() {
        QFETCH(QSize, screen);
        QFETCH(bool, window_manager);
        QFETCH(int, dpi);
        x_ = std::make_unique<e2e::XSession>(screen, window_manager);
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
        if (dpi > 0) x_->set_resources(QString("Xft.dpi:\t%1\n").arg(dpi));
        // Device pixels per pixel of the design on this desktop, and how
        // near they can come: to a device pixel, or to one of the desktop's
        // own (scaled) pixels on a scaled desktop.
        const double density = dpi > 0 ? dpi / 96.0 : 1.0;
        const double near = std::max(1.0, density);
        app_ = std::make_unique<e2e::App>(
            *x_, qEnvironmentVariable("BINGO_E2E_BINARY", QStringLiteral(BINGO_BINARY)));
        QVERIFY2(app_->running(), "the program did not start");

        // The designed window first: its client area below the menu bar.
        const bingo::Form1& f = design_.f();
        const QSizeF design = design_.client();
        const QSizeF client = design * density;
        QRect designed;
        Placement at_rest;
        const auto designed_look = [&] {
            const XWindow w = window();
            if (w == 0 || !x_->viewable(w)) return false;
            designed = x_->geometry(w);
            at_rest = {QPointF(designed.left(), designed.bottom() + 1 - client.height()), density};
            const QRect cell = at_rest.map(bingo::Form1::board_cell_rect(0)).toRect();
            return e2e::dominant(x_->grab(cell), QRect(QPoint(0, 0), cell.size())) ==
                   QColor(Qt::red);
        };
        QVERIFY2(e2e::XSession::wait_for(designed_look, 10000), "no main window with its board");
        QCOMPARE(designed.width(), qRound(client.width()));
        const int menu_bar = designed.height() - qRound(client.height());
        x_->activate(window());
        QVERIFY(e2e::XSession::wait_for([&] { return x_->has_keyboard(window()); }, 5000));

        // F11: the whole screen; the client area as large as fits below the
        // menu bar, centred.
        x_->key("F11");
        QVERIFY(e2e::XSession::wait_for(
            [&] { return x_->geometry(window()) == QRect(QPoint(0, 0), screen); }, 5000));
        const QSizeF room(screen.width(), screen.height() - menu_bar);
        const double scale =
            std::min(room.width() / design.width(), room.height() / design.height());
        const Placement hall{QPointF((room.width() - design.width() * scale) / 2,
                                     menu_bar + (room.height() - design.height() * scale) / 2),
                             scale};
        const QRectF first = hall.map(bingo::Form1::board_cell_rect(0));
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                return e2e::dominant(x_->grab(first.toRect()),
                                     QRect(QPoint(0, 0), first.size().toSize())) == QColor(Qt::red);
            },
            5000));
        QTest::qWait(100);  // the buttons paint in the next turn of the program's loop
        const QImage shot = x_->grab({QPoint(0, 0), screen});
        const QRgb face = shot.pixel(hall.map({60, 60, 0, 0}).topLeft().toPoint());
        // Every number of the board where the design puts it, times the scale.
        const QString misplaced = board_misplaced(shot, hall, near);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        // The call display's oval, the rightmost thing of the design, too.
        const QRectF oval = hall.map(f.Shape1.rect());
        const QRectF seen = painted_edges(shot, oval, face);
        QVERIFY2(std::abs(seen.left() - oval.left()) <= near &&
                     std::abs(seen.right() - oval.right()) <= near,
                 qPrintable(QString("oval at %1, expected %2").arg(text(seen), text(oval))));

        // Menus, keys and clicks as before: fast mode from its menu, a draw by
        // Space, one by a click on "取り出す" where it is drawn.
        x_->take_bells();
        QVERIFY(x_->open_menu("o"));
        x_->key("Return");
        QVERIFY(x_->menus_closed());
        x_->key("space");
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(hall, 0); }, 2000));
        x_->click(hall.map(f.Command1.rect()).center().toPoint());
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(hall, 1); }, 2000));
        QVERIFY(!history_shown(hall, 2));
        if (window_manager) {
            // Each draw once the one before it shows in the history: the
            // program has committed it and "取り出す" takes keys again.
            for (int k = 2; k < 6; ++k) {
                x_->key("space");
                QVERIFY(bells(1));
                QVERIFY(e2e::XSession::wait_for([&] { return history_shown(hall, k); }, 2000));
            }
            // The whole frame of the last draw is on screen with its history.
            x_->grab({QPoint(0, 0), screen})
                .save(QDir::current().filePath(
                    QString("screenshot-hall-%1x%2.png").arg(screen.width()).arg(screen.height())));
        }

        // Esc: the designed window again, of its size and at its place.
        x_->key("Escape");
        QVERIFY2(e2e::XSession::wait_for([&] { return x_->geometry(window()) == designed; }, 5000),
                 qPrintable(text(x_->geometry(window())) + " not " + text(designed)));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(at_rest, 1); }, 2000));
        QVERIFY(app_->running());
    }

    // A laptop and a projector: F11 shows the game on the projector, the
    // caller stays where it is with the keyboard, and the room view follows
    // every draw and undo, a click on it changing nothing.
    void the_room_view_shows_the_game_on_the_projector_and_the_caller_keeps_the_keyboard() {
        XWindow caller = 0;
        QRect designed;
        Placement at_rest;
        QVERIFY2(start_on_monitors({{"PROJ", {1366, 0, 1024, 768}}}, caller, designed, at_rest),
                 qPrintable(x_ != nullptr ? x_->error() : QString()));
        const QRect projector = monitor("PROJ");
        QCOMPARE(projector, QRect(1366, 0, 1024, 768));

        x_->key("F11");
        XWindow room = 0;
        QVERIFY(e2e::XSession::wait_for([&] { return (room = room_covering(caller, projector)); },
                                        5000));
        QVERIFY(e2e::XSession::wait_for([&] { return board_on(projector); }, 5000));
        // The room view takes no keyboard; the caller is as it was.
        QVERIFY(!x_->takes_input(room));
        QVERIFY(x_->takes_input(caller));
        QCOMPARE(x_->geometry(caller), designed);
        QVERIFY(x_->has_keyboard(caller));
        const Placement on_room = room_placement(projector);
        const QString misplaced = board_misplaced(x_->grab(x_->screen()), on_room, 1.0);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));

        // Space on the caller draws on both screens.
        x_->take_bells();
        fast_mode();
        x_->key("space");
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for(
            [&] { return history_shown(on_room, 0) && history_shown(at_rest, 0); }, 2000));
        // A click on the room view: the keyboard stays with the caller, whose
        // next two keys draw.
        x_->click(projector.center());
        for (int k = 1; k < 3; ++k) {
            x_->key("space");
            QVERIFY(bells(1));
            QVERIFY(e2e::XSession::wait_for([&] { return history_shown(on_room, k); }, 2000));
        }
        QVERIFY(x_->has_keyboard(caller));
        QCOMPARE(x_->active_window(), caller);
        for (int k = 3; k < 8; ++k) {
            x_->key("space");
            QVERIFY(bells(1));
            QVERIFY(e2e::XSession::wait_for([&] { return history_shown(on_room, k); }, 2000));
        }
        x_->grab(x_->screen())
            .save(QDir::current().filePath(QString("screenshot-room-%1x%2.png")
                                               .arg(x_->screen().width())
                                               .arg(x_->screen().height())));
        // Undo from the caller's menu takes the last draw off the room view.
        QVERIFY(x_->open_menu("g"));
        x_->key("Down");
        x_->key("Return");
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for([&] { return !history_shown(on_room, 7); }, 2000));
        QVERIFY(history_shown(on_room, 6));
        QVERIFY(x_->menus_closed());

        // Esc on the caller ends it, F11 brings it back and F11 ends it.
        x_->key("Escape");
        QVERIFY(e2e::XSession::wait_for([&] { return !room_shown(caller); }, 5000));
        x_->key("F11");
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, projector) != 0; }, 5000));
        x_->key("F11");
        QVERIFY(e2e::XSession::wait_for([&] { return !room_shown(caller); }, 5000));
        QCOMPARE(x_->geometry(caller), designed);
        QVERIFY(x_->has_keyboard(caller));
        QVERIFY(history_shown(at_rest, 6));
        QVERIFY(app_->running());
    }

    // A laptop, a projector and a television: the room view takes the
    // largest, Shift+F11 moves it on, and it follows the screens that go and
    // come during a game while the caller keeps its place and the keyboard.
    void the_room_view_follows_the_screens_that_go_and_come() {
        XWindow caller = 0;
        QRect designed;
        Placement at_rest;
        QVERIFY2(start_on_monitors({{"PROJ", {1366, 0, 1024, 768}}, {"TV", {2390, 0, 1920, 1080}}},
                                   caller, designed, at_rest),
                 qPrintable(x_ != nullptr ? x_->error() : QString()));
        const QRect projector = monitor("PROJ");
        const QRect television = monitor("TV");
        QVERIFY(!projector.isEmpty() && !television.isEmpty());

        x_->key("F11");
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, television) != 0; }, 5000));
        x_->key("F11", {"Shift_L"});
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, projector) != 0; }, 5000));
        QVERIFY(e2e::XSession::wait_for([&] { return board_on(projector); }, 5000));
        x_->key("F11", {"Shift_L"});
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, television) != 0; }, 5000));
        x_->take_bells();
        fast_mode();
        x_->key("space");
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for(
            [&] { return history_shown(room_placement(television), 0); }, 2000));

        // The television unplugged: the room view goes to the projector, the
        // game as it stands.
        QVERIFY(x_->remove_monitor("TV"));
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, projector) != 0; }, 5000));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(room_placement(projector), 0); },
                                        2000));
        // The projector unplugged too: no room view, the caller as it was,
        // and the game goes on.
        QVERIFY(x_->remove_monitor("PROJ"));
        QVERIFY(e2e::XSession::wait_for([&] { return !room_shown(caller); }, 5000));
        QCOMPARE(x_->geometry(caller), designed);
        QVERIFY(x_->has_keyboard(caller));
        x_->key("space");
        QVERIFY(bells(1));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(at_rest, 1); }, 2000));
        // Plugged in again: the room view comes back on it with the draw it
        // missed.
        QVERIFY(x_->set_monitor("PROJ", projector));
        QVERIFY(
            e2e::XSession::wait_for([&] { return room_covering(caller, projector) != 0; }, 5000));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(room_placement(projector), 1); },
                                        2000));
        QCOMPARE(x_->geometry(caller), designed);
        QVERIFY(x_->has_keyboard(caller));
        x_->key("Escape");
        QVERIFY(e2e::XSession::wait_for([&] { return !room_shown(caller); }, 5000));
        QVERIFY(app_->running());
    }
};

QTEST_GUILESS_MAIN(HallTest)
#include "test_hall.moc"
