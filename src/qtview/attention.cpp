// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/attention.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qtview {

namespace {

// Watches the X events that reach Qt and answers a demand for attention on a listed window.
// never_demand_attention makes one application-wide filter and adds each window to its list. On a
// new _NET_WM_STATE value the filter reads the window's state and the root's active window back
// from the server, then sends the window manager a request if the window is flagged but not
// active.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class AttentionCleared final : public QAbstractNativeEventFilter {
  public:
    // The atoms are interned once here, so later events are sorted out by comparing numbers,
    // without asking the server.
    explicit AttentionCleared(xcb_connection_t* c)
        : c_(c),
          state_(intern(c, "_NET_WM_STATE")),
          demands_(intern(c, "_NET_WM_STATE_DEMANDS_ATTENTION")),
          active_(intern(c, "_NET_ACTIVE_WINDOW")) {}

    void watch(QWidget& window) {
        // A QPointer turns null when its widget is destroyed; dropping those here keeps the list
        // from growing as windows come and go.
        std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        windows_.emplace_back(&window);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client: 0x9c and 0x1c both count as type
        // 28, a property change.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->atom != state_ || change->state != XCB_PROPERTY_NEW_VALUE) return false;
        // internalWinId gives 0 for a widget without a native window, where winId would create
        // one.
        const bool watched = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) {
            return !w.isNull() && w->internalWinId() == change->window;
        });
        // The server is asked only about watched windows. Once the state is gone, the property
        // change this causes finds no demand and ends here.
        if (watched && demands_attention(change->window) && !active(change->window))
            clear(change->window);
        // False on every path, so Qt still handles the event itself.
        return false;
    }

  private:
    std::vector<std::uint32_t> atoms(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        // Reads without deleting, at most 64 values of 32 bits.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 64), nullptr);
        std::vector<std::uint32_t> out;
        // A failed request has no reply and an absent property has format 0; both give an empty
        // list.
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The length is in bytes: three atoms are 12 bytes, and 12 / 4 gives 3. They are
            // copied out before the reply that holds them is freed.
            out.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return out;
    }
    bool demands_attention(xcb_window_t w) {
        const std::vector<std::uint32_t> state = atoms(w, state_, XCB_ATOM_ATOM);
        return std::find(state.begin(), state.end(), demands_) != state.end();
    }
    xcb_window_t root_of(xcb_window_t w) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        const xcb_window_t root =
            tree != nullptr ? tree->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        std::free(tree);
        return root;
    }
    bool active(xcb_window_t w) {
        const std::vector<std::uint32_t> a = atoms(root_of(w), active_, XCB_ATOM_WINDOW);
        // With no active window recorded, or no root found, the list is empty and the window
        // counts as not active.
        return !a.empty() && a.front() == w;
    }
    // What a pager does: asks the window manager, through the root window,
    // to take the state away (EWMH _NET_WM_STATE, action 0: remove).
    void clear(xcb_window_t w) {
        // Zeroed, so data32[2] names no second state to change.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = state_;
        message.data.data32[0] = 0;
        message.data.data32[1] = demands_;
        message.data.data32[3] = 1;  // asked by an application
        xcb_send_event(c_, 0, root_of(w),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        // No reply is awaited after the send, so without a flush the request could stay in xcb's
        // buffer.
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_atom_t state_;
    xcb_atom_t demands_;
    xcb_atom_t active_;
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace

void never_demand_attention(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // On platforms other than X the interface is null, and the window is left as it is.
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // One filter for the program's life, made with the first window.
    static AttentionCleared* filter = [&] {
        auto* f = new AttentionCleared(x11->connection());
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    filter->watch(window);
}

}  // namespace qtview
