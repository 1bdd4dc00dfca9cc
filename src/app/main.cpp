#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    // All this program does while idle is repaint a few small rectangles (a
    // blinking head, a flashing cell). Through shared memory, Qt makes a round
    // trip to the X server before it paints a place it has just sent, so every
    // animation step would wake the program twice more; a picture of a few
    // kilobytes sent in the request itself costs less. A user's own choice
    // stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    toolkit_handler = qInstallMessageHandler(startup_messages);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkit_handler);
    QApplication::setApplicationName(QStringLiteral("bingo-caller"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.bingocaller.BingoCaller"));

    forms::ClockSeededRandom random;
    qtview::DesktopBeep beep;
    bingo::Program program(random, beep);
    qtview::QtHost host(program);
    program.start();
    return QApplication::exec();
}
