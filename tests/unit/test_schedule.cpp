// SPDX-License-Identifier: GPL-3.0-or-later
// The timer rule on a virtual clock: when each tick falls due, however late a
// driver gets round to firing it, and in which order when ticks of both
// windows fall due at once.
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "forms/schedule.h"
#include "support/simultaneous_ticks.h"
#include "support/virtual_desktop.h"

using forms::Schedule;
using std::chrono::milliseconds;

Q_DECLARE_METATYPE(std::function<void(forms::Timer&, int)>)
Q_DECLARE_METATYPE(std::vector<long>)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

using Handler = std::function<void(forms::Timer&, int)>;

long ms(Schedule::Time t) {
    return static_cast<long>(std::chrono::duration_cast<milliseconds>(t).count());
}

// One timer started at 0 with `interval`; every tick is fired `late` ms after
// it fell due and runs `on_tick` (given the tick's number from 0). The due
// times of the ticks up to `until`.
std::vector<long> due_times(int interval, const Handler& on_tick, long late, long until) {
    Schedule s;
    forms::Timer t;
    s.add(t);
    t.set_interval(interval);
    s.settle(milliseconds(0));
    std::vector<long> out;
    for (int n = 0; n < 50; ++n) {
        const auto next = s.next();
        if (!next || ms(*next) > until) break;
        const Schedule::Time now = *next + milliseconds(late);
        const auto tick = s.fire(now);
        if (!tick || tick->timer != &t) return {-1};
        out.push_back(ms(tick->due));
        on_tick(t, n);
        s.settle(now);
    }
    return out;
}

}  // namespace

class ScheduleTest : public QObject {
    Q_OBJECT

