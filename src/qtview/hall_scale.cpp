// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/hall_scale.h"

#include <QGroupBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>

#include "qtview/canvas.h"
#include "qtview/colour.h"
#include "qtview/design_frame.h"
#include "qtview/form_window.h"

namespace qtview {

namespace {

// A widget's rectangle in pixels at a scale, each edge rounded on its own so
// that neighbours stay neighbours.
QRect scaled_rect(const forms::Rect& twips, double scale) {
    const QRectF r = to_pixels(twips);
    const auto at = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };
    const QPoint top_left(at(r.left()), at(r.top()));
    return {top_left, QPoint(at(r.right()) - 1, at(r.bottom()) - 1)};
}

// A member pointer taken through a derived class reaches the protected
// initStyleOption of Qt's own widgets, so a scaled picture of a button or a
// frame shows exactly the state Qt would paint.
struct ButtonOptions : QPushButton {
    using QPushButton::initStyleOption;
};
struct FrameOptions : QGroupBox {
    using QGroupBox::initStyleOption;
};

// Qt's buttons and frames drawn at their designed size on a canvas `scale`
// times larger, as Qt draws them on a screen with that many device pixels per
// pixel: the style's lines, bevels and text are then as crisp as on such a
// screen, while the widgets themselves have their scaled size and take the
// clicks where they are drawn.
class ScaledLook final : public QObject {
  public:
    using QObject::QObject;

    // The one of this area, watching its buttons and frames from the first
    // time its client is scaled.
    static ScaledLook& of(const ScaledArea& area) {
        const QString name = QStringLiteral("qtview-scaled-look");
        QWidget* stage = area.stage();
        if (auto* look = stage->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
            return *static_cast<ScaledLook*>(look);
        }
        auto* look = new ScaledLook(stage);
        look->setObjectName(name);
        for (const forms::Widget* w : area.shown_form()->widgets()) {
            const QSize design = to_pixels(w->rect()).toRect().size();
            if (w->kind() == forms::Kind::button) {
                QPushButton* button = area.button(static_cast<const forms::Button&>(*w));
                if (button != nullptr) look->watch(button, design);
            } else if (w->kind() == forms::Kind::frame) {
                look->watch(area.frame(static_cast<const forms::Frame&>(*w)), design);
            }
        }
        return *look;
    }

    void watch(QWidget* widget, QSize design) {
        design_[widget] = design;
        widget->installEventFilter(this);
    }
    void set_scale(double scale) { scale_ = scale; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || scale_ == 1.0) return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto it = design_.find(widget);
        auto* button = qobject_cast<QPushButton*>(widget);
        auto* box = qobject_cast<QGroupBox*>(widget);
        // Any other widget paints itself, at its scaled size.
        if (it == design_.end() || (button == nullptr && box == nullptr)) return false;
        const qreal dpr = widget->devicePixelRatioF();
        QPixmap picture(widget->size() * dpr);
        picture.setDevicePixelRatio(dpr * scale_);
        picture.fill(Qt::transparent);
        {
            QStylePainter p(&picture, widget);
            p.setFont(widget->font());
            const QRect designed(QPoint(0, 0), it->second);
            if (button != nullptr) {
                void (QPushButton::*init)(QStyleOptionButton*) const =
                    &ButtonOptions::initStyleOption;
                QStyleOptionButton option;
                (button->*init)(&option);
                option.rect = designed;
                p.drawControl(QStyle::CE_PushButton, option);
            } else {
                void (QGroupBox::*init)(QStyleOptionGroupBox*) const =
                    &FrameOptions::initStyleOption;
                QStyleOptionGroupBox option;
                (box->*init)(&option);
                option.rect = designed;
                if (const auto* frame = dynamic_cast<const DesignFrame*>(box)) {
                    frame->draw(p, option);
                } else {
                    p.drawComplexControl(QStyle::CC_GroupBox, option);
                }
            }
        }
        picture.setDevicePixelRatio(dpr);
        QPainter(widget).drawPixmap(0, 0, picture);
        return true;
    }

  private:
    std::map<QWidget*, QSize> design_;
    double scale_ = 1.0;
};

// A window's own client area.
class WindowArea final : public ScaledArea {
  public:
    explicit WindowArea(FormWindow& window) : window_(window) {}
    const forms::Form* shown_form() const override { return window_.form(); }
    QWidget* stage() const override { return window_.stage(); }
    Canvas* client() const override { return window_.client(); }
    QPushButton* button(const forms::Button& b) const override { return window_.button(b); }
    QGroupBox* frame(const forms::Frame& f) const override { return window_.frame(f); }
    Canvas* canvas(const forms::Frame& f) const override { return window_.canvas(f); }

  private:
    FormWindow& window_;
};

}  // namespace

double fit_scale(QSize area, QSize design) {
    if (area.isEmpty() || design.isEmpty()) return 1.0;
    return std::min(static_cast<double>(area.width()) / design.width(),
                    static_cast<double>(area.height()) / design.height());
}

void set_client_scale(FormWindow& window, double scale) {
    if (window.form() == nullptr) return;
    set_client_scale(WindowArea(window), scale);
}

void set_client_scale(const ScaledArea& area, double scale) {
    const forms::Form* form = area.shown_form();
    if (form == nullptr) return;
    const QSize size =
        scaled_rect({0, 0, form->client_width(), form->client_height()}, scale).size();
    const QSize margins = area.stage()->size() - size;
    Canvas* client = area.client();
    client->setGeometry(QRect(QPoint(margins.width() / 2, margins.height() / 2), size));
    client->set_placement(scale, QTransform::fromScale(scale, scale));
    ScaledLook::of(area).set_scale(scale);
    for (const forms::Widget* w : form->widgets()) {
        if (w->kind() != forms::Kind::button) continue;
        if (QPushButton* button = area.button(static_cast<const forms::Button&>(*w))) {
            button->setGeometry(scaled_rect(w->rect(), scale));
        }
    }
    for (const forms::Widget* w : form->widgets()) {
        if (w->kind() != forms::Kind::frame) continue;
        const auto& frame = static_cast<const forms::Frame&>(*w);
        QGroupBox* box = area.frame(frame);
        const QRect geometry = scaled_rect(frame.rect(), scale);
        box->setGeometry(geometry);
        box->update();
        // The frame's children are placed from the frame's designed corner,
        // which need not fall on a whole pixel of the scaled client.
        Canvas* canvas = area.canvas(frame);
        canvas->setGeometry(0, 0, geometry.width(), geometry.height());
        QTransform t;
        t.translate(-geometry.left(), -geometry.top());
        t.scale(scale, scale);
        const QPointF origin = to_pixels(frame.rect()).topLeft();
        t.translate(origin.x(), origin.y());
        canvas->set_placement(scale, t);
    }
}

void set_rest_scale(FormWindow& window, double scale) {
    const forms::Form* form = window.form();
    if (form == nullptr) return;
    window.set_rest(scale,
                    scaled_rect({0, 0, form->client_width(), form->client_height()}, scale).size());
    window.set_fixed_size(true);
    set_client_scale(window, scale);
}

}  // namespace qtview
