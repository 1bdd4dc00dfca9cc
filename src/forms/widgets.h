// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "forms/colour.h"

namespace forms {

class Form;
class Frame;

// Positions and sizes in twips (1/1440 inch; 15 twips are one pixel at 96 dpi),
// from the top-left corner of the client area or of the enclosing frame.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Rect&) const = default;
};

// Twips to pixels at 96 dpi, the one conversion from a design to the screen:
// the view paints with it, tests and benchmarks find the widgets with it.
// Font sizes in twentieths of a point are twips too.
inline constexpr double twips_per_pixel = 15.0;
constexpr double pixels(int twips) {
    return twips / twips_per_pixel;
}

// A design font: the face the design names, the size in twentieths of a point
// (so 14.25 pt is 285 exactly), bold, and the character set of the design
// (0 Western, 128 Japanese).
struct Font {
    std::string name;
    int twentieths = 0;
    bool bold = false;
    int charset = 0;
    double points() const { return twentieths / 20.0; }
    bool operator==(const Font&) const = default;
};

inline constexpr int western = 0;
inline constexpr int shift_jis = 128;

enum class Kind { label, shape, button, frame, menu_item };

// Every widget belongs to a form. A setter that really changes something marks
// the widget dirty on its form, so the view redraws only what changed.
class Widget {
  public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;

    virtual Kind kind() const = 0;

    const Rect& rect() const { return rect_; }
    // The frame the widget sits in, or null for the form's client area.
    const Frame* parent() const { return parent_; }

    bool visible() const { return visible_; }
    void set_visible(bool v) { assign(visible_, v); }
    void show() { set_visible(true); }
    void hide() { set_visible(false); }

  protected:
    template <class T>
    void assign(T& field, const T& value) {
        if (field == value) return;
        field = value;
        changed();
    }
    void changed();
    Form* owner() const { return owner_; }
    // A widget made part of this one (a menu's item) reports to the same form.
    void share_owner(Widget& part) const { part.owner_ = owner_; }

  private:
    friend class Form;
    Form* owner_ = nullptr;
    const Frame* parent_ = nullptr;
    Rect rect_;
    bool visible_ = true;
    bool dirty_ = false;
};

enum class Align { left, centre };

class Label final : public Widget {
  public:
    Kind kind() const override { return Kind::label; }

    const std::string& caption() const { return caption_; }
    void set_caption(const std::string& c) { assign(caption_, c); }
    Colour fill() const { return fill_; }
    void set_fill(Colour c) { assign(fill_, c); }
    Colour text_colour() const { return text_; }
    void set_text_colour(Colour c) { assign(text_, c); }

    const Font& font() const { return font_; }
    Align align() const { return align_; }
    bool opaque() const { return opaque_; }

    // Design-time look; called while the form builds its widgets.
    struct Design {
        std::string caption;
        Font font;
        Align align = Align::centre;
        bool opaque = true;  // false: the background shows through
        Colour fill = colours::button_face;
        Colour text = colours::window_text;
    };
    Label& design(const Design& d) {
        caption_ = d.caption;
        font_ = d.font;
        align_ = d.align;
        opaque_ = d.opaque;
        fill_ = d.fill;
        text_ = d.text;
        return *this;
    }

  private:
    std::string caption_;
    Font font_;
    Align align_ = Align::centre;
    bool opaque_ = true;
    Colour fill_ = colours::button_face;
    Colour text_ = colours::window_text;
};

enum class ShapeKind { rectangle, oval, circle, rounded_rectangle };

class Shape final : public Widget {
  public:
    Kind kind() const override { return Kind::shape; }

    Colour fill() const { return fill_; }
    void set_fill(Colour c) { assign(fill_, c); }

    ShapeKind shape() const { return shape_; }
    bool border() const { return border_; }

    struct Design {
        ShapeKind shape = ShapeKind::rectangle;
        Colour fill = colours::black;
        bool border = true;
    };
    Shape& design(const Design& d) {
        shape_ = d.shape;
        fill_ = d.fill;
        border_ = d.border;
        return *this;
    }

  private:
    ShapeKind shape_ = ShapeKind::rectangle;
    Colour fill_ = colours::black;
    bool border_ = true;
};

class Button final : public Widget {
  public:
    Kind kind() const override { return Kind::button; }

    const std::string& caption() const { return caption_; }
    const Font& font() const { return font_; }
    int tab_index() const { return tab_index_; }

    bool enabled() const { return enabled_; }
    void set_enabled(bool e) { assign(enabled_, e); }
    // Asks for the keyboard focus; the view moves it after the handler.
    void set_focus();

    std::function<void()> on_click;

    struct Design {
        std::string caption;
        Font font;
        bool enabled = true;
        int tab_index = 0;
    };
    Button& design(const Design& d) {
        caption_ = d.caption;
        font_ = d.font;
        enabled_ = d.enabled;
        tab_index_ = d.tab_index;
        return *this;
    }

  private:
    std::string caption_;
    Font font_;
    bool enabled_ = true;
    int tab_index_ = 0;
};

// A bordered group frame without caption; its children are placed from its
// own top-left corner.
class Frame final : public Widget {
  public:
    Kind kind() const override { return Kind::frame; }
};

// An entry of the menu bar: a menu (with items) or an item of a menu. The
// caption "-" makes a separator. "&" marks the access key.
class MenuItem final : public Widget {
  public:
    Kind kind() const override { return Kind::menu_item; }

