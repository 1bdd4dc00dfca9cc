// SPDX-License-Identifier: GPL-3.0-or-later
// Fairness of the draws and the cards with the production random source,
// re-seeded from the clock before every number, by chi-square tests.
//
// The significance is fixed in advance: the suite as a whole fails a fair
// source with probability at most 1e-4, split evenly over its tests. Sample
// sizes are chosen so that a bias of 4/3 on a third of the values (the mark of
// a modulo bias) fails with certainty; the last tests show that it does.
#include <QTest>
#include <cmath>
#include <vector>

#include "caller/form1.h"
#include "card/card_generation.h"
#include "forms/random.h"
#include "support/chi_square.h"
#include "support/index.h"
#include "support/virtual_desktop.h"

using testing::at;

namespace {

constexpr int tests_in_suite = 54;
constexpr double alpha = 1e-4 / tests_in_suite;
constexpr long picks = 1000000;
constexpr long cards = 100000;
constexpr long draws = 100000;

// A source with a bias of 4/3 on the first third of k equal parts of [0, 1).
class BiasedRandom final : public forms::Random {
  public:
    explicit BiasedRandom(int k) : k_(k), heavy_((k + 2) / 3) {}
    void reseed() override { real_.reseed(); }
    double next() override {
        const double total = heavy_ * 4.0 / 3.0 + (k_ - heavy_);
        double pick = real_.next() * total;
        int part = 0;
        for (; part < k_ - 1; ++part) {
            const double w = part < heavy_ ? 4.0 / 3.0 : 1.0;
            if (pick < w) break;
            pick -= w;
        }
        return (part + real_.next()) / k_;
    }

  private:
    int k_;
    int heavy_;
    forms::ClockSeededRandom real_;
};

double rank_p_value(forms::Random& random, int nokori) {
    std::vector<long> counts(static_cast<std::size_t>(nokori), 0);
    for (long i = 0; i < picks; ++i)
        ++counts[static_cast<std::size_t>(bingo::pick_rank(random, nokori, -1) - 1)];
    return testing::uniform_p_value(counts);
}

// Per cell: uniform over the column's 15 numbers. Per column and pair of
// neighbouring rows: uniform over the 210 ordered pairs of different numbers,
// as every ordered 5-subset being equally likely implies.
struct CardCounts {
    std::vector<std::vector<long>> cells =
        std::vector<std::vector<long>>(25, std::vector<long>(15, 0));
    std::vector<std::vector<long>> pairs =
        std::vector<std::vector<long>>(20, std::vector<long>(225, 0));
};

CardCounts count_cards(forms::Random& random) {
    CardCounts out;
    bingo::CardNumbers card{};
    for (long n = 0; n < cards; ++n) {
        bingo::generate_card(random, card);
        for (int i = 0; i < 25; ++i)
            ++out.cells[at(i)][static_cast<std::size_t>((card[at(i)] - 1) % 15)];
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 4; ++r) {
                const int a = (card[at(c * 5 + r)] - 1) % 15;
                const int b = (card[at(c * 5 + r + 1)] - 1) % 15;
                ++out.pairs[static_cast<std::size_t>(c * 4 + r)]
                           [static_cast<std::size_t>(a * 15 + b)];
            }
        }
    }
    return out;
}

// The 210 ordered pairs of different numbers; equal pairs never occur.
std::vector<long> without_equal_pairs(const std::vector<long>& pair_counts) {
    std::vector<long> out;
    for (int a = 0; a < 15; ++a) {
        for (int b = 0; b < 15; ++b) {
            if (a != b) out.push_back(pair_counts[static_cast<std::size_t>(a * 15 + b)]);
        }
    }
    return out;
}

}  // namespace

class FairnessTest : public QObject {
    Q_OBJECT

  private slots:
    void a_tick_picks_every_rank_equally_data() {
        QTest::addColumn<int>("nokori");
        for (int n : {2, 3, 7, 38, 75}) QTest::newRow(qPrintable(QString("nokori %1").arg(n))) << n;
    }
    void a_tick_picks_every_rank_equally() {
        QFETCH(int, nokori);
        forms::ClockSeededRandom random;
        const double p = rank_p_value(random, nokori);
        qInfo("rank over %d: p = %.4f", nokori, p);
        QVERIFY2(p >= alpha, qPrintable(QString("p = %1").arg(p)));
    }

