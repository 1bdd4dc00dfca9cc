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

// How far in from the top-left corner the style draws the border.
QPoint border_inset(const QGroupBox& box, QStyleOptionGroupBox option) {
    // A strip as tall as the frame and a little wide holds both insets and
    // is a fraction of the frame to draw at the first paint.
    option.rect.setWidth(std::min(option.rect.width(), 64));
    QImage aside(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    aside.fill(Qt::transparent);
    QPainter p(&aside);
    box.style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, &box);
    p.end();
    const auto first = [&](int length, const auto& alpha) {
        for (int i = 0; i < length / 2; ++i) {
            if (alpha(i) != 0) return i;
        }
        return 0;
    };
    const int x = aside.width() / 2;
    const int y = aside.height() / 2;
    return {first(aside.width(), [&](int i) { return qAlpha(aside.pixel(i, y)); }),
            first(aside.height(), [&](int i) { return qAlpha(aside.pixel(x, i)); })};
}

}  // namespace

QPoint DesignFrame::inset(const QStyleOptionGroupBox& option) const {
    if (!inset_) inset_ = border_inset(*this, option);
    return *inset_;
}

void DesignFrame::paintEvent(QPaintEvent* event) {
    (void)event;
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QPoint in = inset(option);
    option.rect.adjust(-in.x(), -in.y(), 0, 0);
    QPainter p(this);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &p, this);
}

void DesignFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) inset_.reset();
    QGroupBox::changeEvent(event);
}

}  // namespace qtview
