// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>

class QImage;
class QWindow;
struct xcb_connection_t;

namespace qtview {

// Pictures the X server keeps for one window: a picture sent once is shown
// again by a copy inside the server, without sending its pixels again.
class XPictures {
  public:
    // None where the window is not on X, or the server lays out its pixels
    // other than the toolkit's images do.
    static std::unique_ptr<XPictures> open(QWindow& window);
    ~XPictures();
    XPictures(const XPictures&) = delete;
    XPictures& operator=(const XPictures&) = delete;

    std::uint32_t window() const { return window_; }
    // Sends the picture to the server to keep; 0 where it cannot.
    std::uint32_t keep(const QImage& picture);
    // Shows a kept picture at `at` (window pixels).
    void show(std::uint32_t picture, const QRect& at);
    void release(std::uint32_t picture);
    // Sends what was asked so far.
    void flush();

  private:
    XPictures(xcb_connection_t* c, std::uint32_t window, std::uint8_t depth, std::uint32_t limit);

    xcb_connection_t* c_;
    std::uint32_t window_;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_;
    std::uint32_t limit_;  // the most bytes of pixels one request may carry
};

}  // namespace qtview
