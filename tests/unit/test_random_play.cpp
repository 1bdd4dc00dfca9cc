// SPDX-License-Identifier: GPL-3.0-or-later
// Long random sequences of everything a person and the clock can do, in any
// order and at any time, with the invariants checked after every event. A
// failure is shrunk to the shortest sequence that still fails and printed
// with its seed, so it can be replayed as a fixed test.
//
// BINGO_PLAY_EVENTS sets how many events to try (default 100000),
// BINGO_PLAY_SEED the first seed.
#include <QTest>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

using bingo::Form1;
namespace colours = bingo::colours;

namespace {

// A new action needs a case in name and in apply, and a share of the range in random_event, or
// random play will not produce it.
enum class Act {
    draw_button,
    return_all_button,
    restart,
    return_,
    card_open,
    fast_out,
    close_card,
    advance,
    end_of_bing,
    close_main,
};

// Every action but advance carries 0 in ms, and apply reads ms for advance alone.
struct Event {
    Act act;
    int ms;  // for advance
};

std::string name(const Event& e) {
    switch (e.act) {
        case Act::draw_button:
            return "press 取り出す";
        case Act::return_all_button:
            return "press 全て戻す";
        case Act::restart:
            return "pick 全てもどす";
        case Act::return_:
            return "pick ひとつ戻す";
        case Act::card_open:
            return "pick カードを引く";
        case Act::fast_out:
            return "pick すぐ出る";
        case Act::close_card:
            return "close CARD";
        case Act::advance:
            return "wait " + std::to_string(e.ms) + " ms";
        case Act::end_of_bing:
            return "pick BINGOの終了";
        case Act::close_main:
            return "close VOLKEP";
    }
    // Reached only if act holds a value outside the enumerators, since every case above returns.
    return "?";
}

// Mostly presses and waits, so games get far; now and then everything else.
Event random_event(std::mt19937_64& rng) {
    // The bounds below are running totals out of 1000, so an action's share is its bound less the
    // one before: 860 - 740 gives undo 12 %. The two ways of ending the program get 5 each, about
    // one event in a hundred together.
    const int r = static_cast<int>(rng() % 1000);
    if (r < 300) return {Act::draw_button, 0};
    // Waits run from 1 to 700 ms while roulette intervals run from 80 to 480, so a wait may end
    // between two hops or span several of them.
    if (r < 650) return {Act::advance, static_cast<int>(1 + rng() % 700)};
    if (r < 700) return {Act::return_all_button, 0};
    if (r < 740) return {Act::restart, 0};
    if (r < 860) return {Act::return_, 0};
    if (r < 900) return {Act::card_open, 0};
    if (r < 950) return {Act::fast_out, 0};
    if (r < 990) return {Act::close_card, 0};
    if (r < 995) return {Act::end_of_bing, 0};
    return {Act::close_main, 0};
}

bool is_look(const forms::Label& cell, bingo::Colour fill, bingo::Colour text) {
    return cell.fill() == fill && cell.text_colour() == text;
}

// One program run after another: ending the program starts the next run.
class Player {
  public:
    // The first run uses the seed itself, because runs_ is still 0 when fresh reads it.
    explicit Player(std::uint64_t seed) : seed_(seed) { fresh(); }

