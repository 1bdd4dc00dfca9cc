// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

#include "forms/widgets.h"

namespace qtview {

// Colour words become QColor only here; desktop colours come from the palette.
inline QColor to_qcolor(forms::Colour c, const QPalette& palette) {
    if (c == forms::colours::window_text) return palette.color(QPalette::WindowText);
    if (c == forms::colours::button_face) return palette.color(QPalette::Window);
    if (c.is_system()) return palette.color(QPalette::Window);
    return {c.red(), c.green(), c.blue()};
}

inline QRectF to_pixels(const forms::Rect& r) {
    return {forms::pixels(r.left), forms::pixels(r.top), forms::pixels(r.width),
            forms::pixels(r.height)};
}

}  // namespace qtview
