// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a screenshot that a desktop took of the caller: how many history
// cells show a ball, the colour of the board's first cell (red, black or
// white while the board shows; anything else is a menu over it), and how many
// of the 75 board cells are drawn sharp: each edge within a pixel of where
// the design puts it at that scale, and the first pixel inside each edge of
// the cell's own colour or its border's black, not a blend with the face
// around it (as a window enlarged by the compositor would show). The caller's client area starts at
// X Y of the image, drawn at SCALE (1 unless given). For the card's window,
// whose client area starts at X Y, the number of its 25 cells drawn sharp.
//   desktop_look SCREENSHOT.png X Y [SCALE]
//   desktop_look --card SCREENSHOT.png X Y SCALE
#include <QImage>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "caller/form1.h"
#include "card/form2.h"
#include "x_session.h"

namespace {

// A rectangle of the design on the screenshot.
QRectF on_image(const forms::Rect& r, QPoint client, double scale) {
    return {QPointF(client) + QPointF(forms::pixels(r.left), forms::pixels(r.top)) * scale,
            QSizeF(forms::pixels(r.width), forms::pixels(r.height)) * scale};
}

// Colours a desktop's shadow over the window shifts by a few steps are the
// same; a blend of two colours across a soft edge is far from both.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 12 && std::abs(qGreen(a) - qGreen(b)) <= 12 &&
           std::abs(qBlue(a) - qBlue(b)) <= 12;
}

// Whether the cell is painted sharp on the face around it.
bool sharp(const QImage& image, const QRectF& expected) {
    // The face just left of the cell, on its middle line.
    const QRgb face =
        image.pixel(static_cast<int>(expected.left()) - 3, static_cast<int>(expected.center().y()));
    const QRgb fill = e2e::dominant(image, expected.toRect()).rgb();
    const int cx = static_cast<int>(expected.center().x());
    const int cy = static_cast<int>(expected.center().y());
    // From a few pixels outside, inwards: where the face ends, and what begins.
    const auto edge = [&](int x, int y, int dx, int dy, double at) {
        for (int i = 0; i < 12 && image.rect().contains(x, y); ++i, x += dx, y += dy) {
            if (near(image.pixel(x, y), face)) continue;
            const double where = dx + dy > 0 ? x * (dx != 0) + y * (dy != 0)
                                             : (x + 1) * (dx != 0) + (y + 1) * (dy != 0);
            // The cell's colour, or the black of its border (the card's).
            const QRgb first = image.pixel(x, y);
            return (near(first, fill) || near(first, qRgb(0, 0, 0))) && std::abs(where - at) <= 1;
        }
        return false;
    };
    return edge(static_cast<int>(expected.left()) - 4, cy, 1, 0, expected.left()) &&
           edge(static_cast<int>(expected.right()) + 4, cy, -1, 0, expected.right()) &&
           edge(cx, static_cast<int>(expected.top()) - 4, 0, 1, expected.top()) &&
           edge(cx, static_cast<int>(expected.bottom()) + 4, 0, -1, expected.bottom());
}

bool column_colour(const QColor& c) {
    for (const auto& scheme : bingo::column_scheme) {
        if (QColor(scheme.fill.red(), scheme.fill.green(), scheme.fill.blue()) == c) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool card = argc > 1 && std::strcmp(argv[1], "--card") == 0;
    if (card) {
        --argc;
        ++argv;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: desktop_look SCREENSHOT.png X Y [SCALE]\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "desktop_look: cannot read %s\n", argv[1]);
        return 1;
    }
    const QPoint client(QString::fromLocal8Bit(argv[2]).toInt(),
                        QString::fromLocal8Bit(argv[3]).toInt());
    const double scale = argc == 5 ? QString::fromLocal8Bit(argv[4]).toDouble() : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "desktop_look: no scale %s\n", argv[4]);
        return 2;
    }
    if (card) {
        int sharp_cells = 0;
        for (int i = 0; i < 25; ++i)
            sharp_cells += sharp(image, on_image(bingo::Form2::cell_rect(i), client, scale));
        std::printf("sharp %d\n", sharp_cells);
        return 0;
    }
    int drawn = 0;
    // Whole pixels, cut down: never past the cell.
    const auto inside = [&](const forms::Rect& r) {
        const QRectF f = on_image(r, client, scale);
        return QRect(
            QPoint(static_cast<int>(std::ceil(f.left())), static_cast<int>(std::ceil(f.top()))),
            QPoint(static_cast<int>(std::floor(f.right())) - 1,
                   static_cast<int>(std::floor(f.bottom())) - 1));
    };
    while (drawn < 75 &&
           column_colour(e2e::dominant(image, inside(bingo::Form1::history_cell_on_client(drawn)))))
        ++drawn;
    const QColor board = e2e::dominant(image, inside(bingo::Form1::board_cell_rect(0)));
    int sharp_cells = 0;
    for (int i = 0; i < 75; ++i)
        sharp_cells += sharp(image, on_image(bingo::Form1::board_cell_rect(i), client, scale));
    std::printf("drawn %d\nboard0 %s\nsharp %d\n", drawn, qPrintable(board.name().mid(1)),
                sharp_cells);
    return 0;
}
