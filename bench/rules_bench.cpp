// SPDX-License-Identifier: GPL-3.0-or-later
// The rules alone, in virtual time: whole games and card generations per second.
#include <benchmark/benchmark.h>

#include "card/card_generation.h"
#include "forms/random.h"
#include "support/virtual_desktop.h"

namespace {

void whole_game(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh desktop for each iteration gives every game its own state; building it is part
        // of the measured time.
        testing::VirtualDesktop d;
        bingo::Form1& f = d.f1();
        // Each pass presses for one draw and runs its roulette to the end, until nokori reaches 0.
        while (f.nokori > 0) {
            d.press(f.Command1);
            d.finish_roulette();
        }
        benchmark::DoNotOptimize(f.draw_order);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(whole_game)->Unit(benchmark::kMillisecond);

void card_generation(benchmark::State& state) {
    forms::ClockSeededRandom random;
    bingo::CardNumbers card{};
    for (auto _ : state) {
        bingo::generate_card(random, card);
        // Keeps the compiler from dropping the generation, as nothing else reads the card.
        benchmark::DoNotOptimize(card);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(card_generation);

}  // namespace

BENCHMARK_MAIN();
