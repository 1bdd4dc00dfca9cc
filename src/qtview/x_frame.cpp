// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_frame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace qtview {

namespace {

// Asks the window manager for the border sizes of a window not yet shown, and gives them as
// margins in the toolkit's pixels. The request goes to the root window as a client message; the
// answer arrives as a property on the window itself, which is read again and again until it holds
// four numbers or the time is up. A failed reply becomes XCB_ATOM_NONE or an empty list, so that
// it reads as no answer, and no answer gives zero margins.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<std::uint32_t> values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                                  xcb_atom_t type) {
    // The length 1024 counts 32-bit units, not bytes, so a longer list is cut there. A property
    // that is absent or of another type brings no values.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::vector<std::uint32_t> out;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

}  // namespace

QMargins frame_margins_before_show(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return {};
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = intern(c, "_NET_REQUEST_FRAME_EXTENTS");
    const std::vector<std::uint32_t> supported =
        values(c, root, intern(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // Only a window manager that says it answers is asked. (KWin 5.27 says
    // nothing, and its answer before the window is shown is 20 px taller
    // than the frame it then draws.)
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};
    // winId() makes the native window if there is none yet: the request has to name one.
    const auto w = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t extents = intern(c, "_NET_FRAME_EXTENTS");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = w;
    message.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    // A window manager answers within a few milliseconds; one that is busy
    // costs the window its exact centre, never its start.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::vector<std::uint32_t> lrtb;
    // The clock is looked at between reads, each a round trip to the server; a property that is
    // already there ends the loop at the first.
    while ((lrtb = values(c, w, extents, XCB_ATOM_CARDINAL)).size() < 4 &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (lrtb.size() < 4) return {};
    const QWindow* handle = window.windowHandle();
    const double ratio = handle != nullptr ? handle->devicePixelRatio() : 1.0;
    const auto logical = [ratio](std::uint32_t v) {
        return static_cast<int>(std::lround(static_cast<double>(v) / ratio));
    };
    // The server tells left, right, top, bottom, while QMargins takes left, top, right, bottom: 4,
    // 4, 60, 8 at a ratio of 2 become 2, 30, 2, 4.
    return {logical(lrtb[0]), logical(lrtb[2]), logical(lrtb[1]), logical(lrtb[3])};
}

}  // namespace qtview
