// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "program/program.h"

namespace testing {

// Ticks of both windows due at the same moment, for any driver: the caller's
// attract timer and the card's blink, their handlers replaced by ones that
// note which window ticked. From the event that sets it up, the leader ticks
// every 100 ms; its first tick starts the other at 200 ms, so that both are
// due 300 ms after the event, the other armed first (at the leader's first
// tick, before the leader's second tick armed it anew). A driver that runs
// ties in arming order notes leader, leader, other, leader; then both stop.
struct SimultaneousTicks {
    // card_seen: whether the card's blink shows anything (a marker shown) and
    // so wakes the driver; without, its ticks wait for the caller's.
    SimultaneousTicks(bool leads, bool seen) : card_leads(leads), card_seen(seen) {}

    const bool card_leads;
    const bool card_seen;
    std::vector<std::string> order;

    // The handler of the event that sets it up.
    void set_up(bingo::Program& program) {
        bingo::Form2& card = program.card_window();
        forms::Timer& caller = program.main().Timer2;
        forms::Timer& leader = card_leads ? card.Timer1 : caller;
        forms::Timer& other = card_leads ? caller : card.Timer1;
        if (card_seen) card.Shape4[0].show();
        leader.set_interval(100);
        other.set_interval(0);
        const auto note = [this, &leader, &other](std::string name) {
            return [this, &leader, &other, name] {
                order.push_back(name);
                if (order.size() == 1) other.set_interval(200);
                if (order.size() == 4) {
                    leader.set_interval(0);
                    other.set_interval(0);
                }
            };
        };
        leader.on_tick = note(card_leads ? "card" : "caller");
        other.on_tick = note(card_leads ? "caller" : "card");
    }
};

}  // namespace testing
