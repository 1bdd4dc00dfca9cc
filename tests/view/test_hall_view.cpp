// SPDX-License-Identifier: GPL-3.0-or-later
// The client area laid out larger than designed, as the hall view shows it,
// on the offscreen platform: where the design lands at a scale, and how
// crisply it is painted there.
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "qtview/colour.h"
#include "qtview/hall_scale.h"
#include "qtview/hall_view.h"
#include "qtview/room_view.h"
#include "view/rig.h"

namespace {

struct Rig : testing::ViewRig {
    // The client area at `scale` on a stage just large enough for it.
    QImage at_scale(double scale) {
        qtview::FormWindow& w = window();
        const QSize design = w.design_size();
        w.set_fixed_size(false);
        w.resize(static_cast<int>(std::ceil(design.width() * scale)),
                 static_cast<int>(std::ceil(design.height() * scale)) + w.menu_bar()->height());
        w.layout()->activate();
        qtview::set_client_scale(w, scale);
        return w.client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

QRectF scaled(const forms::Rect& twips, double scale) {
    const QRectF r = qtview::to_pixels(twips);
    return {r.topLeft() * scale, r.size() * scale};
}

}  // namespace

class HallViewTest : public QObject {
    Q_OBJECT

  private slots:
    void the_design_lands_at_its_place_times_the_scale_with_sharp_edges_data() {
        QTest::addColumn<double>("scale");
        for (double s : {1.5, 2.0, 2.4, 3.0, 4.0})
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void the_design_lands_at_its_place_times_the_scale_with_sharp_edges() {
        QFETCH(double, scale);
        Rig rig;
        bingo::Form1& f = rig.f();
        const QImage image = rig.at_scale(scale);
        qtview::FormWindow& w = rig.window();
        QCOMPARE(w.client()->size(), (QSize(qRound(692 * scale), qRound(424 * scale))));
        // Real buttons where they are drawn, so clicks land on them.
        for (const forms::Button* b : {&f.Command1, &f.Command2}) {
            const QRectF expected = scaled(b->rect(), scale);
            const QRect geometry = w.button(*b)->geometry();
            QVERIFY(std::abs(geometry.left() - expected.left()) <= 0.5);
            QVERIFY(std::abs(geometry.right() + 1 - expected.right()) <= 0.5);
            QVERIFY(std::abs(geometry.bottom() + 1 - expected.bottom()) <= 0.5);
        }
        // Each number cell: along a row inside its top edge, above the
        // digits, only the face and the cell's fill, the edges where the
        // design puts them. A blend of the two would be a blurred edge.
        const QRgb face = image.pixel(scaled({60, 60, 0, 0}, scale).topLeft().toPoint());
        for (int i = 0; i < 75; ++i) {
            const QRectF cell = scaled(bingo::Form1::board_cell_rect(i), scale);
            const bingo::Colour c = bingo::colours_of_ball(i).fill;
            const QRgb fill = qRgb(c.red(), c.green(), c.blue());
            const int y = static_cast<int>(cell.top() + scale);
            int first = -1;
            int last = -1;
            for (int x = static_cast<int>(cell.left()) - 3; x <= static_cast<int>(cell.right()) + 3;
                 ++x) {
                const QRgb p = image.pixel(x, y);
                QVERIFY2(
                    p == face || p == fill,
                    qPrintable(
                        QString("cell %1: %2 at %3,%4").arg(i + 1).arg(p, 0, 16).arg(x).arg(y)));
                if (p == fill && first < 0) first = x;
                if (p == fill) last = x;
            }
            QVERIFY(std::abs(first - cell.left()) <= 0.5);
            QVERIFY(std::abs(last + 1 - cell.right()) <= 0.5);
        }
    }

    // At a whole scale the hall view shows what Qt paints on a screen with
    // that many device pixels per pixel: the text, the buttons, the frame
    // and the cells drawn at that resolution, not a picture stretched to it.
    // (The oval's antialiased outline and the corners of the frame's line may
    // differ in their shading.)
    void at_a_whole_scale_it_paints_as_a_denser_screen_does_data() {
        QTest::addColumn<int>("scale");
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }
    void at_a_whole_scale_it_paints_as_a_denser_screen_does() {
        QFETCH(int, scale);
        Rig rig;
        QPixmap dense(rig.window().design_size() * scale);
        dense.setDevicePixelRatio(scale);
        rig.window().client()->render(&dense);
        const QImage reference = dense.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage hall = rig.at_scale(scale);
        QCOMPARE(hall.size(), reference.size());
        const QRect oval =
            scaled(rig.f().Shape1.rect(), scale).toAlignedRect().adjusted(-1, -1, 1, 1);
        // The frame's line lies where the design puts it in both, but the
        // style shades the corners of its two-tone line otherwise when it
        // draws on a denser canvas than the frame's own.
        const QRect frame = scaled(rig.f().Frame1.rect(), scale).toAlignedRect();
        const QRect inside = frame.adjusted(3 * scale, 3 * scale, -3 * scale, -3 * scale);
        const auto on_frame_line = [&](int x, int y) {
            return frame.adjusted(-scale, -scale, scale, scale).contains(x, y) &&
                   !inside.contains(x, y);
        };
        for (int y = 0; y < hall.height(); ++y) {
            for (int x = 0; x < hall.width(); ++x) {
                if (oval.contains(x, y) || on_frame_line(x, y)) continue;
                QVERIFY2(hall.pixel(x, y) == reference.pixel(x, y),
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
            }
        }
    }

    // With a second screen (two_screens.json: 1366 x 768, and 1384 x 848
    // beside it, twice the design), F11 shows the client area there in a room
    // view of its own, the window left as it was. Each step of the game is
    // on the room view at once, as painting it whole shows it; and the whole
    // is the window's client area at the same scale, but for the buttons.
    void the_room_view_shows_each_step_as_the_client_area_shows_it_without_buttons() {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        Rig rig;
        bingo::Form1& f = rig.f();
        qtview::FormWindow& w = rig.window();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Only the steps given here run, none of the window's own.
        for (QTimer* t : w.findChildren<QTimer*>()) t->blockSignals(true);
        const QRect at_rest = w.geometry();
        QCOMPARE(w.screen(), screens[0]);
        qtview::HallView& hall = *rig.host.hall_view();
        hall.toggle();
        qtview::RoomView* room = hall.room();
        QVERIFY(room != nullptr && hall.room_shown());
        QVERIFY(QTest::qWaitForWindowExposed(room));
        QCOMPARE(room->geometry(), screens[1]->geometry());
        QVERIFY(room->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(room->findChildren<QPushButton*>().isEmpty());
        QCOMPARE(w.geometry(), at_rest);
        QVERIFY(!w.isFullScreen());
        QCOMPARE(room->client()->size(), w.design_size() * 2);

        const auto shown = [&] {
            const QPoint at = room->client()->mapTo(room, QPoint(0, 0));
            return room->screen()
                ->grabWindow(room->winId(), at.x(), at.y(), room->client()->width(),
                             room->client()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto same_as_whole = [&] {
            return shown() ==
                   room->client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        QCoreApplication::processEvents();
        for (int step = 0; step < 24; ++step) {
            rig.host.dispatch(f.Timer2.on_tick);
            QVERIFY2(same_as_whole(), qPrintable(QString("attract step %1").arg(step)));
        }
        for (int ball : {37, 3, 60}) {
            rig.draw(ball);
            QVERIFY2(same_as_whole(), qPrintable(QString("draw of %1").arg(ball + 1)));
            rig.host.dispatch(f.Timer2.on_tick);
            QVERIFY2(same_as_whole(), "flash");
        }
        rig.host.dispatch(f.return_.on_click);
        QVERIFY2(same_as_whole(), "undo");
        // A roulette hop by hop, out of fast mode, and the full reset.
        rig.host.dispatch(f.fast_out.on_click);
        QVERIFY(!f.fast_out.checked());
        rig.random.push_rank(1, f.nokori);
        rig.host.dispatch(f.Command1.on_click);
        for (int hop = 0; hop < 4; ++hop) {
            rig.random.push_rank(1, f.nokori);
            rig.host.dispatch(f.Timer1.on_tick);
            QVERIFY2(same_as_whole(), qPrintable(QString("hop %1").arg(hop)));
        }
        // After the full reset the call display's caption, laid out before
        // at this scale, may come out a few shades apart in its antialiasing
        // (up to 17 of 255 seen here); a picture left over from another step
        // would differ by whole colours.
        rig.host.dispatch(f.restart.on_click);
        const auto near_whole = [&] {
            const QImage a = shown();
            const QImage b = room->client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y);
                    const QRgb q = b.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(q)) > 32 || std::abs(qGreen(p) - qGreen(q)) > 32 ||
                        std::abs(qBlue(p) - qBlue(q)) > 32)
                        return false;
                }
            }
            return true;
        };
        QVERIFY2(near_whole(), "reset");
        rig.draw(10);

        // The window's own client area at twice its size, buttons and all.
        const QImage room_look = shown();
        const QImage window_look = rig.at_scale(2);
        QCOMPARE(room_look.size(), window_look.size());
        const QRgb face = room_look.pixel(scaled({60, 60, 0, 0}, 2).topLeft().toPoint());
        QRegion buttons;
        for (const forms::Button* b : {&f.Command1, &f.Command2})
            buttons += scaled(b->rect(), 2).toAlignedRect().adjusted(-2, -2, 2, 2);
        for (int y = 0; y < room_look.height(); ++y) {
            for (int x = 0; x < room_look.width(); ++x) {
                const QRgb expected =
                    buttons.contains(QPoint(x, y)) ? face : window_look.pixel(x, y);
                QVERIFY2(room_look.pixel(x, y) == expected,
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
            }
        }
        // F11 ends it; the window is as it was.
        hall.toggle();
        QVERIFY(!hall.room_shown() && !room->isVisible());
    }
};

QTEST_MAIN(HallViewTest)
#include "test_hall_view.moc"
