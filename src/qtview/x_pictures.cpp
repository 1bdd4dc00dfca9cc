// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/x_pictures.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include <cstdlib>

namespace qtview {

namespace {

// Keeps images as pixmaps in the X server and copies them into a window there. An object is made
// only where a 32-bit image's memory can be sent as it lies; after that pictures are uploaded,
// copied and freed by requests that wait in xcb's buffer until a flush. The connection belongs to
// the toolkit, so the code that frees things first compares the present connection with the stored
// one, and sends nothing once the toolkit's is gone.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether the server takes pixels of this depth as 32-bit words in the
// host's byte order, rows unpadded: the layout of a 32-bit QImage.
bool takes_image_words(xcb_connection_t* c, std::uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto host =
        Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != host) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        // Rows of whole 32-bit words need no filling up to a 32-bit boundary, so width * 4 is the
        // length of a row on both sides.
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<XPictures> XPictures::open(QWindow& window) {
    xcb_connection_t* c = connection();
    if (c == nullptr) return nullptr;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // A copy needs picture and window to be of one depth, so the pixmaps take the window's.
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (geometry == nullptr) return nullptr;
    const std::uint8_t depth = geometry->depth;
    std::free(geometry);
    if ((depth != 24 && depth != 32) || !takes_image_words(c, depth)) return nullptr;
    // The request's own fields take 24 bytes.
    const std::uint32_t limit = xcb_get_maximum_request_length(c) * 4 - 24;
    // The server counts a request's length in units of 4 bytes: 65535 units leave 262116 bytes for
    // pixels, enough for 256 x 255 (261120) but not for 256 x 256 (262144).
    return std::unique_ptr<XPictures>(new XPictures(c, id, depth, limit));
}

XPictures::XPictures(xcb_connection_t* c, std::uint32_t window, std::uint8_t depth,
                     std::uint32_t limit)
    : c_(c), window_(window), depth_(depth), limit_(limit) {
    gc_ = xcb_generate_id(c_);
    // Otherwise the server would answer the copies with exposure events that nobody here reads.
    const std::uint32_t no_exposures = 0;
    xcb_create_gc(c_, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
}

XPictures::~XPictures() {
    if (connection() == c_) xcb_free_gc(c_, gc_);
}

std::uint32_t XPictures::keep(const QImage& picture) {
    const bool words = picture.format() == QImage::Format_RGB32 ||
                       picture.format() == QImage::Format_ARGB32_Premultiplied;
    const auto bytes = static_cast<std::uint32_t>(picture.sizeInBytes());
    // xcb shuts the whole connection down over a request that is too long, so the size is checked
    // before anything is sent. No X resource has the id 0, which leaves it free to mean failure.
    if (!words || picture.isNull() || bytes > limit_ ||
        picture.bytesPerLine() != static_cast<qsizetype>(picture.width()) * 4) {
        return 0;
    }
    const std::uint32_t pixmap = xcb_generate_id(c_);
    const auto w = static_cast<std::uint16_t>(picture.width());
    const auto h = static_cast<std::uint16_t>(picture.height());
    xcb_create_pixmap(c_, depth_, pixmap, window_, w, h);
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc_, w, h, 0, 0, 0, depth_, bytes,
                  picture.constBits());
    return pixmap;
}

void XPictures::show(std::uint32_t picture, const QRect& at) {
    xcb_copy_area(c_, picture, window_, gc_, 0, 0, static_cast<std::int16_t>(at.x()),
                  static_cast<std::int16_t>(at.y()), static_cast<std::uint16_t>(at.width()),
                  static_cast<std::uint16_t>(at.height()));
}

void XPictures::release(std::uint32_t picture) {
    if (connection() == c_) xcb_free_pixmap(c_, picture);
}

void XPictures::flush() {
    xcb_flush(c_);
}

}  // namespace qtview
