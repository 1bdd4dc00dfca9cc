// SPDX-License-Identifier: GPL-3.0-or-later
// Details of the main window on the real view, offscreen: the history frame's
// border where the design puts it, and the first attract tick.
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "qtview/colour.h"
#include "view/rig.h"

class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The history frame's border lies on its designed rectangle (240, 4200,
    // 9855 x 1935 twips), not a title's height below.
    void the_history_frame_is_drawn_on_its_designed_rectangle() {
        testing::ViewRig rig;
        qtview::FormWindow& window = rig.window();
        const QImage image = window.client()->grab().toImage();
        const QRect frame = qtview::to_pixels(rig.f().Frame1.rect()).toRect();
        const QColor face = window.client()->palette().color(QPalette::Window);
        const int middle = frame.center().x();
        const auto at = [&](int x, int y) { return QColor(image.pixel(x, y)); };
        QVERIFY(at(middle, frame.top()) != face);
        QVERIFY(at(middle, frame.bottom()) != face);
        QVERIFY(at(frame.left(), frame.center().y()) != face);
        QVERIFY(at(frame.right(), frame.center().y()) != face);
        QCOMPARE(at(middle, frame.top() - 1), face);
        QCOMPARE(at(frame.left() - 1, frame.center().y()), face);
        // Inside it, above the first row of cells, the same all along.
        for (int y = frame.top() + 3; y < frame.top() + 20; ++y)
            QCOMPARE(at(middle, y), at(middle, frame.top() + 2));
    }

    // The attract animation's first tick is due 200 ms after the window is
    // made, however long before that the program's host was built.
    void the_first_attract_tick_is_due_200_ms_after_the_window_is_made() {
        testing::ScriptedRandom random;
        testing::CountingBeep beep;
        bingo::Program program(random, beep);
        app::QtHost host(program);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        program.start();
        int running = 0;
        for (const QTimer* t : host.window(program.main())->findChildren<QTimer*>()) {
            if (!t->isActive()) continue;  // the roulette timer, stopped
            ++running;
            QVERIFY2(t->remainingTime() > 150, qPrintable(QString::number(t->remainingTime())));
            QVERIFY(t->remainingTime() <= 200);
        }
        QCOMPARE(running, 1);
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"
