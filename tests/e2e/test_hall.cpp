// SPDX-License-Identifier: GPL-3.0-or-later
// The hall view of the real program on the screens a hall has: a projector
// (1024 × 768), a television (1920 × 1080) and a 4K panel, with openbox and
// without any window manager. Driven and read only from outside.
#include <QDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "forms/random.h"
#include "program/program.h"
#include "qtview/colour.h"
#include "x_session.h"

namespace {

class Silent final : public forms::Beep {
  public:
    void beep() override {}
};

// The program's own design, read from its rules without a display.
struct Design {
    forms::ClockSeededRandom random;
    Silent beep;
    bingo::Program program{random, beep};
    Design() { program.start(); }
    const bingo::Form1& f() { return program.main(); }
    QSizeF client() {
        return qtview::to_pixels({0, 0, f().client_width(), f().client_height()}).size();
    }
    // A history cell from the client area's corner.
    forms::Rect history(int k) { return bingo::Form1::history_cell_on_client(k); }
};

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

}  // namespace

class HallTest : public QObject {
    Q_OBJECT

    Design design_;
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
        if (QTest::currentTestFailed() && x_ != nullptr && x_->ok()) {
            const QString file = QDir::current().filePath(
                QString("e2e-failure-%1-%2.png")
                    .arg(QTest::currentTestFunction(), QTest::currentDataTag()));
            x_->grab(x_->screen()).save(file);
            qWarning("screenshot of the failure: %s", qPrintable(file));
        }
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
        for (int i = 0; i < 75; ++i) {
            const QRectF expected = hall.map(bingo::Form1::board_cell_rect(i));
            const QRectF seen = painted_edges(shot, expected, face);
            QVERIFY2(within(near, seen, expected),
                     qPrintable(QString("cell %1 at %2, expected %3")
                                    .arg(i + 1)
                                    .arg(text(seen), text(expected))));
            QCOMPARE(QColor(shot.pixel(expected.topLeft().toPoint() + QPoint(2, 2))),
                     fill_of_column(i / 15));
        }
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
};

QTEST_GUILESS_MAIN(HallTest)
#include "test_hall.moc"
