// SPDX-License-Identifier: GPL-3.0-or-later
#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <QApplication>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/qt_host.h"
#include "app/screen_awake.h"
#include "app/session_platform.h"
#include "app/sound_beep.h"
#include "common/app_info.h"
#include "forms/random.h"
#include "program/program.h"
#include "qtview/x_input_devices.h"

namespace {

QtMessageHandler toolkit_handler = nullptr;

// What Qt said of a platform plugin it tried and could not start.
struct PlatformAttempt {
    QString plugin;
    bool found = false;  // loaded, but it could not start
    QString x_display;   // the X display it could not reach
};
std::vector<PlatformAttempt> attempts;
QString x_display_tried;

QString quoted_name(const QString& message) {
    const qsizetype open = message.indexOf('"');
    const qsizetype close = message.indexOf('"', open + 1);
    return open < 0 || close < 0 ? QString() : message.mid(open + 1, close - open - 1);
}

QString environment_value(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QStringLiteral("not set") : value;
}

QString describe(const PlatformAttempt& attempt) {
    if (!attempt.found)
        return QStringLiteral("Qt has no platform plugin \"%1\"").arg(attempt.plugin);
    if (attempt.plugin == QLatin1String("xcb")) {
        return QStringLiteral("no X display (DISPLAY=%1)")
            .arg(attempt.x_display.isEmpty() ? QStringLiteral("not set") : attempt.x_display);
    }
    if (attempt.plugin.startsWith(QLatin1String("wayland"))) {
        return QStringLiteral("no Wayland compositor (WAYLAND_DISPLAY=%1)")
            .arg(environment_value("WAYLAND_DISPLAY"));
    }
    return QStringLiteral("the platform plugin \"%1\" could not start").arg(attempt.plugin);
}

// Until the application object stands, a platform plugin that cannot start
// makes Qt print several lines (one advising to reinstall) and abort. Say in
// one plain line what went wrong with each plugin tried, and leave with a
// failure status.
void startup_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* category = context.category != nullptr ? context.category : "";
    if (std::strcmp(category, "qt.qpa.xcb") == 0 &&
        message.startsWith(QLatin1String("could not connect to display"))) {
        x_display_tried = message.mid(28).trimmed();
    } else if (std::strcmp(category, "qt.qpa.plugin") == 0 &&
               message.startsWith(QLatin1String("Could not find the Qt platform plugin"))) {
        attempts.push_back({quoted_name(message), false, {}});
    } else if (std::strcmp(category, "qt.qpa.plugin") == 0 &&
               message.startsWith(QLatin1String("Could not load the Qt platform plugin"))) {
        attempts.push_back({quoted_name(message), true, x_display_tried});
    } else if (message.startsWith(QLatin1String("Failed to create wl_display"))) {
        return;  // the Wayland plugin's own word for an absent compositor
    }
    if (type == QtFatalMsg) {
        QStringList reasons;
        bool missing = false;
        for (const PlatformAttempt& attempt : attempts) {
            reasons << describe(attempt);
            missing = missing || !attempt.found;
        }
        if (reasons.isEmpty()) reasons << message.section('\n', 0, 0);
        QString line = QStringLiteral("%1: cannot open a window: %2")
                           .arg(bingo::program_name, reasons.join("; "));
        const QString available = QStringLiteral("Available platform plugins are: ");
        if (const qsizetype at = message.indexOf(available); missing && at >= 0) {
            QString names = message.mid(at + available.size()).section('\n', 0, 0).trimmed();
            if (names.endsWith('.')) names.chop(1);
            line += QStringLiteral(" (available: %1)").arg(names);
        }
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    if (std::strncmp(category, "qt.qpa", 6) == 0) return;
    toolkit_handler(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = read_command_line(argc, argv)) return *status;
#ifdef M_MMAP_THRESHOLD
    // Pictures above 128 KiB get pages of their own, given back when they
    // are freed. The allocator would otherwise raise that bound to the
    // largest picture freed so far (a hall view's frame at 4K is some 8 MB),
    // and the heap would then keep the room of every large picture since.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    prefer_x_in_a_wayland_session();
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
    qtview::guard_input_device_changes();
    if (fonts.joinable()) fonts.join();
    qInstallMessageHandler(toolkit_handler);
    // The application name is the class of the X window (WM_CLASS), which the
    // desktop entry names as StartupWMClass; the desktop file name is the
    // Wayland app id, by which the compositor finds the entry and its icon.
    QApplication::setApplicationName(QString::fromLatin1(bingo::program_name));
    QApplication::setApplicationVersion(QString::fromLatin1(bingo::program_version));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(bingo::app_id));

    forms::ClockSeededRandom random;
    sound::DesktopBeep sound(app::roulette_sound);
    app::SoundBeep beep(sound);
    bingo::Program program(random, beep);
    // Outlives the host, which lets it go when the program ends.
    app::DesktopScreenAwake awake;
    app::QtHost host(program);
    host.set_screen_awake(&awake);
    program.start();
    sound.start_after_first_frame(host.window(program.main()));
    const int status = QApplication::exec();
    if (!sound.stop(std::chrono::milliseconds(250))) {
        // The sound thread is held by a sound server that does not answer:
        // leave now, unloading nothing under it; the windows go with the
        // connection to the display.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