    const std::string& caption() const { return caption_; }
    bool separator() const { return caption_ == "-"; }
    bool enabled() const { return enabled_; }
    void set_enabled(bool e) { assign(enabled_, e); }
    bool checked() const { return checked_; }
    void set_checked(bool c) { assign(checked_, c); }

    const std::vector<MenuItem*>& items() const { return items_; }

    std::function<void()> on_click;

    MenuItem& design(const std::string& caption) {
        caption_ = caption;
        return *this;
    }
    MenuItem& add(MenuItem& item) {
        items_.push_back(&item);
        share_owner(item);
        return *this;
    }

  private:
    std::string caption_;
    bool enabled_ = true;
    bool checked_ = false;
    std::vector<MenuItem*> items_;
};

// A periodic timer. Its one rule: setting the interval restarts the countdown,
// also from the timer's own tick; 0 stops it; only the last setting made in a
// handler counts, so no tick follows a 0 even if a non-zero value was set
// earlier in the same handler. The new countdown starts at the moment of the
// event being handled: for a tick, the moment the tick was due. A Schedule
// (forms/schedule.h) keeps the due times by this rule; drivers only fire what
// it says is due and hold no timer logic of their own.
class Timer {
  public:
    Timer() = default;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    int interval() const { return interval_; }
    void set_interval(int ms) {
        interval_ = ms < 0 ? 0 : ms;
        restart_ = true;
    }

    // For the schedule: the interval to count down anew (0: stopped), if the
    // countdown was restarted since the last call; otherwise nothing, and the
    // timer keeps its period.
    std::optional<int> take_restart() {
        if (!restart_) return std::nullopt;
        restart_ = false;
        return interval_;
    }

    std::function<void()> on_tick;

    // The widgets the tick handler changes, where that is all it changes
    // that anyone could see or hear; by default, anything. While every one
    // of them is hidden, a tick shows nothing (what the program makes of
    // that: bingo::Program::wake_time).
    void set_reach(std::vector<const Widget*> widgets) { reach_ = std::move(widgets); }
    const std::vector<const Widget*>& reach() const { return reach_; }
    bool unseen() const {
        return !reach_.empty() && std::none_of(reach_.begin(), reach_.end(),
                                               [](const Widget* w) { return w->visible(); });
    }

  private:
    int interval_ = 0;
    bool restart_ = true;  // a new timer starts counting when its form is created
    std::vector<const Widget*> reach_;
};

// Where the keyboard focus goes when a handler disables the button that holds
// it.
enum class FocusFromDisabled {
    next_button,  // on to the next button of the tab order that takes it
    no_button,    // to none, until the form asks for one or the user moves it
};

// The common part of every window: its caption, client size, background,
// visibility, the widgets in painting order and the record of what changed.
class Form {
  public:
    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form() = default;

    const std::string& caption() const { return caption_; }
    int client_width() const { return client_width_; }
    int client_height() const { return client_height_; }
    Colour back() const { return back_; }

    bool visible() const { return visible_; }
    // Makes the window visible (again) and brings it to the front.
    void show() {
        visible_ = true;
        show_request_ = true;
    }
    bool take_show_request() { return std::exchange(show_request_, false); }

    // Back to front: later widgets are painted over earlier ones.
    const std::vector<Widget*>& widgets() const { return widgets_; }
    const std::vector<MenuItem*>& menus() const { return menus_; }
    const std::vector<Timer*>& timers() const { return timers_; }

    // What assistive technology reads as a label's name: its caption, unless
    // the form has more to say (a card cell tells whether it is marked).
    virtual std::string accessible_name(const Label& label) const { return label.caption(); }
    // What assistive technology reads beside a widget's caption (whether a
    // number is drawn, say); nothing by default.
    virtual std::string accessible_description(const Widget& widget) const {
        (void)widget;
        return {};
    }

    // Something a screen reader should say once, at this moment: a call, what
    // an undo took back. A window that is not on screen has nothing to say.
    void announce(const std::string& text) {
        if (visible_) announcements_.push_back(text);
    }
    // For the view: what was announced since the last call, in order.
    std::vector<std::string> take_announcements() { return std::exchange(announcements_, {}); }

    // For the view: the widgets changed since the last call, each once.
    std::vector<Widget*> take_changes();
    Button* take_focus_request();
    FocusFromDisabled focus_from_disabled() const { return focus_from_disabled_; }

  protected:
    void design_window(const std::string& caption, int width, int height, Colour back) {
        caption_ = caption;
        client_width_ = width;
        client_height_ = height;
        back_ = back;
    }
    template <class W>
    W& place(W& widget, Rect rect, const Frame* parent = nullptr) {
        widget.owner_ = this;
        widget.rect_ = rect;
        widget.parent_ = parent;
        widgets_.push_back(&widget);
        return widget;
    }
    MenuItem& add_menu(MenuItem& menu);
    void add_timer(Timer& timer, int interval, std::function<void()> on_tick);
    void set_focus_from_disabled(FocusFromDisabled where) { focus_from_disabled_ = where; }

  private:
    friend class Widget;
    friend class Button;
    void mark(Widget& w);

    std::string caption_;
    int client_width_ = 0;
    int client_height_ = 0;
    Colour back_ = colours::button_face;
    bool visible_ = false;
    bool show_request_ = false;
    std::vector<Widget*> widgets_;
    std::vector<MenuItem*> menus_;
    std::vector<Timer*> timers_;
    std::vector<Widget*> changes_;
    Button* focus_request_ = nullptr;
    FocusFromDisabled focus_from_disabled_ = FocusFromDisabled::next_button;
    std::vector<std::string> announcements_;
};

}  // namespace forms
