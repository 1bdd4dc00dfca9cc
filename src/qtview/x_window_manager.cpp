// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_window_manager.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qtview {

namespace {

xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The values of a property that holds windows or atoms.
std::vector<std::uint32_t> ids(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property,
                               xcb_atom_t type) {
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

bool window_manager_makes_full_screen(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return true;
    xcb_connection_t* c = x11->connection();
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
        c, xcb_query_tree(c, static_cast<xcb_window_t>(window.winId())), nullptr);
    if (tree == nullptr) return false;
    const xcb_window_t root = tree->root;
    std::free(tree);
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> wm = ids(c, root, check, XCB_ATOM_WINDOW);
    if (wm.empty() || ids(c, wm.front(), check, XCB_ATOM_WINDOW) != wm) return false;
    const std::vector<std::uint32_t> supported =
        ids(c, root, intern(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), intern(c, "_NET_WM_STATE_FULLSCREEN")) !=
           supported.end();
}

}  // namespace qtview
