// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace forms {

// A colour word as the designs write it: 0x00BBGGRR, blue in the high byte.
// A word with the top bit set names one of the desktop's own colours instead
// (the look a property has when the design leaves it unset); the view resolves
// those from the palette. Comparisons are exact, as the rules demand.
class Colour {
  public:
    constexpr Colour() = default;
    constexpr explicit Colour(std::uint32_t word) : word_(word) {}

    constexpr std::uint32_t word() const { return word_; }
    constexpr bool is_system() const { return (word_ & 0x80000000u) != 0; }
    constexpr int red() const { return static_cast<int>(word_ & 0xFFu); }
    constexpr int green() const { return static_cast<int>((word_ >> 8) & 0xFFu); }
    constexpr int blue() const { return static_cast<int>((word_ >> 16) & 0xFFu); }

    constexpr bool operator==(const Colour&) const = default;

  private:
    std::uint32_t word_ = 0;
};

namespace colours {
inline constexpr Colour black{0x00000000u};
inline constexpr Colour white{0x00FFFFFFu};
inline constexpr Colour red{0x000000FFu};
inline constexpr Colour green{0x0000FF00u};
inline constexpr Colour blue{0x00FF0000u};
inline constexpr Colour yellow{0x0000FFFFu};
inline constexpr Colour magenta{0x00FF00FFu};
inline constexpr Colour cyan{0x00FFFF00u};
inline constexpr Colour olive{0x00008080u};
inline constexpr Colour light_grey{0x00C0C0C0u};

// The desktop's text and face colours, for properties a design leaves unset.
inline constexpr Colour window_text{0x80000012u};
inline constexpr Colour button_face{0x8000000Fu};
}  // namespace colours

}  // namespace forms
