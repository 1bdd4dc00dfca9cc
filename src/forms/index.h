// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace forms {

// The forms' families and the game's tables are indexed by plain ints, as
// the rules count them; this is the one conversion to a container index.
constexpr std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

}  // namespace forms
