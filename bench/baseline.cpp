// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up and memory: a bare Qt 6 window with the same menu
// bar and client size as the caller, whose sound opens as the caller's does
// and plays once at a key press, and nothing else. With --tick, the
// yardstick for idle cost: the same window repainting one board cell's worth
// of pixels every 200 ms, as the flash does, and nothing else. With
// --window, the floor of that cost in this toolkit: a plain QWindow with its
// own QBackingStore, no widgets, the pixels sent with each request (MIT-SHM
// off), repainting the same cell every 200 ms.
#include <QApplication>
#include <QBackingStore>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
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

}  // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "--window") == 0) return bare_window(argc, argv);
    QApplication app(argc, argv);
    sound::DesktopBeep beep(app::roulette_sound);
    Window window(beep);
    window.setWindowTitle(QStringLiteral("baseline"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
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
    client->setFixedSize(static_cast<int>(forms::pixels(bingo::Form1::design_width)),
                         static_cast<int>(forms::pixels(bingo::Form1::design_height)));
    layout->addWidget(client);
    QTimer tick;
    if (argc > 1 && qstrcmp(argv[1], "--tick") == 0) {
        auto* cell = new Cell(client);
        cell->setGeometry(16, 56, 35, 35);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, cell, [cell] {
            cell->lit = !cell->lit;
            cell->repaint();
        });
        tick.start(200);
    }
    window.show();
    beep.start_after_first_frame(&window);
    return QApplication::exec();
}
