// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/menu_keys.h"

#include <QMenuBar>
#include <QProxyStyle>

namespace qtview {

namespace {

// The bar's own style, but for Alt's navigation of the bar. The menus of an
// access key are shortcuts of the bar, which do not ask this.
class NoAltNavigation final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

void keep_lone_alt_off(QMenuBar& bar) {
    auto* style = new NoAltNavigation(bar.style()->name());
    style->setParent(&bar);
    bar.setStyle(style);
}

}  // namespace qtview
