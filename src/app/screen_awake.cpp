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
#include <functional>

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

// Hears the answers on portal requests: the bus calls a slot by its name.
class PortalListener final : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    std::function<void(unsigned, const QString&)> answered;

  public slots:
    void response(uint code, const QVariantMap&, const QDBusMessage& message) {
        if (answered) answered(code, message.path());
    }
};

DesktopScreenAwake::DesktopScreenAwake() : listener_(new PortalListener(this)) {
    listener_->answered = [this](unsigned code, const QString& request) {
        portal_answered(code, request);
    };
}

DesktopScreenAwake::~DesktopScreenAwake() {
    release();
}

void DesktopScreenAwake::hold() {
    if (held_) return;
    held_ = true;
    suspend_x_screen_saver(true);
    if (asking_ || !portal_request_.isEmpty() || has_cookie_) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The portal answers on a request object whose path the token names:
    // listened for before the call, so that no answer comes unheard.
    const QString token = QStringLiteral("bingo_caller_%1").arg(++portal_requests_);
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    watch_portal_request(
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));
    portal_refused_ = false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        portal, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << idle_flag
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("reason"), reason}};
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answer_ms), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        asking_ = false;
        if (reply.isError() || portal_refused_) {
            // No portal, or none that holds idleness off: the
            // session's screen saver itself.
            watch_portal_request(QString());
            if (held_) hold_with_screen_saver();
            return;
        }
        portal_request_ = reply.value().path();
        // A portal older than request tokens names a path of its own.
        if (portal_request_ != portal_watched_) watch_portal_request(portal_request_);
        if (!held_) let_go_on_bus();
    });
}

void DesktopScreenAwake::watch_portal_request(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString request = QStringLiteral("org.freedesktop.portal.Request");
    const QString response = QStringLiteral("Response");
    const char* slot = SLOT(response(uint, QVariantMap, QDBusMessage));
    // Heard from any sender on that path: naming the portal's bus name would
    // have the toolkit look up its owner, a call that waits for the bus.
    if (!portal_watched_.isEmpty())
        bus.disconnect(QString(), portal_watched_, request, response, listener_, slot);
    portal_watched_ = path;
    if (!path.isEmpty()) bus.connect(QString(), path, request, response, listener_, slot);
}

void DesktopScreenAwake::portal_answered(unsigned response, const QString& request) {
    if (response == 0 || request != portal_watched_) return;
    // The request has ended: nothing is held, and nothing is to be closed.
    watch_portal_request(QString());
    if (asking_) {
        portal_refused_ = true;  // acted on at the call's reply
        return;
    }
    portal_request_.clear();
    if (held_ && !has_cookie_) hold_with_screen_saver();
}

void DesktopScreenAwake::hold_with_screen_saver() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage call = QDBusMessage::createMethodCall(
        saver, QStringLiteral("/org/freedesktop/ScreenSaver"), saver, QStringLiteral("Inhibit"));
    call << QGuiApplication::applicationName() << reason;
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answer_ms), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        asking_ = false;
        // No screen saver on the bus: the X server's is all there is.
        if (reply.isError()) return;
        cookie_ = reply.value();
        has_cookie_ = true;
        if (!held_) let_go_on_bus();
    });
}

void DesktopScreenAwake::release() {
    if (!held_) return;
    held_ = false;
    suspend_x_screen_saver(false);
    // A hold still being asked for is let go once it is granted.
    if (!asking_) let_go_on_bus();
}

void DesktopScreenAwake::let_go_on_bus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    watch_portal_request(QString());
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

#include "screen_awake.moc"
