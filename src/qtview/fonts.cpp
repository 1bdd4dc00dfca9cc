#include "qtview/fonts.h"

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

const QFont& resolve_font(const forms::Font& font) {
    using Key = std::tuple<std::string, int, bool>;
    static std::map<Key, QFont> cache;
    const Key key{font.name, font.twentieths, font.bold};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;

    QFont f;
    f.setFamilies(font_families(font.name));
    // Twentieths of a point to pixels at 96 dpi: pt * 96 / 72 = twentieths / 15.
    f.setPixelSize(static_cast<int>(std::lround(font.twentieths / 15.0)));
    f.setBold(font.bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return cache.emplace(key, f).first->second;
}

}  // namespace qtview
