// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/design_frame.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace qtview {

namespace {

// How far in from each edge the style draws the border.
QMargins border_inset(const QGroupBox& box, QStyleOptionGroupBox option) {
    // A strip as tall as the frame and a little wide holds all four insets
    // and is a fraction of the frame to draw at the first paint.
    option.rect =
        QRect(QPoint(0, 0), QSize(std::min(option.rect.width(), 64), option.rect.height()));
    QImage aside(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    aside.fill(Qt::transparent);
    QPainter p(&aside);
    box.style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, &box);
    p.end();
    // The first painted pixel of a line through the middle, counted from one
    // end, within its first half.
    const auto first = [](int length, const auto& alpha) {
        for (int i = 0; i < length / 2; ++i) {
            if (alpha(i) != 0) return i;
        }
        return 0;
    };
    const int w = aside.width();
    const int h = aside.height();
    const int x = w / 2;
    const int y = h / 2;
    return {first(w, [&](int i) { return qAlpha(aside.pixel(i, y)); }),
            first(h, [&](int i) { return qAlpha(aside.pixel(x, i)); }),
            first(w, [&](int i) { return qAlpha(aside.pixel(w - 1 - i, y)); }),
            first(h, [&](int i) { return qAlpha(aside.pixel(x, h - 1 - i)); })};
}

}  // namespace

QMargins DesignFrame::inset(const QStyleOptionGroupBox& option) const {
    if (!inset_) inset_ = border_inset(*this, option);
    return *inset_;
}

void DesignFrame::draw(QPainter& p, QStyleOptionGroupBox option) const {
    const QMargins in = inset(option);
    const QPoint at = option.rect.topLeft() - QPoint(in.left(), in.top());
    option.rect = QRect(QPoint(0, 0), option.rect.size().grownBy(in));
    p.save();
    p.translate(at);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
    p.restore();
}

void DesignFrame::paintEvent(QPaintEvent* event) {
    (void)event;
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    QPainter p(this);
    draw(p, option);
}

void DesignFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) inset_.reset();
    QGroupBox::changeEvent(event);
}

}  // namespace qtview
