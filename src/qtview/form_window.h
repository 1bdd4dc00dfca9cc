// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "forms/widgets.h"
#include "qtview/accessibility.h"
#include "qtview/canvas.h"

class QAction;
class QMenuBar;
class QPushButton;
class QGroupBox;

namespace qtview {

// What a window needs from the program: handing on an event, and the close box.
class EventSink {
  public:
    virtual ~EventSink() = default;
    // An event happening now.
    virtual void dispatch(const std::function<void()>& handler) = 0;
    virtual void close(forms::Form& form) = 0;
};

// Any form as a real top-level window: a menu bar if the form has menus,
// painted labels and shapes, real push buttons and frames. It decides
// nothing; it shows what the form holds and passes every event to the form's
// handlers through the sink. The form's timers are not the window's: they
// tick in one schedule with those of every other window (see WakeTimer).
class FormWindow final : public QWidget {
    Q_OBJECT

  public:
    FormWindow(forms::Form& form, EventSink& sink);
    ~FormWindow() override;

    // Brings the window up to date with the form after an event.
    void sync();
    // The widgets whose changes the last sync showed, for another view of the
    // same form to show them too.
    const std::vector<forms::Widget*>& last_changes() const { return changed_; }
    // The form is going away: stop everything and forget it.
    void detach();

    forms::Form* form() const { return form_; }
    // Runs just before the window is first shown (to place it).
    std::function<void()> before_first_show;
    Canvas* client() const { return client_; }
    // What holds the client area below the menu bar: the designed size, or
    // larger with the client centred in it.
    QWidget* stage() const { return stage_; }
    // The client area's designed size in pixels.
    QSize design_size() const { return design_size_; }
    // Holds the window at its size at rest (the designed size times the
    // rest scale), or lets it take any size.
    void set_fixed_size(bool fixed);
    // The scale of the client area at rest, and the size it then has: 1 and
    // the designed size, or less on a screen too small for the designed
    // window (see set_rest_scale).
    void set_rest(double scale, QSize size);
    double rest_scale() const { return rest_scale_; }
    QMenuBar* menu_bar() const { return menu_bar_; }
    QPushButton* button(const forms::Button& b) const;
    QGroupBox* frame(const forms::Frame& f) const { return frames_.at(&f); }
    // What paints the frame's labels and shapes.
    Canvas* canvas(const forms::Frame& f) const { return frame_canvases_.at(&f); }
    QAction* action(const forms::MenuItem& item) const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_menus();
    void apply(forms::Widget& widget);
    void apply_menu_item(const forms::MenuItem& item);
    void paint_canvases();

    forms::Form* form_;
    EventSink& sink_;
    ToldNames told_;
    QSize design_size_;
    double rest_scale_ = 1.0;
    QSize rest_size_;
    QMenuBar* menu_bar_ = nullptr;
    QWidget* stage_ = nullptr;
    Canvas* client_ = nullptr;
    std::map<const forms::Widget*, QPushButton*> buttons_;
    std::map<const forms::Frame*, QGroupBox*> frames_;
    std::map<const forms::Frame*, Canvas*> frame_canvases_;
    std::map<const forms::MenuItem*, QAction*> actions_;
    std::vector<forms::Widget*> changed_;
};

}  // namespace qtview
