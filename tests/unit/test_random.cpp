// SPDX-License-Identifier: GPL-3.0-or-later
// The clock-seeded random source.
#include <QTest>
#include <set>

#include "forms/random.h"

class RandomTest : public QObject {
    Q_OBJECT

  private slots:
    void reseeding_at_a_frozen_clock_reading_still_gives_new_numbers() {
        // The rules draw again at once after a rejected value; if a re-seed
        // from the same reading put the generator back, they would spin.
        forms::ClockSeededRandom random([] { return std::uint64_t{123456789}; });
        std::set<double> seen;
        for (int i = 0; i < 10000; ++i) {
            random.reseed();
            seen.insert(random.next());
        }
        QCOMPARE(seen.size(), std::size_t{10000});
    }

    void numbers_lie_in_the_unit_interval_with_53_bits() {
        forms::ClockSeededRandom random;
        bool odd_low_bit = false;
        double low = 1;
        double high = 0;
        for (int i = 0; i < 100000; ++i) {
            random.reseed();
            const double u = random.next();
            QVERIFY(u >= 0.0 && u < 1.0);
            low = std::min(low, u);
            high = std::max(high, u);
            // u * 2^53 is a whole number; its lowest bit is set for half of them
            // only if all 53 bits are random.
            const auto scaled = static_cast<std::uint64_t>(u * 0x1.0p53);
            odd_low_bit = odd_low_bit || (scaled & 1u) != 0;
        }
        QVERIFY(odd_low_bit);
        QVERIFY(low < 0.001);
        QVERIFY(high > 0.999);
    }

    void two_sources_on_the_same_clock_differ() {
        forms::ClockSeededRandom a([] { return std::uint64_t{42}; });
        forms::ClockSeededRandom b([] { return std::uint64_t{42}; });
        a.reseed();
        b.reseed();
        QVERIFY(a.next() != b.next());
    }
};

QTEST_APPLESS_MAIN(RandomTest)
#include "test_random.moc"
