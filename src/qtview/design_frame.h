// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGroupBox>
#include <QPoint>
#include <optional>

class QStyleOptionGroupBox;

namespace qtview {

// A group frame without caption, its border on the designed rectangle. A
// style keeps room for a title even when there is none and draws the border
// that much lower (4 px in Fusion, and 1 px in from the left): the frame is
// drawn as the style draws it, moved by the room the style keeps, found once
// by drawing it aside.
class DesignFrame final : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

    // How far the style would draw the border in from the frame's corner.
    QPoint inset(const QStyleOptionGroupBox& option) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    mutable std::optional<QPoint> inset_;
};

}  // namespace qtview
