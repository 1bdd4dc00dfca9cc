// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <cmath>
#include <map>
#include <tuple>

namespace qtview {

QStringList font_families(const std::string& design_name) {
    const QString name = QString::fromStdString(design_name);
    if (name == QStringLiteral("ＭＳ Ｐゴシック")) {
        return {
            name,           "MS PGothic",       "IPAPGothic",   "IPAexGothic",        "VL PGothic",
            "TakaoPGothic", "Noto Sans CJK JP", "Noto Sans JP", "Droid Sans Fallback"};
    }
    if (name == QStringLiteral("ＭＳ ゴシック")) {
        return {name,
                "MS Gothic",
                "IPAGothic",
                "VL Gothic",
                "TakaoGothic",
                "Noto Sans Mono CJK JP",
                "Noto Sans CJK JP",
                "Droid Sans Fallback"};
    }
    if (name == QStringLiteral("Times New Roman")) {
        return {name, "Liberation Serif", "Tinos", "DejaVu Serif", "serif"};
    }
    if (name == QStringLiteral("Courier New")) {
        return {name, "Liberation Mono", "Cousine", "DejaVu Sans Mono", "monospace"};
    }
    if (name == QStringLiteral("Arial")) {
        return {name, "Liberation Sans", "Arimo", "DejaVu Sans", "sans-serif"};
    }
    return {name};
}

namespace {

// The faces of the list that are installed, in order. Looked up in the list
// of installed families: asking for a missing name one by one (or letting the
// matcher try it) goes through fontconfig's alias rules every time.
QStringList installed(const QStringList& families) {
    static const QSet<QString> available = [] {
        const QStringList all = QFontDatabase::families();
        return QSet<QString>(all.begin(), all.end());
    }();
    QStringList out;
    for (const QString& family : families) {
        if (available.contains(family)) out << family;
    }
    return out.isEmpty() ? families : out;
}

}  // namespace

QFont menu_font() {
    QFont f = QGuiApplication::font();
    f.setFamilies(installed(QStringList{f.family()} + font_families("ＭＳ Ｐゴシック").mid(1)));
    return f;
}

const QFont& resolve_font(const forms::Font& font) {
    using Key = std::tuple<std::string, int, bool>;
    static std::map<Key, QFont> cache;
    const Key key{font.name, font.twentieths, font.bold};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    QFont f;
    // The first installed face of the list alone. Naming more faces makes Qt
    // rank every installed font as a fallback at once (the slowest step of
    // start-up); with one, fontconfig finds a fallback only if a glyph is
    // ever missing, and the design's captions are all in their face.
    f.setFamily(installed(font_families(font.name)).front());
    // Twentieths of a point are twips: at 96 dpi, pt * 96 / 72 = twentieths / 15.
    f.setPixelSize(static_cast<int>(std::lround(forms::pixels(font.twentieths))));
    f.setBold(font.bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return cache.emplace(key, f).first->second;
}

}  // namespace qtview
