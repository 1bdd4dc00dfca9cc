#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "forms/random.h"
#include "program/program.h"
#include "qtview/beep.h"
#include "qtview/qt_host.h"

namespace {

// Qt aborts when it cannot reach a display; say so plainly instead.
bool display_available() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!display_available()) {
        std::fputs("bingo-caller: no display to open a window on (DISPLAY is not set)\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bingo-caller"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.bingocaller.BingoCaller"));

    forms::ClockSeededRandom random;
    qtview::DesktopBeep beep;
    bingo::Program program(random, beep);
    qtview::QtHost host(program);
    program.start();

    // Open the sound context once the window is up, not before it.
    QTimer::singleShot(0, [&beep] { beep.prepare(); });
    return QApplication::exec();
}
