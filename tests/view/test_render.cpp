// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt view on the offscreen platform: what the windows really paint, and
// which faces the design fonts resolve to on this machine.
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <map>

#include "app/icon.h"
#include "qtview/colour.h"
#include "qtview/fonts.h"
#include "support/index.h"
#include "view/rig.h"

using testing::at;

using bingo::Form1;
namespace colours = bingo::colours;

namespace {

QColor qc(bingo::Colour c) {
    return {c.red(), c.green(), c.blue()};
}

// The most frequent colour inside a widget's rectangle, inset a little: the
// centre of a number cell lands on its digits.
// Scaled screens (QT_SCALE_FACTOR) give images of more device pixels than the
// layout's logical ones.
QColor dominant(const QImage& image, const forms::Rect& twips, int inset = 2) {
    const qreal s = image.devicePixelRatio();
    const QRectF logical = qtview::to_pixels(twips).adjusted(inset, inset, -inset, -inset);
    const QRect r = QRectF(logical.topLeft() * s, logical.size() * s).toRect();
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    }
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > best->second) best = it;
    }
    return QColor(best->first);
}

// Counts the exposures of a window.
class ExposeCount final : public QObject {
  public:
    explicit ExposeCount(QWindow& window) : window_(window) { window_.installEventFilter(this); }
    ~ExposeCount() override { window_.removeEventFilter(this); }
    ExposeCount(const ExposeCount&) = delete;
    ExposeCount& operator=(const ExposeCount&) = delete;
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Expose) ++count;
        return false;
    }

  private:
    QWindow& window_;
};

struct Rig : testing::ViewRig {
    QImage grab(const forms::Form& form) { return host.window(form)->client()->grab().toImage(); }
};

}  // namespace

class RenderTest : public QObject {
    Q_OBJECT

  private slots:
    void design_fonts_resolve_to_faces_that_have_their_glyphs_data() {
        QTest::addColumn<QString>("design");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");
        QTest::newRow("proportional gothic") << "ＭＳ Ｐゴシック"
                                             << "IPAPGothic"
                                             << "全て戻す取り出す";
        QTest::newRow("fixed gothic") << "ＭＳ ゴシック"
                                      << "IPAGothic"
                                      << "BINGOFree";
        QTest::newRow("serif") << "Times New Roman"
                               << "Liberation Serif"
                               << "0123456789";
        QTest::newRow("mono") << "Courier New"
                              << "Liberation Mono"
                              << "BINGO-0123456789";
        QTest::newRow("sans") << "Arial"
                              << "Liberation Sans"
                              << "BINGO";
    }
    void design_fonts_resolve_to_faces_that_have_their_glyphs() {
        QFETCH(QString, design);
        QFETCH(QString, family);
        QFETCH(QString, text);
        const QFont font = qtview::resolve_font({design.toStdString(), 240, true, 0});
        QCOMPARE(QFontInfo(font).family(), family);
        const QFontMetrics metrics(font);
        for (const QChar ch : text) QVERIFY2(metrics.inFont(ch), qPrintable(QString(ch)));
        QCOMPARE(QFontInfo(qtview::resolve_font({design.toStdString(), 285, true, 0})).pixelSize(),
                 19);
    }

    void the_menu_captions_are_readable_in_their_font() {
        Rig rig;
        QMenuBar* bar = rig.host.window(rig.f())->menu_bar();
        QVERIFY(bar != nullptr);
        QVERIFY(!bar->isNativeMenuBar());
        const QFontMetrics metrics(bar->font());
        QStringList titles;
        for (QAction* a : bar->actions()) {
            titles << a->text();
            for (const QChar ch : a->text()) QVERIFY2(metrics.inFont(ch), qPrintable(a->text()));
        }
        QCOMPARE(titles, (QStringList{"ｹﾞｰﾑ(&g)", "ｶｰﾄﾞ(&c)", "ｵﾌﾟｼｮﾝ(&o)"}));
        // The separator is a line with no text of its own.
        const QList<QAction*> game = bar->actions().front()->menu()->actions();
        QCOMPARE(game.size(), 4);
        QVERIFY(game[2]->isSeparator());
        QVERIFY(game[2]->text().isEmpty());
    }

