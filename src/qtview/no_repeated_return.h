// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace qtview {

// An auto-default push button clicks on every auto-repeated Return or Enter,
// so a held or sticking key would click it again and again. Only a new press
// counts; Space already works that way. The X server sends a repeat as a
// release and a press with one timestamp; the toolkit marks it a repeat only
// when it finds both in its queue at once, which a busy moment defeats, so
// the timestamps are compared here too. Installed on the buttons and on what
// holds the focus when no button does.
class NoRepeatedReturn final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    quint64 released_ = 0;
};

}  // namespace qtview
