// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for start-up and memory: a bare Qt 6 window with the same menu
// bar and client size as the caller, whose sound opens as the caller's does
// and plays once at a key press, and nothing else. With --tick, the
// yardstick for idle cost: the same window repainting one board cell's worth
// of pixels every 200 ms, as the flash does, and nothing else.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "caller/form1.h"
#include "qtview/beep.h"

namespace {

class Window final : public QWidget {
  public:
    explicit Window(forms::Beep& beep)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint),
          beep_(beep) {}

  protected:
    void keyPressEvent(QKeyEvent*) override { beep_.beep(); }

  private:
    forms::Beep& beep_;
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

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    qtview::DesktopBeep beep;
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