    // Applies the event and returns what broke, or nothing.
    std::string apply(const Event& e) {
        // f refers into the desktop that d_ owns, so it must not be used once fresh has replaced
        // that desktop.
        Form1& f = d_->f1();
        // The state before the event has to be read here: afterwards the interval no longer tells
        // whether an undo or reset interrupted a roulette. An interval of 0 means that none is
        // running.
        const bool rolling = f.Timer1.interval() != 0;
        const bool stopping = rolling && (e.act == Act::restart || e.act == Act::return_);
        const auto beeps = d_->beeps.times.size();
        switch (e.act) {
            case Act::draw_button:
                d_->press(f.Command1);
                break;
            case Act::return_all_button:
                d_->press(f.Command2);
                break;
            case Act::restart:
                d_->pick(f.restart);
                break;
            case Act::return_:
                d_->pick(f.return_);
                break;
            case Act::card_open:
                d_->pick(f.card_open);
                break;
            case Act::fast_out:
                d_->pick(f.fast_out);
                break;
            case Act::close_card:
                // With no card, or a hidden one, the event does nothing, so random play and the
                // shrinker may put it anywhere.
                if (d_->card() != nullptr && d_->card()->visible()) d_->close(*d_->card());
                break;
            case Act::advance:
                d_->advance(e.ms);
                break;
            case Act::end_of_bing:
                d_->pick(f.end_of_bing);
                break;
            case Act::close_main:
                d_->close(f);
                break;
        }
        // An ended program has no state worth checking, so the next run starts and check is
        // skipped. Only closing the main window also requires the card to be gone; this is tested
        // before fresh discards the desktop.
        if (d_->program.ended()) {
            if (d_->card() != nullptr && e.act == Act::close_main) return "card window left behind";
            fresh();
            return {};
        }
        if (stopping) {
            // An undo or reset chosen during a roulette stops it at once.
            if (f.Timer1.interval() != 0) return "the roulette goes on after an undo or reset";
            // The count must match exactly: after 12 beeps an undo has to leave 13 and a reset 12,
            // so a missing undo beep fails as well as an extra one.
            if (d_->beeps.times.size() != beeps + (e.act == Act::return_ ? 1 : 0))
                return "a hop beeped after an undo or reset";
        }
        return check();
    }

  private:
    // Each run gets the next seed, so a player made with seed 100 plays its third run on 102. A
    // replay thus meets the same seeds as long as the program ends equally often before that
    // point. What check remembers is reset too, as it describes the old desktop.
    void fresh() {
        d_ = std::make_unique<testing::VirtualDesktop>(seed_ + runs_++);
        card_serial_ = -1;
        committed_.clear();
        nokori_ = 75;
    }

    // Returns the first broken rule. It also updates card_serial_, committed_ and nokori_, so it
    // has to run after every event of a run: a skipped call could miss a commit and later report a
    // rightful mark.
    std::string check() {
        const Form1& f = d_->f1();
        if (auto fault = testing::draw_record_faults(f); !fault.empty()) return fault;
        if (f.moji < 0 || f.moji > 15) return "moji out of range";
        if (f.iro < 0 || f.iro > 5) return "iro out of range";
        if (f.last < -1 || f.last > 74) return "last out of range";
        if (f.last_ball < -1 || f.last_ball > 75) return "last_ball out of range";
        if (f.now_ball < 0 || f.now_ball > 75) return "now_ball out of range";
        for (auto flag : {f.init, f.flash}) {
            if (flag != bingo::Flag::no && flag != bingo::Flag::yes)
                return "a flag holds neither true nor false";
        }
        const int interval = f.Timer1.interval();
        if (interval != 0) {
            // The allowed intervals are 80, 130, 180 and so on up to 480; 100 fails because 20 is
            // not a multiple of 50.
            if (interval < 80 || interval > 480 || (interval - 80) % 50 != 0)
                return "roulette interval";
            if (f.Command1.enabled() || f.Command2.enabled())
                return "a button is usable mid-roulette";
            if (!f.restart.enabled() || !f.return_.enabled())
                return "undo or reset unusable mid-roulette";
        } else {
            // Between draws only the latest ball can wear white, as it flashes.
            for (int i = 0; i < 75; ++i) {
                // With nokori at 70, five balls are out and the latest is draw_order[4]. At 75
                // nothing is drawn and the index would be -1, so that test comes first and any
                // white cell fails.
                if (f.Label6[at(i)].fill() == colours::white &&
                    (f.nokori == 75 || f.draw_order[at(74 - f.nokori)] != i)) {
                    return "board cell " + std::to_string(i) + " highlighted with no roulette";
                }
            }
        }
        for (int i = 0; i < 75; ++i) {
            const auto& cell = f.Label6[at(i)];
            const auto& look = bingo::colours_of_ball(i);
            const bool attract = is_look(cell, look.fill, look.text);
            // In attract mode all 75 cells must wear their own ball's colours. Otherwise a cell
            // may also be white on black or black on white.
            if (f.init == bingo::Flag::yes && !attract)
                return "a cell off the attract look in attract mode";
            if (!attract && !is_look(cell, colours::black, colours::white) &&
                !is_look(cell, colours::white, colours::black)) {
                return "board cell " + std::to_string(i) + " in a look the rules never give";
            }
        }

        // The card: marks only for numbers committed since it was made.
        const int committed_now = 75 - f.nokori;
        // Only a fall by exactly one since the last check counts as a commit; an undo or reset
        // raises nokori and adds nothing.
        const bool commit = f.nokori == nokori_ - 1;
        // The set is emptied before this event's ball goes in, so a ball committed in the same
        // event as a new card still counts for that card.
        if (d_->cards_created != card_serial_) {
            card_serial_ = d_->cards_created;
            committed_.clear();
        }
        // draw_order counts balls from 0 and the card's numbers from 1, hence the + 1. Undone
        // balls stay in the set, so a mark left from one is accepted.
        if (commit) committed_.insert(f.draw_order[at(committed_now - 1)] + 1);
        nokori_ = f.nokori;
        if (const bingo::Form2* card = d_->card()) {
            for (int i = 0; i < 25; ++i) {
                // Cell 12, the centre, may be marked without any draw. It gets no such exception
                // in complete, where lines through it need it marked like the rest.
                if (i == 12 || !card->marked(i)) continue;
                if (committed_.count(d_->program.card_no[at(i)]) == 0) {
                    return "card cell " + std::to_string(i) + " marked for a number never drawn";
                }
            }
            const auto complete = [card](std::array<int, 5> cells) {
                for (int c : cells) {
                    if (!card->marked(c)) return false;
                }
                return true;
            };
            // Cells run down the columns: column 1 is cells 5 to 9, row 1 is 1, 6, 11, 16 and 21.
            // Each line has four marker shapes, so column 3 owns Shape2[12] to Shape2[15]. They
            // must show exactly when the line is complete, so a marker left on fails like a
            // missing one.
            for (int k = 0; k < 5; ++k) {
                const bool column = complete({k * 5, k * 5 + 1, k * 5 + 2, k * 5 + 3, k * 5 + 4});
                const bool row = complete({k, k + 5, k + 10, k + 15, k + 20});
                for (int g = 0; g < 4; ++g) {
                    if (card->Shape2[at(k * 4 + g)].visible() != column)
                        return "column marker wrong";
                    if (card->Shape3[at(k * 4 + g)].visible() != row) return "row marker wrong";
                }
            }
            // One diagonal steps by 6 and the other by 4; the first four shapes of Shape4 belong
            // to the former, the next four to the latter.
            const bool down = complete({0, 6, 12, 18, 24});
            const bool up = complete({4, 8, 12, 16, 20});
            for (int g = 0; g < 4; ++g) {
                if (card->Shape4[at(g)].visible() != down ||
                    card->Shape4[at(4 + g)].visible() != up) {
                    return "diagonal marker wrong";
                }
            }
        }
        return {};
    }