  private slots:
    void ticks_fall_due_by_the_rule_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<Handler>("on_tick");
        QTest::addColumn<long>("late");
        QTest::addColumn<std::vector<long>>("expected");
        const Handler none = [](forms::Timer&, int) {};
        // A late tick does not move the ones after it.
        QTest::newRow("period kept") << 200 << none << 0L << std::vector<long>{200, 400, 600};
        QTest::newRow("period kept when late")
            << 200 << none << 7L << std::vector<long>{200, 400, 600};
        // The roulette slows down by setting a longer interval from its tick:
        // the new countdown starts when the tick was due.
        const Handler slow_down = [](forms::Timer& t, int) { t.set_interval(t.interval() + 50); };
        QTest::newRow("restart from own tick")
            << 80 << slow_down << 0L << std::vector<long>{80, 210, 390, 620};
        QTest::newRow("restart from own tick when late")
            << 80 << slow_down << 9L << std::vector<long>{80, 210, 390, 620};
        // Setting the same interval again restarts from the due time too.
        const Handler same = [](forms::Timer& t, int) { t.set_interval(t.interval()); };
        QTest::newRow("same interval again") << 300 << same << 4L << std::vector<long>{300, 600};
        const Handler stop_second = [](forms::Timer& t, int n) {
            if (n == 1) t.set_interval(0);
        };
        QTest::newRow("0 stops") << 100 << stop_second << 3L << std::vector<long>{100, 200};
        // Only the handler's last setting counts.
        const Handler on_then_off = [](forms::Timer& t, int) {
            t.set_interval(50);
            t.set_interval(0);
        };
        QTest::newRow("0 after a restart") << 100 << on_then_off << 0L << std::vector<long>{100};
        const Handler off_then_on = [](forms::Timer& t, int) {
            t.set_interval(0);
            t.set_interval(150);
        };
        QTest::newRow("restart after a 0")
            << 100 << off_then_on << 2L << std::vector<long>{100, 250, 400, 550};
        QTest::newRow("never started") << 0 << none << 0L << std::vector<long>{};
    }
    void ticks_fall_due_by_the_rule() {
        QFETCH(int, interval);
        QFETCH(Handler, on_tick);
        QFETCH(long, late);
        QFETCH(std::vector<long>, expected);
        QCOMPARE(due_times(interval, on_tick, late, 650), expected);
    }

    void input_restarts_from_its_own_moment_and_ties_fire_in_arming_order() {
        Schedule s;
        forms::Timer a;
        forms::Timer b;
        s.add(a);
        s.add(b);
        b.set_interval(100);
        a.set_interval(100);
        s.settle(milliseconds(0));
        QCOMPARE(s.next(), std::optional<Schedule::Time>(milliseconds(100)));
        QVERIFY(!s.fire(milliseconds(99)));
        // Both due at 100: the one armed first (the first in the list) fires
        // first, then the other, and nothing more is due.
        const auto first = s.fire(milliseconds(100));
        QVERIFY(first && first->timer == &a);
        s.settle(milliseconds(100));
        const auto second = s.fire(milliseconds(100));
        QVERIFY(second && second->timer == &b);
        s.settle(milliseconds(100));
        QVERIFY(!s.fire(milliseconds(100)));
        // A click at 130 restarts `b` from the click, after a tick's handler
        // has been settled.
        b.set_interval(100);
        s.settle(milliseconds(130));
        QCOMPARE(s.next(), std::optional<Schedule::Time>(milliseconds(200)));  // the earlier
        const auto next_a = s.fire(milliseconds(230));
        QVERIFY(next_a && next_a->timer == &a && ms(next_a->due) == 200);
        s.settle(milliseconds(230));
        const auto next_b = s.fire(milliseconds(230));
        QVERIFY(next_b && next_b->timer == &b && ms(next_b->due) == 230);
        // A removed timer is never due again.
        s.settle(milliseconds(230));
        s.remove(a);
        s.remove(b);
        QCOMPARE(s.next(), std::optional<Schedule::Time>());
    }

    void a_timer_that_shows_nothing_waits_for_the_next_tick_seen() {
        using Due = std::optional<Schedule::Time>;
        Schedule s;
        forms::Shape marker;
        marker.hide();
        forms::Timer blink;
        forms::Timer flash;
        blink.set_reach({&marker});
        s.add(blink);
        s.add(flash);
        blink.set_interval(300);
        flash.set_interval(200);
        s.settle(milliseconds(0));
        QCOMPARE(s.next_seen(), Due(milliseconds(200)));
        QCOMPARE(s.fire(milliseconds(200))->timer, &flash);
        s.settle(milliseconds(200));
        // Woken at 400, not at 300: the blink that fell due meanwhile comes
        // first, with its own due time, and keeps its period from it.
        QCOMPARE(s.next(), Due(milliseconds(300)));
        QCOMPARE(s.next_seen(), Due(milliseconds(400)));
        const auto late = s.fire(milliseconds(400));
        QVERIFY(late && late->timer == &blink && ms(late->due) == 300);
        s.settle(milliseconds(400));
        QCOMPARE(s.fire(milliseconds(400))->timer, &flash);
        s.settle(milliseconds(400));
        // Once it shows something, it wakes the driver at its own time.
        marker.show();
        QCOMPARE(s.next_seen(), Due(milliseconds(600)));
        QCOMPARE(s.fire(milliseconds(600))->timer, &blink);
    }

    // A driver that sleeps between wake-ups, as the Qt host does, on the
    // virtual clock: the hidden card's blink shows nothing, so it wakes
    // nobody; its ticks run at their own due times, in their turn, before the
    // tick the driver next wakes up for or the next event.
    void a_tick_nobody_sees_wakes_nobody_and_runs_in_its_turn() {
        testing::VirtualDesktop d;
        bingo::Form2& card = d.program.card_window();
        std::vector<std::pair<std::string, long>> ran;
        const auto note = [&](forms::Timer& timer, const std::string& name) {
            timer.on_tick = [&ran, &d, name, handler = timer.on_tick] {
                ran.emplace_back(name, ms(d.program.event_time()));
                handler();
            };
        };
        note(d.f1().Timer2, "attract");
        note(card.Timer1, "blink");
        using Due = std::optional<Schedule::Time>;
        QCOMPARE(d.program.wake_time(), Due(milliseconds(200)));
        d.program.wake(milliseconds(200));
        // Not woken at 300 for the blink; one wake-up at 400, a little late,
        // runs the blink due at 300 and then the attract tick it was for.
        QCOMPARE(d.program.wake_time(), Due(milliseconds(400)));
        d.program.wake(milliseconds(401));
        QCOMPARE(d.program.wake_time(), Due(milliseconds(600)));
        // An event at 650 that found the driver asleep through 600 runs what
        // fell due before it first: both ticks due at 600, in arming order.
        d.now = 650;
        d.program.dispatch([&] { ran.emplace_back("event", ms(d.program.event_time())); });
        using Ran = std::vector<std::pair<std::string, long>>;
        QCOMPARE(ran, (Ran{{"attract", 200},
                           {"blink", 300},
                           {"attract", 400},
                           {"blink", 600},
                           {"attract", 600},
                           {"event", 650}}));
    }

    // Both windows' timers are in the program's one schedule: ticks due at
    // the same moment run in the order they were armed, whichever window
    // each belongs to, seen or not.
    void ticks_of_both_windows_due_at_once_run_in_arming_order_data() {
        QTest::addColumn<bool>("card_leads");
        QTest::addColumn<bool>("card_seen");
        QTest::addColumn<std::vector<std::string>>("expected");
        const std::vector<std::string> caller_first{"caller", "caller", "card", "caller"};
        QTest::newRow("caller leads, card unseen") << false << false << caller_first;
        QTest::newRow("caller leads, card seen") << false << true << caller_first;
        QTest::newRow("card leads")
            << true << true << std::vector<std::string>{"card", "card", "caller", "card"};
    }
    void ticks_of_both_windows_due_at_once_run_in_arming_order() {
        QFETCH(bool, card_leads);
        QFETCH(bool, card_seen);
        QFETCH(std::vector<std::string>, expected);
        testing::VirtualDesktop d;
        testing::SimultaneousTicks ticks(card_leads, card_seen);
        d.advance(50);
        d.program.dispatch([&] { ticks.set_up(d.program); });
        d.advance(1000);
        QCOMPARE(ticks.order, expected);
        std::vector<long> times;
        for (const auto& t : d.ticks) times.push_back(t.time);
        QCOMPARE(times, (std::vector<long>{150, 250, 350, 350}));
    }
};

QTEST_APPLESS_MAIN(ScheduleTest)
#include "test_schedule.moc"
