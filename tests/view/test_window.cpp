// SPDX-License-Identifier: GPL-3.0-or-later
// Details of the main window on the real view, offscreen: the history frame's
// border where the design puts it, the first attract tick, and the order of
// both windows' ticks due at once.
#include <QTest>
#include <chrono>
#include <thread>

#include "qtview/colour.h"
#include "support/simultaneous_ticks.h"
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
    // made, however long before that the program's host was built, and the
    // host's timer is set for it.
    void the_first_attract_tick_is_due_200_ms_after_the_window_is_made() {
        testing::ScriptedRandom random;
        testing::CountingBeep beep;
        bingo::Program program(random, beep);
        app::QtHost host(program);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto before = qtview::EventClock::now();
        program.start();
        const auto after = qtview::EventClock::now();
        const auto due = host.wake_timer().armed_for();
        QVERIFY(due.has_value());
        using std::chrono::milliseconds;
        QVERIFY(*due >= before + milliseconds(200));
        QVERIFY(*due <= after + milliseconds(200));
    }

    // On the real clock the host runs the ticks of both windows due at the
    // same moment in the order the virtual desktop runs them: the order they
    // were armed in.
    void ticks_of_both_windows_due_at_once_run_as_on_the_virtual_desktop_data() {
        QTest::addColumn<bool>("card_leads");
        QTest::addColumn<bool>("card_seen");
        QTest::newRow("caller leads, card unseen") << false << false;
        QTest::newRow("caller leads, card seen") << false << true;
        QTest::newRow("card leads") << true << true;
    }
    void ticks_of_both_windows_due_at_once_run_as_on_the_virtual_desktop() {
        QFETCH(bool, card_leads);
        QFETCH(bool, card_seen);
        testing::VirtualDesktop d;
        testing::SimultaneousTicks virtual_ticks(card_leads, card_seen);
        d.program.dispatch([&] { virtual_ticks.set_up(d.program); });
        d.advance(1000);
        QCOMPARE(virtual_ticks.order.size(), std::size_t{4});

        testing::ViewRig rig;
        testing::SimultaneousTicks real_ticks(card_leads, card_seen);
        rig.host.dispatch([&] { real_ticks.set_up(rig.program); });
        // (Qt 6.8's QTRY_ macros narrow their time-out, which -Wconversion
        // rejects; qWaitFor waits the same way, 5 s at most.)
        QVERIFY(QTest::qWaitFor([&] { return real_ticks.order.size() == 4; }));
        QCOMPARE(real_ticks.order, virtual_ticks.order);
    }
};

QTEST_MAIN(WindowTest)
#include "test_window.moc"
