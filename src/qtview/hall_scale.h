// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

class QGroupBox;
class QPushButton;
class QWidget;

namespace forms {
class Button;
class Form;
class Frame;
}  // namespace forms

namespace qtview {

class Canvas;
class FormWindow;

// A form's client area wherever it is shown: the stage that holds it, the
// canvas of the client and those of its frames, and its buttons where it
// shows them.
class ScaledArea {
  public:
    virtual ~ScaledArea() = default;
    virtual const forms::Form* shown_form() const = 0;
    virtual QWidget* stage() const = 0;
    virtual Canvas* client() const = 0;
    // None where the area shows no buttons.
    virtual QPushButton* button(const forms::Button& b) const = 0;
    virtual QGroupBox* frame(const forms::Frame& f) const = 0;
    virtual Canvas* canvas(const forms::Frame& f) const = 0;
};

// The largest uniform scale at which something of the size `design` fits into
// `area`.
double fit_scale(QSize area, QSize design);

// Lays the window's client area out at `scale` times its designed size,
// centred on its stage: canvases, buttons and frames alike, each painted anew
// at that size (Qt's buttons and frames as on a screen with that many device
// pixels per pixel). 1 is the designed layout.
void set_client_scale(const ScaledArea& area, double scale);
// The same for a window's own client area.
void set_client_scale(FormWindow& window, double scale);

// Holds the window at rest at `scale` times its designed client size (less
// than 1 on a screen too small for the designed window) and lays it out so.
void set_rest_scale(FormWindow& window, double scale);

}  // namespace qtview
