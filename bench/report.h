// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

// One line per figure, beside its target; remembers whether any was missed.
class Report {
  public:
    void figure(const std::string& name, double value, const std::string& unit, bool met,
                const std::string& target) {
        std::printf("%-52s %10.3f %-6s target %-22s %s\n", name.c_str(), value, unit.c_str(),
                    target.c_str(), met ? "ok" : "MISSED");
        std::fflush(stdout);
        missed_ = missed_ || !met;
    }
    void note(const std::string& text) {
        std::printf("  %s\n", text.c_str());
        std::fflush(stdout);
    }
    int exit_code() const { return missed_ ? 1 : 0; }

  private:
    bool missed_ = false;
};

template <class V>
double median(V values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The value below which that share of the values lie (0.25: the first
// quartile), the nearest one.
template <class V>
double quantile(V values, double share) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

}  // namespace bench
