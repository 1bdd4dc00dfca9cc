// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a screenshot that a desktop took of the caller: how many history
// cells show a ball, and the colour of the board's first cell (red, black or
// white while the board shows; anything else is a menu over it). The caller's
// client area starts at X Y of the image.
//   desktop_look SCREENSHOT.png X Y
#include <QImage>
#include <cstdio>

#include "caller/form1.h"
#include "e2e/x_session.h"

namespace {

QRect px(const forms::Rect& r) {
    const auto p = [](int twips) { return static_cast<int>(forms::pixels(twips)); };
    return {p(r.left), p(r.top), p(r.width), p(r.height)};
}

bool column_colour(const QColor& c) {
    for (const auto& scheme : bingo::column_scheme) {
        if (QColor(scheme.fill.red(), scheme.fill.green(), scheme.fill.blue()) == c) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: desktop_look SCREENSHOT.png X Y\n");
        return 2;
    }
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "desktop_look: cannot read %s\n", argv[1]);
        return 1;
    }
    const QPoint client(QString::fromLocal8Bit(argv[2]).toInt(),
                        QString::fromLocal8Bit(argv[3]).toInt());
    int drawn = 0;
    while (drawn < 75 &&
           column_colour(e2e::dominant(
               image, px(bingo::Form1::history_cell_on_client(drawn)).translated(client))))
        ++drawn;
    const QColor board =
        e2e::dominant(image, px(bingo::Form1::board_cell_rect(0)).translated(client));
    std::printf("drawn %d\nboard0 %s\n", drawn, qPrintable(board.name().mid(1)));
    return 0;
}
