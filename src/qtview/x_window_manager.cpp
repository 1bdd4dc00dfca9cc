// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_window_manager.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace qtview {

namespace {

// Deals with the X window manager about full screen, fixed sizes, frames and demands for
// attention. Single questions are answered by blocking round trips that read properties; what has
// to be followed over time is done by native event filters, which take an event as a cue, read the
// property afresh from the server, and let the toolkit have the event too. A failed reply becomes
// XCB_ATOM_NONE or an empty list, so that it looks like a window manager that says nothing.
// Elsewhere than on X each public function returns before it asks anything.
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
    // Up to 1024 values are read, as the length counts 32-bit units. The list is empty when the
    // property is absent or of another type, and also when the window is gone.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    std::vector<std::uint32_t> out;
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The value's length is told in bytes: 16 bytes are four values.
        out.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 numbers, the flags first; the smallest
// size at 5 and 6, the largest at 7 and 8.
constexpr std::uint32_t min_size_flag = 1U << 4;
constexpr std::uint32_t max_size_flag = 1U << 5;
constexpr std::size_t hint_count = 18;

// One filter serves all the watched windows. The atoms are asked for once, in the constructor, so
// that an event of no interest costs a few comparisons and no round trip.
class AttentionCleared final : public QAbstractNativeEventFilter {
  public:
    explicit AttentionCleared(xcb_connection_t* c)
        : c_(c),
          state_(intern(c, "_NET_WM_STATE")),
          demands_(intern(c, "_NET_WM_STATE_DEMANDS_ATTENTION")),
          active_(intern(c, "_NET_ACTIVE_WINDOW")) {}

    // Entries of windows deleted since are dropped here, so the list does not grow with each
    // window ever shown. A window given twice is listed twice, which changes nothing: the filter
    // asks only whether one entry matches.
    void watch(QWidget& window) {
        std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
        windows_.emplace_back(&window);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event that another client sent; the type is in the other seven.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->atom != state_ || change->state != XCB_PROPERTY_NEW_VALUE) return false;
        // The ids are compared afresh at each event, since a widget can be given another native
        // window. internalWinId() looks without making one.
        const bool watched = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) {
            return !w.isNull() && w->internalWinId() == change->window;
        });
        // The cheap test comes first, as the other two wait for the server. The window manager's
        // removal of the state changes the property again and leads back here, where
        // demands_attention() is then false, so the exchange ends.
        if (watched && demands_attention(change->window) && !active(change->window))
            clear(change->window);
        return false;
    }

  private:
    bool demands_attention(xcb_window_t w) {
        const std::vector<std::uint32_t> state = ids(c_, w, state_, XCB_ATOM_ATOM);
        return std::find(state.begin(), state.end(), demands_) != state.end();
    }
    // The server is asked, because the window need not be on the first screen. For a window
    // already gone this is XCB_WINDOW_NONE.
    xcb_window_t root_of(xcb_window_t w) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr);
        const xcb_window_t root =
            tree != nullptr ? tree->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
        std::free(tree);
        return root;
    }
    // A window manager that does not tell the active window leaves the list empty, and the window
    // then counts as not active.
    bool active(xcb_window_t w) {
        const std::vector<std::uint32_t> a = ids(c_, root_of(w), active_, XCB_ATOM_WINDOW);
        return !a.empty() && a.front() == w;
    }
    // What a pager does: asks the window manager, through the root window,
    // to take the state away (EWMH _NET_WM_STATE, action 0: remove).
    void clear(xcb_window_t w) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = state_;
        message.data.data32[0] = 0;
        // The message has room for a second state in data32[2], which stays zero: none.
        message.data.data32[1] = demands_;
        message.data.data32[3] = 1;  // asked by an application
        // The state of a shown window is the window manager's to change, so it is asked rather
        // than the property written. The masks bring the message to whoever manages the root's
        // children.
        xcb_send_event(c_, 0, root_of(w),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    xcb_atom_t state_;
    xcb_atom_t demands_;
    xcb_atom_t active_;
    std::vector<QPointer<QWidget>> windows_;
};

// The toolkit's pixels of a window's decorations, told in the server's
// (left, right, top, bottom).
QMargins logical_margins(const QWidget& window, const std::vector<std::uint32_t>& lrtb) {
    // Callers see to it that there are at least four values. With 6, 6, 45, 6 at a ratio of 1.5
    // the result is left 4, top 30, right 4, bottom 4: the second and third change places, as
    // QMargins takes the top before the right.
    const QWindow* handle = window.windowHandle();
    const double ratio = handle != nullptr ? handle->devicePixelRatio() : 1.0;
    const auto logical = [ratio](std::uint32_t v) {
        return static_cast<int>(std::lround(static_cast<double>(v) / ratio));
    };
    return {logical(lrtb[0]), logical(lrtb[2]), logical(lrtb[1]), logical(lrtb[3])};
}

