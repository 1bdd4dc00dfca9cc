#include <fontconfig/fontconfig.h>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "forms/random.h"
#include "program/program.h"
#include "qtview/beep.h"
#include "qtview/qt_host.h"

namespace {

QtMessageHandler toolkit_handler = nullptr;

// Until the application object stands, a display that cannot be opened makes
// Qt print several lines (one advising to reinstall) and abort. Say it in one
// plain line instead and leave with a failure status.
void startup_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "bingo-caller: cannot open a window: no usable display (DISPLAY=%s)\n",
                     display != nullptr && *display != '\0' ? display : "not set");
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (context.category != nullptr && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
    toolkit_handler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
    toolkit_handler = qInstallMessageHandler(startup_messages);
    // fontconfig reads its configuration and font caches the first time a
    // font is asked for, some 7 ms that would come after the X connection is
    // set up; read beside it while that waits for the server, the window's
    // first fonts are ready sooner.
    std::thread fonts;
    try {
        fonts = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to spare: the toolkit reads them itself when it needs them.
    }
    QApplication app(argc, argv);
    if (fonts.joinable()) fonts.join();
    qInstallMessageHandler(toolkit_handler);
    QApplication::setApplicationName(QStringLiteral("bingo-caller"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.bingocaller.BingoCaller"));

    forms::ClockSeededRandom random;
    qtview::DesktopBeep beep;
    bingo::Program program(random, beep);
    qtview::QtHost host(program);
    program.start();
    beep.start_after_first_frame(host.window(program.main()));
    const int status = QApplication::exec();
    if (!beep.stop(std::chrono::milliseconds(250))) {
        // The sound thread is held by a sound server that does not answer:
        // leave now, unloading nothing under it; the windows go with the
        // connection to the display.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
