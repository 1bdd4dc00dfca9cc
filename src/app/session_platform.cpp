// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session_platform.h"

#include <QByteArray>
#include <QtGlobal>

// Sets QT_QPA_PLATFORM from the session's environment, so it must run before the QGuiApplication
// is constructed, which reads it; empty variables count as unset.
void prefer_x_in_a_wayland_session() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                         qgetenv("XDG_SESSION_TYPE") == QByteArrayLiteral("wayland");
    if (wayland && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb;wayland"));
}
