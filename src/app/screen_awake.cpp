// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/screen_awake.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>
#include <cstdlib>

namespace app {

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString saver = QStringLiteral("org.freedesktop.ScreenSaver");
// What the desktop may show as the reason the screen stays on.
const QString reason = QStringLiteral("ホールビューを表示中");
// The portal's flag for idleness (the screen saver and blanking).
constexpr unsigned idle_flag = 8;
// A bus that has not answered by then will not: the next way is tried.
constexpr int answer_ms = 3000;

}  // namespace

DesktopScreenAwake::~DesktopScreenAwake() {
    release();
}

void DesktopScreenAwake::hold() {
    if (held_) return;
    held_ = true;
    suspend_x_screen_saver(true);
    if (!QDBusConnection::sessionBus().isConnected()) return;
    // A hold still being asked for is kept once it is granted.
    if (!asking_portal_ && portal_request_.isEmpty()) hold_with_portal();
    if (!asking_saver_ && !has_cookie_) hold_with_screen_saver();
}

// Asks the bus for a hold, never waiting for the answer. No answer, or an
// error (no portal, or no screen saver, on the bus), leaves the other ways of
// holding the screen on; a hold granted after the view has ended is let go at
// once.
template <class Reply, class Granted>
void DesktopScreenAwake::ask(const QDBusMessage& call, bool& asking, Granted granted) {
    asking = true;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, answer_ms), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, &asking, granted](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<Reply> reply = *w;
                asking = false;
                if (reply.isError()) return;
                granted(reply.value());
                if (!held_) let_go_on_bus();
            });
}

void DesktopScreenAwake::hold_with_portal() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        portal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << idle_flag << QVariantMap{{QStringLiteral("reason"), reason}};
    ask<QDBusObjectPath>(call, asking_portal_, [this](const QDBusObjectPath& request) {
        portal_request_ = request.path();
    });
}

void DesktopScreenAwake::hold_with_screen_saver() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        saver, QStringLiteral("/org/freedesktop/ScreenSaver"), saver, QStringLiteral("Inhibit"));
    call << QGuiApplication::applicationName() << reason;
    ask<uint>(call, asking_saver_, [this](uint cookie) {
        cookie_ = cookie;
        has_cookie_ = true;
    });
}

void DesktopScreenAwake::release() {
    if (!held_) return;
    held_ = false;
    suspend_x_screen_saver(false);
    // A hold still being asked for is let go once it is granted.
    let_go_on_bus();
}

void DesktopScreenAwake::let_go_on_bus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!portal_request_.isEmpty()) {
        bus.asyncCall(QDBusMessage::createMethodCall(
            portal, portal_request_, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Close")));
        portal_request_.clear();
    }
    if (has_cookie_) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(saver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           saver, QStringLiteral("UnInhibit"));
        call << cookie_;
        bus.asyncCall(call);
        has_cookie_ = false;
    }
}

void DesktopScreenAwake::suspend_x_screen_saver(bool suspend) {
    if (suspend == x_suspended_ || qGuiApp == nullptr) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    xcb_connection_t* c = x11->connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_screensaver_id);
    if (extension == nullptr || extension->present == 0) return;
    // Suspending needs version 1.1 of the extension; the server counts a
    // client's suspensions and drops them when the client goes.
    xcb_screensaver_query_version_reply_t* version =
        xcb_screensaver_query_version_reply(c, xcb_screensaver_query_version(c, 1, 1), nullptr);
    const bool can = version != nullptr &&
                     (version->server_major_version > 1 ||
                      (version->server_major_version == 1 && version->server_minor_version >= 1));
    std::free(version);
    if (!can) return;
    xcb_screensaver_suspend(c, suspend ? 1 : 0);
    xcb_flush(c);
    x_suspended_ = suspend;
}

}  // namespace app
