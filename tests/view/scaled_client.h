// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The client area laid out larger than designed, as the hall view and the
// room view show it: what the view tests compare with.

#include <QImage>
#include <QLayout>
#include <QMenuBar>
#include <QRectF>
#include <cmath>

#include "qtview/colour.h"
#include "qtview/hall_scale.h"
#include "view/rig.h"

namespace testing {

struct ScaledRig : ViewRig {
    // The client area at `scale` on a stage just large enough for it.
    QImage at_scale(double scale) {
        qtview::FormWindow& w = window();
        const QSize design = w.design_size();
        w.set_fixed_size(false);
        w.resize(static_cast<int>(std::ceil(design.width() * scale)),
                 static_cast<int>(std::ceil(design.height() * scale)) + w.menu_bar()->height());
        w.layout()->activate();
        qtview::set_client_scale(w, scale);
        return w.client()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// A design rectangle in the pixels of the client area at `scale`.
inline QRectF scaled(const forms::Rect& twips, double scale) {
    const QRectF r = qtview::to_pixels(twips);
    return {r.topLeft() * scale, r.size() * scale};
}

}  // namespace testing
