// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_size_hints.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qtview {

namespace {

// WM_NORMAL_HINTS (ICCCM 4.1.2.3): 18 numbers, the flags first; the smallest
// size at 5 and 6, the largest at 7 and 8.
constexpr std::uint32_t min_size_flag = 1U << 4;
constexpr std::uint32_t max_size_flag = 1U << 5;
constexpr std::size_t hint_count = 18;

}  // namespace

void hold_size_for_window_manager(QWidget& window, QSize size) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const QWindow* handle = window.windowHandle();
    if (x11 == nullptr || x11->connection() == nullptr || handle == nullptr) return;
    xcb_connection_t* c = x11->connection();
    // internalWinId() is 0 while there is no native window, where winId() would make one.
    const auto w = static_cast<xcb_window_t>(window.internalWinId());
    if (w == 0) return;
    std::array<std::uint32_t, hint_count> hints{};
    // The property is replaced as a whole below, so what it holds now is read first and the other
    // hints are carried over. Without a usable reply they stay zero, with no flag set for them.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, hint_count),
        nullptr);
    if (reply != nullptr && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The count is in bytes: 60 bytes are 15 numbers, and the last three of the 18 stay zero.
        // A longer property is cut to what the array holds.
        const auto n = std::min<std::size_t>(
            hint_count, static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4);
        std::copy(data, data + n, hints.begin());
    }
    std::free(reply);
    // The toolkit's pixels to the server's, as the toolkit rounds a window's size.
    const double ratio = handle->devicePixelRatio();
    const auto width = static_cast<std::uint32_t>(std::lround(size.width() * ratio));
    const auto height = static_cast<std::uint32_t>(std::lround(size.height() * ratio));
    hints[0] |= min_size_flag | max_size_flag;
    // Smallest equal to largest is what makes the size fixed: 801 x 600 at a ratio of 1.25 gives
    // 1001 (from 1001.25) in 5 and 7, and 750 in 6 and 8.
    hints[5] = hints[7] = width;
    hints[6] = hints[8] = height;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, hint_count, hints.data());
    // Without this the change could lie in xcb's buffer until after the window has left full
    // screen.
    xcb_flush(c);
}

}  // namespace qtview
