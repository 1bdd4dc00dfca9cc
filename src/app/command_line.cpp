// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

#include "common/app_info.h"

namespace {

// The options every Qt program takes (QGuiApplication, QApplication and the X
// platform), accepted here so that they reach the toolkit rather than being
// refused as unknown. Those in the first list take a value.
constexpr const char* toolkit_value_options[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "title",
    "icon",
    "name",
    "visual",
    "style",
    "stylesheet",
    "qmljsdebugger",
};
constexpr const char* toolkit_flag_options[] = {"reverse", "widgetcount", "nograb",
                                                "dograb",  "sync",        "testability"};

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

}  // namespace

std::optional<int> read_command_line(int argc, const char* const* argv) {
    // Nothing to read: the usual launch from a menu or a desktop entry does
    // not build the parser and its help text on the way to the first frame.
    if (argc <= 1) return std::nullopt;
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -display).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A caller for the 75-ball bingo game, with a bingo card.\n"
                       "Qt's own options (-platform, -display, -style, ...) are accepted too."));
    const QCommandLineOption help(QStringList{"h", "help"},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringList{"v", "version"},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : toolkit_value_options) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : toolkit_flag_options) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const QString usage = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                    QString::fromLatin1(bingo::program_name));

    if (!parser.parse(arguments)) {
        print(stderr,
              QStringLiteral("%1: %2\n\n%3").arg(bingo::program_name, parser.errorText(), usage));
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, usage);
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(bingo::program_name, bingo::program_version));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("%1: unexpected argument '%2'\n\n%3")
                          .arg(bingo::program_name, parser.positionalArguments().first(), usage));
        return 2;
    }
    return std::nullopt;
}
