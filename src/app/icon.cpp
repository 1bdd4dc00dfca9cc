// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/icon.h"

#include <QPixmap>

#include "program/icon.h"

namespace app {

// Copies the drawn icon pixel by pixel: transparent pixels get alpha 0, and qRgb makes all others
// fully opaque.
QImage icon_image(int size) {
    const bingo::IconImage icon = bingo::make_icon(size);
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bingo::Colour c = icon.at(x, y);
            image.setPixel(
                x, y,
                icon.is_transparent(x, y) ? qRgba(0, 0, 0, 0) : qRgb(c.red(), c.green(), c.blue()));
        }
    }
    return image;
}

// Built on the first call and kept afterwards. QPixmap needs the application object, so that first
// call must come after it exists.
const QIcon& program_icon() {
    static const QIcon icon = [] {
        QIcon i;
        i.addPixmap(QPixmap::fromImage(icon_image(16)));
        i.addPixmap(QPixmap::fromImage(icon_image(32)));
        return i;
    }();
    return icon;
}

}  // namespace app
