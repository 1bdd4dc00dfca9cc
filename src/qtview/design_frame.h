// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QMargins>
#include <optional>

class QPainter;
class QStyleOptionGroupBox;

namespace qtview {

// A group frame without caption, its border on the designed rectangle. A
// style keeps room for a title even when there is none and draws the border
// that much lower (4 px in Fusion of Qt 6.4, 1 px in that of Qt 6.8, and 1 px
// in from the left): the frame is drawn as the style draws it, on a rectangle
// grown by the room the style keeps on each side, found once by drawing it
// aside.
class DesignFrame final : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

    // Draws the frame with its border on the option's rectangle. The grown
    // rectangle starts at the origin and the painter moves it: Qt 6.8's
    // Fusion keeps the border at the top of the frame when the rectangle
    // starts above it.
    void draw(QPainter& p, QStyleOptionGroupBox option) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // How far in from each edge the style draws the border.
    QMargins inset(const QStyleOptionGroupBox& option) const;

    mutable std::optional<QMargins> inset_;
};

}  // namespace qtview
