// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <map>
#include <vector>

#include "qtview/hall_scale.h"

class QScreen;

namespace forms {
class Widget;
}

namespace qtview {

// A form's client area shown once more, full screen in a window of its own,
// for a room that watches another screen than the one the form's window is
// on: its labels, shapes and frames painted as the window's client area
// paints them (each change repainted alone, animation steps kept as
// pictures), at the largest uniform scale the screen allows. It offers
// nothing: no buttons, no menu bar, no focus. The window manager is told it
// takes no keyboard, so a click on it leaves the keyboard where it was.
class RoomView final : public QWidget, public ScaledArea {
    Q_OBJECT

  public:
    explicit RoomView(const forms::Form& form);
    ~RoomView() override;

    // Covers that screen, moving there from any other.
    void show_on(QScreen& screen);
    // The screen it was last shown on, while it shows; none otherwise.
    QScreen* shown_on() const;
    // Shows what changed on the form: the widgets a window's sync showed.
    void sync(const std::vector<forms::Widget*>& changes);
    // The form is going away: paint nothing of it any more.
    void detach();

    const forms::Form* shown_form() const override { return form_; }
    QWidget* stage() const override { return const_cast<RoomView*>(this); }
    Canvas* client() const override { return client_; }
    QPushButton* button(const forms::Button&) const override { return nullptr; }
    QGroupBox* frame(const forms::Frame& f) const override { return frames_.at(&f); }
    Canvas* canvas(const forms::Frame& f) const override { return frame_canvases_.at(&f); }

  signals:
    // The window manager's close box, or the desktop's: the room view is to
    // end.
    void closeRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void fit();

    const forms::Form* form_;
    QSize design_size_;
    Canvas* client_ = nullptr;
    std::map<const forms::Frame*, QGroupBox*> frames_;
    std::map<const forms::Frame*, Canvas*> frame_canvases_;
    QPointer<QScreen> screen_;
    bool by_window_manager_ = true;
};

}  // namespace qtview
