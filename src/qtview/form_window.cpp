// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/form_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "qtview/accessibility.h"
#include "qtview/colour.h"
#include "qtview/design_frame.h"
#include "qtview/fonts.h"
#include "qtview/menu_keys.h"
#include "qtview/no_repeated_return.h"

namespace qtview {

namespace {

QString qstr(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

FormWindow::FormWindow(forms::Form& form, EventSink& sink)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      form_(&form),
      sink_(sink),
      told_(form),
      design_size_(to_pixels({0, 0, form.client_width(), form.client_height()}).toRect().size()) {
    install_accessibility();
    setWindowTitle(qstr(form.caption()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (!form.menus().empty()) build_menus();

    // The stage shows the window's face around the client area when the
    // client is shown larger than designed and does not fill it.
    stage_ = new QWidget(this);
    stage_->setAutoFillBackground(true);
    if (!form.back().is_system()) {
        QPalette pal = stage_->palette();
        pal.setColor(QPalette::Window, to_qcolor(form.back(), pal));
        stage_->setPalette(pal);
    }
    layout->addWidget(stage_);
    client_ = new Canvas(form, nullptr, stage_);
    client_->setGeometry(QRect(QPoint(0, 0), design_size()));
    set_fixed_size(true);

    std::vector<std::pair<int, QPushButton*>> tab_order;
    auto* no_repeat = new NoRepeatedReturn(this);
    client_->installEventFilter(no_repeat);
    for (forms::Widget* w : form.widgets()) {
        const QRect geometry = to_pixels(w->rect()).toRect();
        if (w->kind() == forms::Kind::button) {
            auto& b = static_cast<forms::Button&>(*w);
            auto* button = new QPushButton(qstr(b.caption()), client_);
            button->setFont(resolve_font(b.font()));
            button->setGeometry(geometry);
            // A focused button takes Return as well as Space, as the
            // designs expect; plain buttons outside a dialog ignore Return
            // unless they are auto-default.
            button->setAutoDefault(true);
            button->installEventFilter(no_repeat);
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QPushButton::clicked, this, [this, &b] {
                if (form_ != nullptr && b.enabled()) sink_.dispatch(b.on_click);
            });
            buttons_[w] = button;
            tab_order.emplace_back(b.tab_index(), button);
        } else if (w->kind() == forms::Kind::frame) {
            auto& f = static_cast<forms::Frame&>(*w);
            auto* box = new DesignFrame(client_);
            box->setGeometry(geometry);
            box->setFocusPolicy(Qt::NoFocus);
            auto* canvas = new Canvas(form, &f, box);
            canvas->setGeometry(0, 0, geometry.width(), geometry.height());
            frames_[&f] = box;
            frame_canvases_[&f] = canvas;
        }
    }
    std::sort(tab_order.begin(), tab_order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The client area leads the chain: a Tab from it (where the focus rests
    // when no button holds it) reaches the first button of the tab order.
    // Qt orders only widgets that take the focus, so for this moment it does.
    client_->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = client_;
    for (const auto& entry : tab_order) {
        setTabOrder(previous, entry.second);
        previous = entry.second;
    }
    client_->setFocusPolicy(Qt::NoFocus);

    for (forms::Widget* w : form.widgets()) apply(*w);
    form.take_changes();
    paint_canvases();

    if (!tab_order.empty()) tab_order.front().second->setFocus();
}

FormWindow::~FormWindow() = default;

void FormWindow::set_fixed_size(bool fixed) {
    if (fixed) {
        stage_->setFixedSize(rest_size_.isValid() ? rest_size_ : design_size());
        layout()->setSizeConstraint(QLayout::SetFixedSize);
    } else {
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
        stage_->setMinimumSize(0, 0);
        stage_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void FormWindow::set_rest(double scale, QSize size) {
    rest_scale_ = scale;
    rest_size_ = size;
}

void FormWindow::build_menus() {
    menu_bar_ = new QMenuBar(this);
    // Keep the menu bar inside the window on every desktop.
    menu_bar_->setNativeMenuBar(false);
    keep_lone_alt_off(*menu_bar_);
    menu_bar_->setFont(menu_font());
    layout()->setMenuBar(menu_bar_);
    for (forms::MenuItem* top : form_->menus()) {
        QMenu* menu = menu_bar_->addMenu(qstr(top->caption()));
        actions_[top] = menu->menuAction();
        for (forms::MenuItem* item : top->items()) {
            // A separator has no caption of its own: styles draw the text of a
            // separator action as a section title.
            QAction* action =
                item->separator() ? menu->addSeparator() : menu->addAction(qstr(item->caption()));
            if (!item->separator()) {
                connect(action, &QAction::triggered, this, [this, item] {
                    if (form_ == nullptr) return;
                    if (item->enabled()) sink_.dispatch(item->on_click);
                    // Qt flips a checkable action by itself; the form's check
                    // mark is the only store, so show what the form holds.
                    if (form_ != nullptr) apply_menu_item(*item);
                });
            }
            actions_[item] = action;
            apply_menu_item(*item);
        }
        apply_menu_item(*top);
    }
}

void FormWindow::apply_menu_item(const forms::MenuItem& item) {
    auto it = actions_.find(&item);
    if (it == actions_.end()) return;
    QAction* a = it->second;
    a->setEnabled(item.enabled());
    a->setCheckable(item.checked());
    a->setChecked(item.checked());
}

QPushButton* FormWindow::button(const forms::Button& b) const {
    auto it = buttons_.find(&b);
    return it == buttons_.end() ? nullptr : it->second;
}

QAction* FormWindow::action(const forms::MenuItem& item) const {
    auto it = actions_.find(&item);
    return it == actions_.end() ? nullptr : it->second;
}

void FormWindow::apply(forms::Widget& widget) {
    switch (widget.kind()) {
        case forms::Kind::label:
        case forms::Kind::shape: {
            Canvas* canvas = client_;
            if (widget.parent() != nullptr) canvas = frame_canvases_.at(widget.parent());
            canvas->invalidate(widget);
            if (widget.kind() == forms::Kind::label) {
                const auto& label = static_cast<const forms::Label&>(widget);
                if (told_.changed(label)) tell_name_changed(*canvas, label);
            }
            break;
        }
        case forms::Kind::button: {
            auto& b = static_cast<forms::Button&>(widget);
            QPushButton* button = buttons_.at(&widget);
            // Qt hands the focus of a button being disabled to the next one
            // in the chain, and on activation to the first that takes it. A
            // form that wants it on no button has it rest on the client area,
            // which no key acts on.
            if (!b.enabled() && focusWidget() == button &&
                form_->focus_from_disabled() == forms::FocusFromDisabled::no_button) {
                client_->setFocus(Qt::OtherFocusReason);
            }
            button->setEnabled(b.enabled());
            button->setVisible(b.visible());
            break;
        }
        case forms::Kind::frame:
            frames_.at(static_cast<const forms::Frame*>(&widget))->setVisible(widget.visible());
            break;
        case forms::Kind::menu_item:
            apply_menu_item(static_cast<forms::MenuItem&>(widget));
            break;
    }
}

void FormWindow::paint_canvases() {
    client_->paint_pending();
    for (auto& entry : frame_canvases_) entry.second->paint_pending();
}

void FormWindow::sync() {
    if (form_ == nullptr) return;
    changed_ = form_->take_changes();
    for (forms::Widget* w : changed_) apply(*w);
    paint_canvases();
    for (const std::string& text : form_->take_announcements()) announce(*client_, qstr(text));
    if (forms::Button* b = form_->take_focus_request()) {
        if (QPushButton* button = buttons_.at(b); button->isEnabled()) button->setFocus();
    }
    if (form_->take_show_request()) {
        // A window shown for the first time comes up in front anyway.
        if (isVisible()) {
            raise();
        } else if (before_first_show) {
            before_first_show();
        }
        show();
        // The window manager and the X server take a few milliseconds to
        // map a new window and ask for its first paint: lay out its captions
        // (loading their faces) meanwhile, not after.
        client_->lay_out_captions();
        for (auto& entry : frame_canvases_) entry.second->lay_out_captions();
        if (!testAttribute(Qt::WA_ShowWithoutActivating)) activateWindow();
    }
}

void FormWindow::detach() {
    client_->forget();
    for (auto& entry : frame_canvases_) entry.second->forget();
    told_.forget();
    changed_.clear();
    form_ = nullptr;
    hide();
}

void FormWindow::closeEvent(QCloseEvent* event) {
    // The program decides what closing means (a window may take others with
    // it); the window itself goes when its form goes.
    event->ignore();
    if (form_ != nullptr) sink_.close(*form_);
}

}  // namespace qtview