    std::uint64_t seed_;
    std::uint64_t runs_ = 0;
    std::unique_ptr<testing::VirtualDesktop> d_;
    // The desktop's cards_created at the last check; a different value means that another card was
    // made.
    int card_serial_ = -1;
    std::set<int> committed_;
    int nokori_ = 75;
};

// Index of the first failing event, or -1.
int first_failure(std::uint64_t seed, const std::vector<Event>& events, std::string* fault) {
    // A new player for each call keeps replays independent of one another. fault may be null, and
    // is left untouched when nothing fails.
    Player p(seed);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (std::string f = p.apply(events[i]); !f.empty()) {
            if (fault != nullptr) *fault = f;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Removes chunks of events, halving the chunk size, while the run still fails.
// fails(events) gives the index of the first failing event, or -1.
using Failing = std::function<int(const std::vector<Event>&)>;
// The list passed in must fail already. It is replaced only by a shorter one that fails too, so
// the result always fails, though perhaps with another fault than at first.
std::vector<Event> shrink(const Failing& fails, std::vector<Event> events) {
    for (std::size_t chunk = events.size() / 2; chunk >= 1; chunk /= 2) {
        for (std::size_t start = 0; start + chunk <= events.size();) {
            std::vector<Event> shorter(events.begin(), events.begin() + static_cast<long>(start));
            shorter.insert(shorter.end(), events.begin() + static_cast<long>(start + chunk),
                           events.end());
            const int at = fails(shorter);
            if (at >= 0) {
                // Events after the first failure play no part: if the shortened list fails at
                // index 40, 41 events are kept. start stays put, because the events after the
                // removed chunk have moved up to it.
                shorter.resize(static_cast<std::size_t>(at) + 1);
                events = shorter;
            } else {
                start += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return events;
}

}  // namespace

class RandomPlayTest : public QObject {
    Q_OBJECT

  private slots:
    void random_play_keeps_every_invariant() {
        // Text that is not a number reads as 0, which leaves the loop below with no events to try.
        const long total = qEnvironmentVariableIsSet("BINGO_PLAY_EVENTS")
                               ? qEnvironmentVariable("BINGO_PLAY_EVENTS").toLong()
                               : 100000;
        const std::uint64_t first_seed = qEnvironmentVariableIsSet("BINGO_PLAY_SEED")
                                             ? qEnvironmentVariable("BINGO_PLAY_SEED").toULongLong()
                                             : 20261220;
        // The total is shared out among seeds: the default 100000 takes 20 of them, and 12000
        // would take two full ones and 2000 events of a third.
        constexpr long per_seed = 5000;
        long done = 0;
        for (std::uint64_t seed = first_seed; done < total; ++seed) {
            std::mt19937_64 rng(seed);
            std::vector<Event> events;
            Player p(seed);
            for (long i = 0; i < per_seed && done < total; ++i, ++done) {
                // Stored before it is applied, so on a fault the list ends with the failing event,
                // as shrink needs.
                events.push_back(random_event(rng));
                if (std::string fault = p.apply(events.back()); !fault.empty()) {
                    const auto shortest = shrink(
                        [seed](const std::vector<Event>& ev) {
                            return first_failure(seed, ev, nullptr);
                        },
                        events);
                    std::string why;
                    // Replayed once more for the message, since the shortened list may break a
                    // different rule from the one first seen.
                    first_failure(seed, shortest, &why);
                    std::ostringstream report;
                    report << "seed " << seed << ": " << why << " after " << shortest.size()
                           << " events:";
                    for (const Event& e : shortest) report << "\n  " << name(e);
                    QFAIL(report.str().c_str());
                }
            }
        }
        qInfo("%ld events tried", done);
    }

    // The shrinker replays a seed and expects the same run: the desktop's
    // source repeats exactly from its seed, a card included, whatever the
    // clock; another seed plays another game.
    void a_run_repeats_exactly_from_its_seed() {
        const auto game = [](testing::VirtualDesktop& d) {
            QVERIFY(d.pick(d.f1().card_open));
            QVERIFY(d.fast_draws(75));
        };
        testing::VirtualDesktop a;
        // The seed is given here and left to the default for a, so the test also ties the default
        // constructor to default_seed.
        testing::VirtualDesktop b(testing::default_seed());
        testing::VirtualDesktop other(testing::default_seed() + 1);
        game(a);
        game(b);
        game(other);
        QCOMPARE(a.f1().draw_order, b.f1().draw_order);
        QCOMPARE(a.program.card_no, b.program.card_no);
        QCOMPARE(a.random.log, b.random.log);
        QVERIFY(other.f1().draw_order != a.f1().draw_order);
        QVERIFY(other.program.card_no != a.program.card_no);
    }

    void the_shrinker_finds_the_shortest_sequence() {
        // A fault planted by the test: "fails" at the first draw in fast mode.
        const Failing planted = [](const std::vector<Event>& ev) {
            // Each fast_out toggles the mode, so two in a row cancel out and a draw after them
            // does not fail.
            bool fast = false;
            for (std::size_t i = 0; i < ev.size(); ++i) {
                if (ev[i].act == Act::fast_out) fast = !fast;
                if (fast && ev[i].act == Act::draw_button) return static_cast<int>(i);
            }
            return -1;
        };
        std::mt19937_64 rng(7);
        std::vector<Event> events;
        for (int i = 0; i < 300; ++i) events.push_back(random_event(rng));
        events.push_back({Act::fast_out, 0});
        events.push_back({Act::draw_button, 0});
        // The appended pair alone does not guarantee a failure: had the random part left fast mode
        // on, the added toggle would switch it off. shrink needs a failing list, so this is
        // checked first.
        QVERIFY(planted(events) >= 0);
        const auto shortest = shrink(planted, events);
        // Neither event fails alone, so two is the least possible.
        QCOMPARE(shortest.size(), std::size_t{2});
        QVERIFY(shortest[0].act == Act::fast_out);
        QVERIFY(shortest[1].act == Act::draw_button);
    }
};

QTEST_APPLESS_MAIN(RandomPlayTest)
#include "test_random_play.moc"