// Waits, as a child of the window, for the window manager to tell the
// window's frame, then tells it on once and goes.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter {
  public:
    // The window is the QObject parent and so owns the watch: if no frame is ever told, the watch
    // goes with the window. winId() makes the native window if need be, so that there is an id to
    // compare events with.
    FrameWatch(QWidget& window, xcb_connection_t* c, QMargins told,
               std::function<void(QMargins)> framed)
        : QObject(&window),
          window_(window),
          c_(c),
          id_(static_cast<xcb_window_t>(window.winId())),
          extents_(intern(c, "_NET_FRAME_EXTENTS")),
          told_before_(told),
          framed_(std::move(framed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Between the timer's start and the deletion more changes may come in; told_ keeps them
        // from starting a second call.
        if (told_ || type != QByteArrayLiteral("xcb_generic_event_t")) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window != id_ || change->atom != extents_ ||
            change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const std::vector<std::uint32_t> lrtb = ids(c_, id_, extents_, XCB_ATOM_CARDINAL);
        // Four zeros are taken as no frame yet, and the watch goes on.
        if (lrtb.size() < 4 ||
            std::all_of(lrtb.begin(), lrtb.begin() + 4, [](std::uint32_t v) { return v == 0; }))
            return false;
        const QMargins margins = logical_margins(window_, lrtb);
        // The caller has reckoned with these margins already. The watch stays, so a later change
        // to others is still told.
        if (margins == told_before_) return false;
        told_ = true;
        // After the toolkit itself has heard of the frame.
        QTimer::singleShot(0, this, [this, margins] {
            // The timer is bound to this object, so the call is dropped if the window is deleted
            // first.
            framed_(margins);
            deleteLater();
        });
        return false;
    }

  private:
    QWidget& window_;
    xcb_connection_t* c_;
    xcb_window_t id_;
    xcb_atom_t extents_;
    QMargins told_before_;
    std::function<void(QMargins)> framed_;
    bool told_ = false;
};

}  // namespace

bool window_manager_makes_full_screen(const QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return true;
    xcb_connection_t* c = x11->connection();
    // Asked for the root of the window's own screen, where the window manager leaves its
    // properties; the rest of the tree is not used.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
        c, xcb_query_tree(c, static_cast<xcb_window_t>(window.winId())), nullptr);
    if (tree == nullptr) return false;
    const xcb_window_t root = tree->root;
    std::free(tree);
    const xcb_atom_t check = intern(c, "_NET_SUPPORTING_WM_CHECK");
    const std::vector<std::uint32_t> wm = ids(c, root, check, XCB_ATOM_WINDOW);
    // A window manager that has ended can leave its property on the root. The window named there
    // is then gone, its own list comes back empty, and the two differ. With a live one both lists
    // hold the same single id.
    if (wm.empty() || ids(c, wm.front(), check, XCB_ATOM_WINDOW) != wm) return false;
    const std::vector<std::uint32_t> supported =
        ids(c, root, intern(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), intern(c, "_NET_WM_STATE_FULLSCREEN")) !=
           supported.end();
}

void hold_size_for_window_manager(QWidget& window, QSize size) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window.windowHandle();
    if (x11 == nullptr || x11->connection() == nullptr || handle == nullptr) return;
    xcb_connection_t* c = x11->connection();
    // Zero means no native window yet; winId() would make one here.
    const auto w = static_cast<xcb_window_t>(window.internalWinId());
    if (w == 0) return;
    std::array<std::uint32_t, hint_count> hints{};
    // The old hints are read first because the write below replaces all 18 numbers: the position,
    // the size steps and the other flags would be lost otherwise.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, hint_count),
        nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // Neither a short nor a long property can run past the array: 15 numbers leave the last
        // three zero, and of 20 the first 18 are taken.
        const auto n = std::min<std::size_t>(
            hint_count, static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4);
        std::copy(data, data + n, hints.begin());
    }
    std::free(reply);
    // The toolkit's pixels to the server's, as the toolkit rounds a window's size.
    const double ratio = handle->devicePixelRatio();
    const auto width = static_cast<std::uint32_t>(std::lround(size.width() * ratio));
    const auto height = static_cast<std::uint32_t>(std::lround(size.height() * ratio));
    // The flags are added to those already set; without them the window manager would pass over
    // the sizes written below.
    hints[0] |= min_size_flag | max_size_flag;
    hints[5] = hints[7] = width;
    hints[6] = hints[8] = height;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, hint_count, hints.data());
    xcb_flush(c);
}

QMargins frame_margins_before_show(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return {};
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t request = intern(c, "_NET_REQUEST_FRAME_EXTENTS");
    const std::vector<std::uint32_t> supported =
        ids(c, root, intern(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    // Only a window manager that says it answers is asked. (KWin 5.27 says
    // nothing, and its answer before the window is shown is 20 px taller
    // than the frame it then draws.)
    if (std::find(supported.begin(), supported.end(), request) == supported.end()) return {};
    // The window need not be shown, but it must exist on the server for the answer to be put on
    // it, and winId() sees to that.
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
    // The calling thread is held here and handles no events meanwhile, which is why the property
    // is read directly instead of waiting for its change event. An answer already there is taken
    // at the first read.
    while ((lrtb = ids(c, w, extents, XCB_ATOM_CARDINAL)).size() < 4 &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (lrtb.size() < 4) return {};
    return logical_margins(window, lrtb);
}

void when_framed(QWidget& window, QMargins told, std::function<void(QMargins)> framed) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // The watch belongs to the window and deletes itself once it has told, so no pointer is kept.
    // It reacts to changes only and does not read the property at the start: a frame told before
    // this call is not reported.
    new FrameWatch(window, x11->connection(), told, std::move(framed));
}

void never_demand_attention(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    // One filter for the program's life, made with the first window.
    static AttentionCleared* filter = [&] {
        // The filter is neither removed nor deleted; later calls find it in the static and only
        // add their window.
        auto* f = new AttentionCleared(x11->connection());
        QCoreApplication::instance()->installNativeEventFilter(f);
        return f;
    }();
    filter->watch(window);
}

}  // namespace qtview
