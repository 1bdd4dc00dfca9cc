// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard on the real Qt view, offscreen: where the focus goes when a
// handler disables the button that holds it, and what Space and Return then do.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "view/rig.h"

using bingo::Form1;

namespace {

struct Rig : testing::ViewRig {
    Rig() { window().activateWindow(); }
    QPushButton* button(const forms::Button& b) { return window().button(b); }
    // Draws in fast mode, handing the roulette tick to the program at once.
    void fast_draws(int count) {
        fast_mode();
        for (int i = 0; i < count; ++i) {
            host.dispatch(f().Command1.on_click);
            while (f().Timer1.interval() != 0) host.dispatch(f().Timer1.on_tick);
        }
    }
    // Which button holds the focus of the main window: 1, 2, or 0 for none.
    int focused() {
        QWidget* w = window().focusWidget();
        if (w == button(f().Command1)) return 1;
        if (w == button(f().Command2)) return 2;
        return 0;
    }
    // Keys as the user types them, to whatever holds the focus.
    void keys() {
        for (Qt::Key k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(static_cast<QWidget*>(nullptr), k);
        }
    }
};

}  // namespace

class KeysTest : public QObject {
    Q_OBJECT

  private slots:
    // The focus after each handler that disables the button holding it: on
    // no button, unless the handler itself asks for one.
    void a_disabled_button_hands_the_focus_to_no_button_data() {
        QTest::addColumn<std::function<void(Rig&)>>("before");
        QTest::addColumn<int>("focus_on");  // the button focused before the handler
        QTest::addColumn<std::function<void(Rig&)>>("handler");
        QTest::addColumn<int>("expected");
        const std::function<void(Rig&)> nothing = [](Rig&) {};
        const std::function<void(Rig&)> press = [](Rig& r) {
            r.host.dispatch(r.f().Command1.on_click);
        };
        const std::function<void(Rig&)> undo = [](Rig& r) {
            r.host.dispatch(r.f().return_.on_click);
        };
        QTest::newRow("the first press") << nothing << 1 << press << 0;
        QTest::newRow("a later press")
            << std::function<void(Rig&)>([](Rig& r) { r.fast_draws(3); }) << 1 << press << 0;
        QTest::newRow("a press with the focus on 全て戻す")
            << std::function<void(Rig&)>([](Rig& r) { r.fast_draws(3); }) << 2 << press << 0;
        QTest::newRow("the last ball, committed at the press")
            << std::function<void(Rig&)>([](Rig& r) { r.fast_draws(74); }) << 1 << press << 0;
        QTest::newRow("the undo back to the start")
            << std::function<void(Rig&)>([](Rig& r) { r.fast_draws(1); }) << 2 << undo << 0;
        QTest::newRow("全て戻す itself: the reset gives the focus to 取り出す")
            << std::function<void(Rig&)>([](Rig& r) { r.fast_draws(2); }) << 2
            << std::function<void(Rig&)>([](Rig& r) { r.host.dispatch(r.f().Command2.on_click); })
            << 1;
    }
    void a_disabled_button_hands_the_focus_to_no_button() {
        QFETCH(std::function<void(Rig&)>, before);
        QFETCH(int, focus_on);
        QFETCH(std::function<void(Rig&)>, handler);
        QFETCH(int, expected);
        Rig r;
        QVERIFY(QTest::qWaitForWindowActive(&r.window()));
        before(r);
        r.button(focus_on == 1 ? r.f().Command1 : r.f().Command2)->setFocus();
        QCOMPARE(r.focused(), focus_on);
        handler(r);
        QCOMPARE(r.focused(), expected);
        // Nor does the toolkit choose a button when the window is activated anew.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        r.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&r.window()));
        QCOMPARE(r.focused(), expected);
    }

    // The commit that leaves balls gives the focus back to 取り出す.
    void the_commit_gives_the_focus_back_to_the_draw_button() {
        Rig r;
        QVERIFY(QTest::qWaitForWindowActive(&r.window()));
        r.host.dispatch(r.f().fast_out.on_click);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QCOMPARE(r.f().Timer1.interval(), 80);
        QCOMPARE(r.focused(), 0);
        r.host.dispatch(r.f().Timer1.on_tick);
        QCOMPARE(r.f().nokori, 74);
        QCOMPARE(r.focused(), 1);
    }

    // A held Return or Enter draws one ball: its auto-repeats do nothing, a
    // new press does.
    void a_held_return_draws_one_ball_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void a_held_return_draws_one_ball() {
        QFETCH(int, key);
        Rig r;
        QVERIFY(QTest::qWaitForWindowActive(&r.window()));
        r.host.dispatch(r.f().fast_out.on_click);
        const auto press = [&](bool repeat) {
            QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(QApplication::focusWidget(), &event);
            while (r.f().Timer1.interval() != 0) r.host.dispatch(r.f().Timer1.on_tick);
        };
        QCOMPARE(r.focused(), 1);
        press(false);
        QCOMPARE(r.f().nokori, 74);
        for (int i = 0; i < 20; ++i) press(true);
        QCOMPARE(r.f().nokori, 74);
        press(false);
        QCOMPARE(r.f().nokori, 73);
    }

    // After the last ball no key resets the finished game, nor after the
    // undo of the last ball until the user moves the focus.
    void after_the_last_ball_space_and_return_do_nothing() {
        Rig r;
        QVERIFY(QTest::qWaitForWindowActive(&r.window()));
        r.fast_draws(75);
        QCOMPARE(r.f().nokori, 0);
        QVERIFY(r.button(r.f().Command2)->isEnabled());
        r.keys();
        QCOMPARE(r.f().nokori, 0);
        QVERIFY(r.f().Label8[74].visible());
        QVERIFY(r.program.card() != nullptr);

        r.host.dispatch(r.f().return_.on_click);
        QCOMPARE(r.f().nokori, 1);
        r.keys();
        QCOMPARE(r.f().nokori, 1);
        QCOMPARE(r.f().Timer1.interval(), 0);
        // The user's Tab puts the focus on 取り出す, and Space draws.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        QCOMPARE(r.focused(), 1);
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);
        QCOMPARE(r.f().nokori, 0);
        // And a second Tab goes on to 全て戻す, as the user asks.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Tab);
        QCOMPARE(r.focused(), 2);
    }
};

QTEST_MAIN(KeysTest)
#include "test_keys.moc"
