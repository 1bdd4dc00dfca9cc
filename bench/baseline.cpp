// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up and memory: a bare Qt 6 window with the same menu
// bar and client size as the caller, whose sound opens as the caller's does
// and plays once at a key press, and nothing else. With --tick, the
// yardstick for idle cost: the same window repainting one board cell's worth
// of pixels every 200 ms, as the flash does, and nothing else. With
// --window, the floor of that cost in this toolkit: a plain QWindow with its
// own QBackingStore, no widgets, the pixels sent with each request (MIT-SHM
// off), repainting the same cell every 200 ms.
//
// The yardsticks for memory on a large screen, each opening its sound and
// playing it once at a key press as the bare window does: with
// --full-screen, the bare window shown full screen (its client area filling
// what the menu bar leaves); with --room, the bare window as it is and a
// second, empty window full screen on the largest other screen, as a room
// view would cover it.
#include <QApplication>
#include <QBackingStore>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "app/sound_beep.h"
#include "caller/form1.h"
#include "sound/beep.h"

namespace {

class Window final : public QWidget {
  public:
    explicit Window(sound::DesktopBeep& beep)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint),
          beep_(beep) {}

  protected:
    void keyPressEvent(QKeyEvent*) override { beep_.beep(); }

  private:
    sound::DesktopBeep& beep_;
};

class Cell final : public QWidget {
  public:
    using QWidget::QWidget;
    bool lit = false;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), lit ? Qt::white : Qt::black);
    }
};

constexpr QRect tick_cell(16, 56, 35, 35);
constexpr QSize client_size(692, 424);

// A window that paints itself into its own backing store and sends only the
// rectangle it painted.
class BareWindow final : public QWindow {
  public:
    BareWindow() : store_(this) {
        setTitle(QStringLiteral("baseline"));
        resize(client_size);
        setMinimumSize(client_size);
        setMaximumSize(client_size);
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, this, [this] {
            lit_ = !lit_;
            paint(tick_cell);
        });
        tick_.start(200);
    }

  protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed()) paint(QRect(QPoint(0, 0), size()));
    }
    void resizeEvent(QResizeEvent*) override { store_.resize(size()); }

  private:
    void paint(const QRect& area) {
        if (!isExposed()) return;
        store_.beginPaint(area);
        {
            QPainter p(store_.paintDevice());
            p.fillRect(area, palette_window);
            p.fillRect(tick_cell, lit_ ? Qt::white : Qt::black);
        }
        store_.endPaint();
        store_.flush(area);
    }

    static constexpr QColor palette_window{0xef, 0xef, 0xef};
    QBackingStore store_;
    QTimer tick_;
    bool lit_ = false;
};

int bare_window(int argc, char* argv[]) {
    qputenv("QT_XCB_NO_MITSHM", "1");
    QGuiApplication app(argc, argv);
    BareWindow window;
    window.show();
    return QGuiApplication::exec();
}

// The largest screen other than the one `window` is on, or none.
QScreen* other_screen(const QWidget& window) {
    QScreen* out = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s == window.screen()) continue;
        const auto area = [](const QScreen* a) {
            return static_cast<long>(a->geometry().width()) * a->geometry().height();
        };
        if (out == nullptr || area(s) > area(out)) out = s;
    }
    return out;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--window") return bare_window(argc, argv);
    const bool full_screen = mode == "--full-screen";
    QApplication app(argc, argv);
    sound::DesktopBeep beep(app::roulette_sound);
    Window window(beep);
    window.setWindowTitle(QStringLiteral("baseline"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!full_screen) layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* bar = new QMenuBar(&window);
    bar->setNativeMenuBar(false);
    QMenu* game = bar->addMenu(QStringLiteral("ｹﾞｰﾑ(&g)"));
    game->addAction(QStringLiteral("全てもどす"));
    game->addAction(QStringLiteral("ひとつ戻す"));
    game->addSeparator();
    game->addAction(QStringLiteral("BINGOの終了(&x)"));
    bar->addMenu(QStringLiteral("ｶｰﾄﾞ(&c)"))->addAction(QStringLiteral("カードを引く"));
    bar->addMenu(QStringLiteral("ｵﾌﾟｼｮﾝ(&o)"))->addAction(QStringLiteral("すぐ出る"));
    layout->setMenuBar(bar);
    auto* client = new QWidget(&window);
    const QSize client_designed(static_cast<int>(forms::pixels(bingo::Form1::design_width)),
                                static_cast<int>(forms::pixels(bingo::Form1::design_height)));
    if (full_screen) {
        client->setMinimumSize(client_designed);
    } else {
        client->setFixedSize(client_designed);
    }
    layout->addWidget(client);
    QTimer tick;
    if (mode == "--tick") {
        auto* cell = new Cell(client);
        cell->setGeometry(16, 56, 35, 35);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, cell, [cell] {
            cell->lit = !cell->lit;
            cell->repaint();
        });
        tick.start(200);
    }
    QWidget room(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    if (full_screen) {
        window.showFullScreen();
    } else {
        window.show();
    }
    if (QScreen* other = mode == "--room" ? other_screen(window) : nullptr; other != nullptr) {
        room.setWindowTitle(QStringLiteral("baseline room"));
        room.setAttribute(Qt::WA_ShowWithoutActivating);
        room.setAutoFillBackground(true);
        room.winId();  // its native window, to be put on that screen
        room.windowHandle()->setScreen(other);
        room.setGeometry(other->geometry());
        room.setWindowState(Qt::WindowFullScreen);
        room.show();
    }
    beep.start_after_first_frame(&window);
    return QApplication::exec();
}
