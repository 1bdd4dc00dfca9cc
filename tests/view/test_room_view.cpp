// SPDX-License-Identifier: GPL-3.0-or-later
// The room view on a second offscreen screen (two_screens.json): the client
// area shown full screen there, step by step as the window's own.
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "qtview/hall_view.h"
#include "qtview/room_view.h"
#include "view/scaled_client.h"

namespace {

using Rig = testing::ScaledRig;
using testing::at;
using testing::scaled;

}  // namespace

class RoomViewTest : public QObject {
    Q_OBJECT

  private slots:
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

QTEST_MAIN(RoomViewTest)
#include "test_room_view.moc"
