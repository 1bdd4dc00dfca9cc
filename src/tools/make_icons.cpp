// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the program's icon for the desktop's icon theme: PNG images at the
// sizes given on the command line and a scalable SVG, all from the same
// pixels as the windows' own icon.
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <cstdio>

#include "app/icon.h"
#include "program/icon.h"

namespace {

// The 32 px design as squares of one unit each, merged into runs along a row.
bool write_svg(const QString& path) {
    const bingo::IconImage icon = bingo::make_icon(32);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
           "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon.size; ++y) {
        int x = 0;
        while (x < icon.size) {
            if (icon.is_transparent(x, y)) {
                ++x;
                continue;
            }
            const bingo::Colour c = icon.at(x, y);
            int end = x + 1;
            while (end < icon.size && !icon.is_transparent(end, y) && icon.at(end, y) == c) ++end;
            out << QString("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"1\" fill=\"#%4%5%6\"/>\n")
                       .arg(x)
                       .arg(y)
                       .arg(end - x)
                       .arg(c.red(), 2, 16, QChar('0'))
                       .arg(c.green(), 2, 16, QChar('0'))
                       .arg(c.blue(), 2, 16, QChar('0'));
            x = end;
        }
    }
    out << "</svg>\n";
    return true;
}

}  // namespace

// Usage: make_icons OUTPUT_DIR NAME SIZE...
int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fputs("usage: make_icons OUTPUT_DIR NAME SIZE...\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size < 16 ||
            !app::icon_image(size).save(QString("%1/%2-%3.png").arg(dir, name).arg(size))) {
            std::fprintf(stderr, "make_icons: cannot write the %s px icon\n", argv[i]);
            return 1;
        }
    }
    if (!write_svg(QString("%1/%2.svg").arg(dir, name))) {
        std::fputs("make_icons: cannot write the SVG icon\n", stderr);
        return 1;
    }
    return 0;
}