    void the_next_tick_is_uniform_over_the_other_ranks_data() {
        QTest::addColumn<int>("nokori");
        QTest::addColumn<int>("previous");
        QTest::newRow("5 in play") << 5 << 3;
        QTest::newRow("75 in play") << 75 << 40;
    }
    void the_next_tick_is_uniform_over_the_other_ranks() {
        QFETCH(int, nokori);
        QFETCH(int, previous);
        forms::ClockSeededRandom random;
        std::vector<long> counts;
        std::vector<long> all(static_cast<std::size_t>(nokori), 0);
        for (long i = 0; i < picks; ++i)
            ++all[static_cast<std::size_t>(bingo::pick_rank(random, nokori, previous) - 1)];
        QCOMPARE(all[static_cast<std::size_t>(previous - 1)], 0L);
        for (int r = 0; r < nokori; ++r) {
            if (r != previous - 1) counts.push_back(all[static_cast<std::size_t>(r)]);
        }
        const double p = testing::uniform_p_value(counts);
        qInfo("next rank over %d after %d: p = %.4f", nokori, previous, p);
        QVERIFY2(p >= alpha, qPrintable(QString("p = %1").arg(p)));
    }

    void a_full_draw_commits_every_ball_in_play_equally_data() {
        QTest::addColumn<int>("drawn_before");
        QTest::newRow("first draw of a game") << 0;
        QTest::newRow("41st draw of a game") << 40;
    }
    void a_full_draw_commits_every_ball_in_play_equally() {
        QFETCH(int, drawn_before);
        testing::VirtualDesktop d(testing::production_source);
        bingo::Form1& f = d.f1();
        QVERIFY(d.fast_draws(drawn_before));
        // Run the handlers straight: press, the nine ticks, commit, undo.
        std::vector<long> counts(75, 0);
        for (long n = 0; n < draws; ++n) {
            f.Command1_Click();
            while (f.Timer1.interval() != 0) f.Timer1_Timer();
            ++counts[static_cast<std::size_t>(f.draw_order[at(drawn_before)])];
            f.return_Click();
        }
        std::vector<long> in_play;
        for (int i = 0; i < 75; ++i) {
            if (f.ball_table[at(i)].drawn == bingo::Flag::no)
                in_play.push_back(counts[static_cast<std::size_t>(i)]);
            else
                QCOMPARE(counts[static_cast<std::size_t>(i)], 0L);
        }
        QCOMPARE(static_cast<int>(in_play.size()), 75 - drawn_before);
        const double p = testing::uniform_p_value(in_play);
        qInfo("ball committed after %d draws: p = %.4f", drawn_before, p);
        QVERIFY2(p >= alpha, qPrintable(QString("p = %1").arg(p)));
    }

    void every_card_cell_and_column_is_uniform() {
        forms::ClockSeededRandom random;
        const CardCounts counts = count_cards(random);
        double lowest = 1;
        for (int i = 0; i < 25; ++i)
            lowest = std::min(lowest, testing::uniform_p_value(counts.cells[at(i)]));
        for (int k = 0; k < 20; ++k) {
            lowest = std::min(lowest,
                              testing::uniform_p_value(without_equal_pairs(counts.pairs[at(k)])));
        }
        qInfo("cards: lowest p of 45 tests = %.4f", lowest);
        for (int i = 0; i < 25; ++i) {
            const double p = testing::uniform_p_value(counts.cells[at(i)]);
            QVERIFY2(p >= alpha, qPrintable(QString("cell %1: p = %2").arg(i).arg(p)));
        }
        for (int k = 0; k < 20; ++k) {
            for (int a = 0; a < 15; ++a)
                QCOMPARE(counts.pairs[at(k)][static_cast<std::size_t>(a * 16)], 0L);
            const double p = testing::uniform_p_value(without_equal_pairs(counts.pairs[at(k)]));
            QVERIFY2(p >= alpha, qPrintable(QString("rows pair %1: p = %2").arg(k).arg(p)));
        }
    }

    // The same tests, fed a source with the bias they are sized to catch.
    void a_modulo_like_bias_in_the_ranks_is_caught() {
        for (int nokori : {3, 7, 75}) {
            BiasedRandom biased(nokori);
            QVERIFY(rank_p_value(biased, nokori) < alpha);
        }
    }
    void a_modulo_like_bias_in_the_cards_is_caught() {
        BiasedRandom biased(15);
        const CardCounts counts = count_cards(biased);
        QVERIFY(testing::uniform_p_value(counts.cells[0]) < alpha);
        QVERIFY(testing::uniform_p_value(without_equal_pairs(counts.pairs[0])) < alpha);
    }

    void the_p_values_are_right() {
        // Chi-square upper tails: df 1 at 3.841 is 0.05; df 10 at 23.209 is 0.01.
        QVERIFY(std::abs(testing::gamma_q(0.5, 3.841 / 2) - 0.05) < 1e-4);
        QVERIFY(std::abs(testing::gamma_q(5, 23.209 / 2) - 0.01) < 1e-4);
        QVERIFY(std::abs(testing::gamma_q(104.5, 209 / 2.0) - 0.487) < 0.01);
    }
};

QTEST_APPLESS_MAIN(FairnessTest)
#include "test_fairness.moc"
