// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/room_view.h"

#include <QCloseEvent>
#include <QScreen>
#include <QWindow>

#include "forms/widgets.h"
#include "qtview/canvas.h"
#include "qtview/colour.h"
#include "qtview/design_frame.h"
#include "qtview/x_window_manager.h"

namespace qtview {

RoomView::RoomView(const forms::Form& form)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      form_(&form),
      design_size_(to_pixels({0, 0, form.client_width(), form.client_height()}).toRect().size()) {
    setWindowTitle(QString::fromStdString(form.caption()));
    // Assistive technology finds a window of another name with nothing in
    // it: the form's texts and calls are read from the form's own window.
    setAccessibleName(windowTitle() + QStringLiteral(" 会場の画面"));
    setAccessibleDescription(
        QStringLiteral("会場に映す表示です。操作と読み上げはもとのウィンドウで行います"));
    // Mapped without being made the active window, and never given the
    // keyboard: the window manager reads that it takes no input.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Nor left flagged as wanting the user, which some window managers do
    // to a window they did not activate.
    never_demand_attention(*this);
    // The form's face around the client area, as the window's stage shows it.
    setAutoFillBackground(true);
    if (!form.back().is_system()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, to_qcolor(form.back(), pal));
        setPalette(pal);
    }
    client_ = new Canvas(form, nullptr, this);
    client_->setGeometry(QRect(QPoint(0, 0), design_size_));
    for (forms::Widget* w : form.widgets()) {
        if (w->kind() != forms::Kind::frame) continue;
        auto& f = static_cast<forms::Frame&>(*w);
        const QRect geometry = to_pixels(f.rect()).toRect();
        auto* box = new DesignFrame(client_);
        box->setGeometry(geometry);
        box->setFocusPolicy(Qt::NoFocus);
        box->setVisible(f.visible());
        auto* canvas = new Canvas(form, &f, box);
        canvas->setGeometry(0, 0, geometry.width(), geometry.height());
        frames_[&f] = box;
        frame_canvases_[&f] = canvas;
    }
}

RoomView::~RoomView() = default;

void RoomView::show_on(QScreen& screen) {
    if (form_ == nullptr) return;
    if (isVisible() && screen_ == &screen) {
        // The same screen, perhaps of another size: a window manager fits a
        // full-screen window to it by itself.
        if (!by_window_manager_) setGeometry(screen.geometry());
        return;
    }
    // A window manager puts a full-screen window on the monitor it stands
    // on when it is mapped: it is taken off the old one first.
    if (isVisible()) hide();
    screen_ = &screen;
    create();
    windowHandle()->setScreen(&screen);
    setGeometry(screen.geometry());
    by_window_manager_ = window_manager_makes_full_screen(*this);
    // Not showFullScreen(): it would ask for the window to be activated too.
    setWindowState(Qt::WindowFullScreen);
    show();
    // Without a window manager no one acts on the request: the window covers
    // the screen by itself.
    if (!by_window_manager_) setGeometry(screen.geometry());
    fit();
}

QScreen* RoomView::shown_on() const {
    return isVisible() ? screen_.data() : nullptr;
}

void RoomView::sync(const std::vector<forms::Widget*>& changes) {
    if (form_ == nullptr) return;
    // Marked whether it shows or not, so that what it knows of each widget
    // stays true; painted only while it shows (and whole when it shows again).
    for (const forms::Widget* w : changes) {
        if (w->kind() == forms::Kind::label || w->kind() == forms::Kind::shape) {
            Canvas* canvas = w->parent() == nullptr ? client_ : frame_canvases_.at(w->parent());
            canvas->invalidate(*w);
        } else if (w->kind() == forms::Kind::frame) {
            frames_.at(static_cast<const forms::Frame*>(w))->setVisible(w->visible());
        }
    }
    client_->paint_pending();
    for (auto& entry : frame_canvases_) entry.second->paint_pending();
}

void RoomView::detach() {
    client_->forget();
    for (auto& entry : frame_canvases_) entry.second->forget();
    form_ = nullptr;
    hide();
}

void RoomView::fit() {
    set_client_scale(*this, fit_scale(size(), design_size_));
}

void RoomView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit();
}

void RoomView::closeEvent(QCloseEvent* event) {
    event->ignore();
    emit closeRequested();
}

}  // namespace qtview
