// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStringList>

#include "forms/widgets.h"

namespace qtview {

// The faces to try for a design font, the design's own name first. The two
// Japanese gothic faces have no fontconfig alias on Linux, so the program
// names its stand-ins itself.
QStringList font_families(const std::string& design_name);

// The QFont for a design font, sized in pixels at 96 dpi (15 twips a pixel),
// so text keeps its place in the twips layout whatever the screen's dpi.
// Cached: fonts are resolved once per design font.
const QFont& resolve_font(const forms::Font& font);

// The desktop's own font for the menus, with the proportional Japanese gothic
// of the buttons for the glyphs it lacks: left to itself, fontconfig may
// pick a fixed-width face for the captions, and load one more font.
QFont menu_font();

}  // namespace qtview
