// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/no_repeated_return.h"

#include <QKeyEvent>
#include <QPushButton>

namespace qtview {

// Stops repeated Return or Enter presses from reaching a push button, matching each press against
// the last release seen on any watched object.
bool NoRepeatedReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (event->type() == QEvent::KeyRelease) {
        released_ = key->timestamp();
        return false;
    }
    // Zero is released_'s starting value, so an unstamped press never matches; release 500 then
    // press 500 is a repeat, press 501 is not.
    const bool repeat =
        key->isAutoRepeat() || (key->timestamp() != 0 && key->timestamp() == released_);
    return repeat && qobject_cast<QPushButton*>(watched) != nullptr;
}

}  // namespace qtview
