// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

namespace qtview {

class FormWindow;

// The largest uniform scale at which something of the size `design` fits into
// `area`.
double fit_scale(QSize area, QSize design);

// Lays the window's client area out at `scale` times its designed size,
// centred on its stage: canvases, buttons and frames alike, each painted anew
// at that size (Qt's buttons and frames as on a screen with that many device
// pixels per pixel). 1 is the designed layout.
void set_client_scale(FormWindow& window, double scale);

// Holds the window at rest at `scale` times its designed client size (less
// than 1 on a screen too small for the designed window) and lays it out so.
void set_rest_scale(FormWindow& window, double scale);

}  // namespace qtview
