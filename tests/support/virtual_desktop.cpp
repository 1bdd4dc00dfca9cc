// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/virtual_desktop.h"

#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <set>

namespace testing {

namespace {

// The ball a roulette tick just highlighted: still in `last`, or, when the
// tick committed it, the latest draw.
int highlighted_ball(const bingo::Form1& f) {
    // With nokori balls left, 75 - nokori have been drawn, so the latest sits at index 74 -
    // nokori: after the first draw nokori is 74 and the index 0.
    return f.last >= 0 ? f.last : f.draw_order[static_cast<std::size_t>(74 - f.nokori)];
}

}  // namespace

std::uint64_t default_seed() {
    // An empty variable counts as unset. Base 0 takes decimal, 0x hexadecimal and leading-0 octal
    // text.
    if (const char* text = std::getenv("BINGO_TEST_SEED"); text != nullptr && *text != '\0')
        return std::strtoull(text, nullptr, 0);
    return 20261220;
}

// The lambda stands in for the clock and owns its counter: it reads 1, 2, 3 and so on, so a
// re-seed gives the same numbers in every run.
ScriptedRandom::ScriptedRandom(std::uint64_t start)
    : seed(start), real([n = std::uint64_t{0}]() mutable { return ++n; }, start) {}

ScriptedRandom::ScriptedRandom(ProductionSource) {}

ScriptedRandom::~ScriptedRandom() {
    // Only a failed test needs its seed told; a passing one stays quiet.
    if (!QTest::currentTestFailed()) return;
    if (seed) {
        qWarning("the random source ran from seed %llu (BINGO_TEST_SEED sets the default seed)",
                 static_cast<unsigned long long>(*seed));
    } else {
        qWarning("the random source was the production one, seeded from the clock");
    }
}

VirtualDesktop::VirtualDesktop(std::uint64_t seed) : random(seed) {
    // The observer goes in before start(), so that nothing start() reports is missed.
    program.set_observer(this);
    program.start();
}

VirtualDesktop::VirtualDesktop(ProductionSource) : random(production_source) {
    program.set_observer(this);
    program.start();
}

VirtualDesktop::~VirtualDesktop() {
    // Members declared after program, such as highlights and spoken, are destroyed before it.
    // Detaching first keeps a late callback from touching them.
    program.set_observer(nullptr);
}

bool VirtualDesktop::press(forms::Button& button) {
    if (program.ended() || !button.enabled() || !program.main().visible()) return false;
    program.dispatch(button.on_click);
    return true;
}

bool VirtualDesktop::pick(forms::MenuItem& item) {
    if (program.ended() || !item.enabled() || item.separator()) return false;
    program.dispatch(item.on_click);
    return true;
}

void VirtualDesktop::advance(long ms) {
    // A tick may start, stop or re-time timers, so the schedule is asked afresh after each one. A
    // tick due exactly at the end still fires: with ticks due at 10, 20 and 30, advance(25) runs
    // two and leaves now at 25, while advance(30) runs all three.
    const long end = now + ms;
    using std::chrono::milliseconds;
    while (!program.ended()) {
        const auto due = program.schedule().next();
        if (!due || *due > milliseconds(end)) break;
        // The clock moves before the tick runs, so that its handler, time_now() and the beep log
        // all see the moment it was due.
        now = static_cast<long>(std::chrono::duration_cast<milliseconds>(*due).count());
        const auto tick = program.run_tick(*due);
        if (!tick) break;
        ticks.push_back({now, tick->timer});
        if (tick->timer == &program.main().Timer1) {
            highlights.push_back(highlighted_ball(program.main()));
        }
    }
    now = end;
}

void VirtualDesktop::finish_roulette() {
    // An interval of 0 marks the roulette as stopped. The guard ends the wait after 1000 steps of
    // 10 ms, ten virtual seconds, should it never stop.
    for (int guard = 0; guard < 1000 && f1().Timer1.interval() != 0; ++guard) advance(10);
}

bool VirtualDesktop::draw() {
    if (!press(f1().Command1)) return false;
    finish_roulette();
    return true;
}

bool VirtualDesktop::fast_draws(int count) {
    bingo::Form1& f = f1();
    // Picking the item toggles it, so it is picked only if fast mode was off, and once more at the
    // end to undo that. A refused draw ends the loop but not the restoring.
    const bool fast = f.fast_out.checked();
    if (!fast) pick(f.fast_out);
    bool all = true;
    for (int i = 0; i < count && all; ++i) all = draw();
    if (!fast) pick(f.fast_out);
    return all;
}

std::vector<long> VirtualDesktop::ticks_of(const forms::Timer& timer) const {
    std::vector<long> out;
    for (const Tick& t : ticks) {
        if (t.timer == &timer) out.push_back(t.time);
    }
    return out;
}

void VirtualDesktop::form_created(forms::Form& form) {
    if (&form != &program.main()) ++cards_created;
}

void VirtualDesktop::form_destroyed(forms::Form&) {}

void VirtualDesktop::after_event() {
    // Like the view, take what changed so the change lists stay short.
    program.main().take_changes();
    // A focus lost to disabling is cleared before a new request is taken. A handler that disables
    // the focused button and asks for another thus ends with the new one.
    if (focused != nullptr && !focused->enabled() &&
        program.main().focus_from_disabled() == forms::FocusFromDisabled::no_button) {
        focused = nullptr;
    }
    if (const forms::Button* b = program.main().take_focus_request()) focused = b;
    for (std::string& s : program.main().take_announcements()) spoken.push_back(std::move(s));
    if (auto* c = program.card()) {
        c->take_changes();
        for (std::string& s : c->take_announcements()) spoken.push_back(std::move(s));
    }
}

std::string draw_record_faults(const bingo::Form1& f) {
    // The range comes first because the checks below compute indexes from nokori.
    if (f.nokori < 0 || f.nokori > 75) return "nokori out of range: " + std::to_string(f.nokori);
    int in_play = 0;
    for (const auto& rec : f.ball_table) in_play += rec.drawn == bingo::Flag::no ? 1 : 0;
    if (in_play != f.nokori) {
        return "nokori " + std::to_string(f.nokori) + " but " + std::to_string(in_play) +
               " balls in play";
    }
    std::set<int> seen;
    // The drawn balls fill draw_order from 0 to 74 - nokori. With nokori 75 the upper bound is -1
    // and nothing is checked.
    for (int k = 0; k <= 74 - f.nokori; ++k) {
        const int b = f.draw_order[static_cast<std::size_t>(k)];
        if (b < 0 || b > 74 || !seen.insert(b).second)
            return "draw_order repeats or is out of range";
        if (f.ball_table[static_cast<std::size_t>(b)].drawn != bingo::Flag::yes) {
            return "drawn ball " + std::to_string(b) + " is not marked drawn";
        }
        // Balls are counted from 0 in the records and from 1 on screen: ball 0 must show as "1".
        const auto& cell = f.Label8[static_cast<std::size_t>(k)];
        if (cell.caption() != std::to_string(b + 1)) return "history cell shows the wrong ball";
    }
    // Exactly the cells of drawn balls may be visible: with nokori 72, cells 0, 1 and 2.
    for (int k = 0; k < 75; ++k) {
        const bool shown = f.Label8[static_cast<std::size_t>(k)].visible();
        if (shown != (k <= 74 - f.nokori))
            return "history cell " + std::to_string(k) + " shown wrongly";
    }
    for (int i = 0; i < 75; ++i) {
        if (f.ball_table[static_cast<std::size_t>(i)].text != bingo::call_text(i) ||
            f.ball_name[static_cast<std::size_t>(i)] != bingo::call_text(i)) {
            return "call text changed";
        }
    }
    return {};
}

}  // namespace testing
