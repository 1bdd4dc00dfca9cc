// The yardstick for start-up and memory: a bare Qt 6 window with the same menu
// bar and client size as the caller, and nothing else.
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowCloseButtonHint);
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
    client->setFixedSize(692, 424);
    layout->addWidget(client);
    window.show();
    return QApplication::exec();
}