    void the_main_window_paints_its_attract_look() {
        Rig rig;
        Form1& f = rig.f();
        qtview::FormWindow* window = rig.host.window(f);
        QCOMPARE(window->client()->size(), QSize(692, 424));
        QCOMPARE(window->windowTitle(), QString("VOLKEP"));
        QVERIFY(!window->windowIcon().isNull());
        QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        const QImage image = rig.grab(f);
        // On a scaled screen the picture has that many more pixels.
        QCOMPARE(image.devicePixelRatio(), qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());
        for (int i = 0; i < 75; ++i) {
            QCOMPARE(dominant(image, f.Label6[at(i)].rect()), qc(bingo::colours_of_ball(i).fill));
        }
        // The oval above and below its text.
        const forms::Rect oval = f.Shape1.rect();
        QCOMPARE(dominant(image, {oval.left + 1200, oval.top + 90, 900, 150}), qc(colours::cyan));
        QCOMPARE(dominant(image, {oval.left + 1200, oval.top + 1590, 900, 150}), qc(colours::cyan));
        // The call text is dark on it.
        const QImage call = image.copy(qtview::to_pixels(f.Label7.rect()).toRect());
        int dark = 0;
        for (int y = 0; y < call.height(); ++y) {
            for (int x = 0; x < call.width(); ++x) dark += qGray(call.pixel(x, y)) < 60;
        }
        QVERIFY(dark > 500);
        // No history cell is seen, "99" least of all.
        const QImage strip = rig.host.window(f)
                                 ->client()
                                 ->grab(qtview::to_pixels(f.Frame1.rect()).toRect())
                                 .toImage();
        const QRect first = qtview::to_pixels(f.Label8[0].rect()).toRect();
        QVERIFY(QColor(strip.pixel(first.center() * strip.devicePixelRatio())) !=
                QColor(Qt::black));
        QPushButton* draw = window->button(f.Command1);
        QVERIFY(draw->hasFocus() || QApplication::focusWidget() == nullptr);
        QVERIFY(draw->isEnabled());
        QVERIFY(!window->button(f.Command2)->isEnabled());
        QCOMPARE(draw->geometry(), QRect(568, 232, 105, 33));
    }

    // The window is repainted piecemeal: only the rectangles of the widgets
    // whose look changed, each clipped on its own, at once in the step's own
    // turn of the event loop. What it shows must still be exactly what
    // painting it whole shows, after every step.
    void each_animation_step_is_on_screen_at_once_and_as_painting_it_whole_shows() {
        Rig rig;
        Form1& f = rig.f();
        qtview::FormWindow& window = *rig.host.window(f);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // Qt's own push buttons repaint in the next turn, as always. (The
        // offscreen screen's grab ignores scaling: this runs unscaled.)
        const auto without_buttons = [&](QImage image) {
            image = image.convertToFormat(QImage::Format_RGB32);
            QPainter p(&image);
            for (const forms::Button* b : {&f.Command1, &f.Command2}) {
                p.fillRect(window.button(*b)->geometry(), Qt::black);
            }
            return image;
        };
        // No event is handled between a step and this look at the screen.
        const auto same_as_whole = [&] {
            const QPoint at = window.client()->mapTo(&window, QPoint(0, 0));
            const QImage shown =
                window.screen()
                    ->grabWindow(window.winId(), at.x(), at.y(), window.client()->width(),
                                 window.client()->height())
                    .toImage();
            const QImage whole = window.client()->grab().toImage();
            return without_buttons(shown) == without_buttons(whole);
        };
        // Three cycles of the heads and of the call display.
        for (int step = 0; step < 48; ++step) {
            rig.host.dispatch(f.Timer2.on_tick);
            QVERIFY2(same_as_whole(), qPrintable(QString("attract step %1").arg(step)));
        }
        // A draw, then the flash of its cell.
        rig.draw(37);
        QVERIFY2(same_as_whole(), "commit");
        for (int step = 0; step < 4; ++step) {
            rig.host.dispatch(f.Timer2.on_tick);
            QVERIFY2(same_as_whole(), qPrintable(QString("flash step %1").arg(step)));
        }
        // The full reset: the whole board and the heads at once.
        rig.host.dispatch(f.restart.on_click);
        QVERIFY2(same_as_whole(), "reset");

        // On X the steps above were shown from pictures the server keeps;
        // when a window that hid this one goes away, the uncovered part must
        // show the latest steps too, not an older picture of them.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        // Only the steps given here run, none of the window's own.
        for (QTimer* t : window.findChildren<QTimer*>()) t->blockSignals(true);
        for (int step = 0; step < 48; ++step) rig.host.dispatch(f.Timer2.on_tick);
        QWidget cover(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        cover.setGeometry(window.geometry());
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        for (int step = 0; step < 7; ++step) rig.host.dispatch(f.Timer2.on_tick);
        ExposeCount exposes(*window.windowHandle());
        cover.hide();
        // (Qt 6.8's QTRY_ macros narrow their time-out to int, which
        // -Wconversion rejects; qWaitFor waits the same way.)
        QVERIFY(QTest::qWaitFor([&] { return exposes.count > 0; }));
        QVERIFY2(same_as_whole(), "uncovered");
    }

    void the_card_window_paints_its_cells() {
        Rig rig;
        rig.host.dispatch(rig.f().card_open.on_click);
        bingo::Form2* card = rig.program.card();
        QVERIFY(card != nullptr);
        qtview::FormWindow* window = rig.host.window(*card);
        QVERIFY(window->isVisible());
        QCOMPARE(window->client()->size(), QSize(322, 333));
        QCOMPARE(window->windowTitle(), QString("CARD"));
        const QImage image = rig.grab(*card);
        for (int i = 0; i < 25; ++i) {
            const QColor expected =
                i == 12 ? QColor(Qt::black) : qc(bingo::column_scheme[at(i / 5)].fill);
            QCOMPARE(dominant(image, card->Shape1[at(i)].rect(), 4), expected);
        }
        // The olive background between the cells, with no marker showing.
        QCOMPARE(dominant(image, card->Shape2[0].rect(), 0), qc(colours::olive));
        QCOMPARE(QColor(image.pixel(2, 2)), qc(colours::olive));
    }

    void a_committed_draw_shows_in_history_call_display_and_card() {
        Rig rig;
        Form1& f = rig.f();
        // A card whose column N holds 31 ... 35 from the top.
        for (int c = 0; c < 5; ++c) {
            for (int r = 0; r < 5; ++r) rig.random.script.push_back((r + 0.5) / 15);
        }
        rig.host.dispatch(f.card_open.on_click);
        bingo::Form2& card = *rig.program.card();
        for (int ball : {30, 31, 33, 34}) rig.draw(ball);  // 31, 32, 34, 35: column N
        QCOMPARE(rig.beep.count, 4);

        const QImage main = rig.grab(f);
        QCOMPARE(f.Label7.caption(), std::string("N-35"));
        const forms::Rect oval = f.Shape1.rect();
        QCOMPARE(dominant(main, {oval.left + 1200, oval.top + 90, 900, 150}), qc(colours::blue));
        const QImage strip = rig.host.window(f)
                                 ->client()
                                 ->grab(qtview::to_pixels(f.Frame1.rect()).toRect())
                                 .toImage();
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(dominant(strip, f.Label8[at(k)].rect()), qc(colours::blue));
        }
        QVERIFY(dominant(strip, f.Label8[4].rect()) != qc(colours::blue));
        // The latest ball still wears the highlight; the others are in play.
        QCOMPARE(dominant(main, f.Label6[34].rect()), qc(colours::white));
        QCOMPARE(dominant(main, f.Label6[0].rect()), QColor(Qt::black));

        const QImage cardImage = rig.grab(card);
        for (int i : {10, 11, 13, 14})
            QCOMPARE(dominant(cardImage, card.Shape1[at(i)].rect(), 4), QColor(Qt::black));
        QCOMPARE(dominant(cardImage, card.Shape1[15].rect(), 4), qc(colours::yellow));
        // Column N is complete: its markers show in the blink colour.
        for (int g = 0; g < 4; ++g) {
            QCOMPARE(dominant(cardImage, card.Shape2[at(8 + g)].rect(), 1), QColor(Qt::black));
        }
        rig.host.dispatch(card.Timer1.on_tick);
        const QImage blinked = rig.grab(card);
        QCOMPARE(dominant(blinked, card.Shape2[8].rect(), 1), QColor(Qt::white));
        QCOMPARE(dominant(blinked, card.Shape2[0].rect(), 0), qc(colours::olive));
    }

