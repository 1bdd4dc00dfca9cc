// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <memory>
#include <vector>

class QScreen;
class QShortcut;
class QTimer;

namespace qtview {

class FormWindow;
class RoomView;

// The hall view of a window, for a room that watches a projector or a
// television: F11 shows the window full screen, its client area scaled
// uniformly to the largest size below the menu bar that the screen allows,
// centred, with the window's face around it; F11 or Esc brings back the
// designed window where it stood. Only the presentation changes: the form
// never hears of it, and every key, click and menu works as before.
//
// With more than one screen, F11 shows the client area in a room view of its
// own instead (see RoomView), full screen on the largest screen other than
// the window's, and the window stays as it is, where it is, with the
// keyboard. Shift+F11 moves the room view on to the next other screen; F11
// or Esc ends it. When its screen goes it moves to another one, or waits
// hidden until a screen comes that it can cover.
class HallView final : public QObject {
    Q_OBJECT

  public:
    explicit HallView(FormWindow& window);
    ~HallView() override;

    bool active() const { return active_; }
    // Neither in the hall view nor on the way back from it.
    bool at_rest() const { return !active_ && !restoring_; }
    void toggle();
    // The room view, once it has been asked for; none before.
    RoomView* room() const { return room_.get(); }
    // Whether the room view shows now.
    bool room_shown() const;
    // Moves the room view on to the next screen it may cover.
    void move_room();
    // The window's form is going away: the room view ends and forgets it.
    void detach();

  signals:
    // The room view comes up, or goes (ended, or its screens gone).
    void roomShownChanged(bool shown);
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
    void open_room();
    void end_room();
    // Puts the room view, while it is asked for, on a screen it may cover:
    // where it is if it still may, else the first of room_screens(), or
    // nowhere if there is none.
    void place_room();
    // The screens the room view may cover: all but the window's, the largest
    // first.
    std::vector<QScreen*> room_screens() const;
    void room_shown_now();

    FormWindow& window_;
    QObject* window_object_;
    QObject* stage_;
    QShortcut* escape_ = nullptr;
    QRect normal_place_;
    bool active_ = false;
    bool seen_full_screen_ = false;
    bool requesting_ = false;
    bool restoring_ = false;
    // Ends the wait for the window manager's place if it never comes (the
    // screen it stood on is gone).
    QTimer* restore_limit_ = nullptr;
    bool by_window_manager_ = false;
    std::unique_ptr<RoomView> room_;
    // Asked for by F11 and not yet ended by F11 or Esc: it may be hidden
    // while no screen but the window's is there.
    bool room_asked_ = false;
    bool room_was_shown_ = false;
};

}  // namespace qtview
