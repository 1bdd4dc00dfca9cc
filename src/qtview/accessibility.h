// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>

class QString;

namespace forms {
class Form;
class Label;
}  // namespace forms

namespace qtview {

class Canvas;

// The accessible names of a form's labels as last told to assistive
// technology.
class ToldNames {
  public:
    explicit ToldNames(const forms::Form& form);
    // Whether the label's accessible name differs from the one last told
    // (and it is told now); a recoloured label (a flash, a blink) is no news.
    bool changed(const forms::Label& label);
    // The form is gone.
    void forget() { told_.clear(); }

  private:
    const forms::Form& form_;
    std::unordered_map<const forms::Label*, std::string> told_;
};

// Makes the labels a Canvas paints visible to assistive technology as static
// texts, children of the canvas, with the form's accessible name and
// description, and a FormWindow a window, not a plain pane. Installed once,
// before the first window is made.
void install_accessibility();

// Tells assistive technology that a label's accessible name changed.
void tell_name_changed(Canvas& canvas, const forms::Label& label);

// Has a screen reader say text once, now. Qt has no announcement of its own,
// and screen readers ignore the name changes of plain texts; what they do
// speak is a notification that appears. So every announcement is a new
// notification, a child of the canvas, shown once with the text as its name.
void announce(Canvas& canvas, const QString& text);

}  // namespace qtview