    void closing_the_card_window_forgets_it_and_enables_the_menu_item() {
        Rig rig;
        rig.host.dispatch(rig.f().card_open.on_click);
        qtview::FormWindow* window = rig.host.window(*rig.program.card());
        QVERIFY(!rig.host.window(rig.f())->action(rig.f().card_open)->isEnabled());
        window->close();
        QVERIFY(rig.program.card() == nullptr);
        QVERIFY(rig.host.window(rig.f())->action(rig.f().card_open)->isEnabled());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void the_icon_has_its_grid_holes_and_strip() {
        const QImage big = app::icon_image(32);
        QCOMPARE(big.size(), QSize(32, 32));
        QCOMPARE(QColor(big.pixel(0, 0)), QColor(Qt::black));  // grid line
        QCOMPARE(QColor(big.pixel(3, 3)), QColor(Qt::red));    // column B
        QCOMPARE(QColor(big.pixel(27, 3)), QColor(Qt::magenta));
        QCOMPARE(QColor(big.pixel(31, 10)), QColor(192, 192, 192));  // the strip
        QCOMPARE(QColor(big.pixel(10, 31)), QColor(192, 192, 192));
        // Holes: row 2 column 4, row 3 columns 3 and 5, row 4 column 2, row 5 column 1.
        const auto hole = [](const QImage& im, int cell, int row, int column) {
            return qAlpha(im.pixel((column - 1) * (cell + 1) + 1 + cell / 2,
                                   (row - 1) * (cell + 1) + 1 + cell / 2)) == 0;
        };
        int holes = 0;
        for (int row = 1; row <= 5; ++row) {
            for (int column = 1; column <= 5; ++column) holes += hole(big, 5, row, column);
        }
        QCOMPARE(holes, 5);
        for (auto [row, column] : {std::pair{2, 4}, {3, 3}, {3, 5}, {4, 2}, {5, 1}}) {
            QVERIFY(hole(big, 5, row, column));
            QVERIFY(hole(app::icon_image(16), 2, row, column));
        }
        const QImage small = app::icon_image(16);
        QCOMPARE(QColor(small.pixel(15, 15)), QColor(Qt::black));  // no strip at 16 px
        QCOMPARE(QColor(small.pixel(2, 1)), QColor(Qt::red));
    }
};

QTEST_MAIN(RenderTest)
#include "test_render.moc"
