#pragma once

namespace forms {
class Label;
}

namespace qtview {

class Canvas;

// Makes the labels a Canvas paints visible to assistive technology as static
// texts, children of the canvas, with the caption as name and the form's
// description. Installed once, before the first window is made.
void install_accessibility();

// Tells assistive technology that a label's caption changed, so a screen
// reader speaks the new call.
void announce_caption(Canvas& canvas, const forms::Label& label);

}  // namespace qtview
