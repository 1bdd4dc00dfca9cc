// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QShortcut;

namespace qtview {

class FormWindow;

// The hall view of a window, for a room that watches a projector or a
// television: F11 shows the window full screen, its client area scaled
// uniformly to the largest size below the menu bar that the screen allows,
// centred, with the window's face around it; F11 or Esc brings back the
// designed window where it stood. Only the presentation changes: the form
// never hears of it, and every key, click and menu works as before.
class HallView final : public QObject {
    Q_OBJECT

  public:
    explicit HallView(FormWindow& window);

    bool active() const { return active_; }
    // Neither in the hall view nor on the way back from it.
    bool at_rest() const { return !active_ && !restoring_; }
    void toggle();

  signals:
    // The hall view begins, or ends (at once, before the window is back).
    void activeChanged(bool active);
    // The window is back at its size at rest after the hall view, where the
    // window manager (or, without one, the hall view) put it.
    void restored();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void enter();
    void leave();
    void fit();
    // Holds the window at its size at rest again, its client at rest scale.
    void back_at_rest();
    // Without a window manager: covers the screen the window is on now.
    void cover_screen();

    FormWindow& window_;
    QObject* window_object_;
    QObject* stage_;
    QShortcut* escape_ = nullptr;
    QRect normal_place_;
    bool active_ = false;
    bool seen_full_screen_ = false;
    bool requesting_ = false;
    bool restoring_ = false;
    bool by_window_manager_ = false;
};

}  // namespace qtview
