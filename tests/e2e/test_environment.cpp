// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's command line, and the program where the desktop is
// missing: it says so in one line and leaves with a failure status, without
// crashing.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Environment = QMap<QString, QString>;
Q_DECLARE_METATYPE(Environment)

class EnvironmentTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime_dir_;  // an empty XDG_RUNTIME_DIR: no compositor there

    struct Run {
        int status = -1;
        QString out;
        QStringList err;
    };

    // Runs the program with no display of any kind but what `extra` gives.
    Run run(const QStringList& arguments, const Environment& extra) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            env.remove(v);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // A UTF-8 locale, as a desktop session has: in the C locale Qt 6.8
        // (unlike 6.4) warns in four lines that it takes C.UTF-8 instead.
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("XDG_RUNTIME_DIR", runtime_dir_.path());
        for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BINGO_BINARY), arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        if (p.exitStatus() != QProcess::NormalExit) return {};  // a crash or an abort
        return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)};
    }

  private slots:
    void initTestCase() { QVERIFY(runtime_dir_.isValid()); }

    // Printed on standard output, whole lines; the help names both options.
    void help_and_version_need_no_display_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("lines");
        const QStringList help{"Usage: bingo-caller [options]",
                               "  -h, --help     Show this help and exit.",
                               "  -v, --version  Show the version and exit."};
        const QStringList version{"bingo-caller " BINGO_VERSION};
        QTest::newRow("--help") << "--help" << help;
        QTest::newRow("-h") << "-h" << help;
        QTest::newRow("--version") << "--version" << version;
        QTest::newRow("-v") << "-v" << version;
    }
    void help_and_version_need_no_display() {
        QFETCH(QString, option);
        QFETCH(QStringList, lines);
        const Run r = run({option}, {});
        QCOMPARE(r.status, 0);
        const QStringList out = r.out.split('\n');
        for (const QString& line : lines) QVERIFY2(out.contains(line), qPrintable(r.out));
        if (lines.size() == 1) QCOMPARE(r.out, lines[0] + '\n');
        QCOMPARE(r.err, QStringList());
    }

    void a_wrong_command_line_shows_the_usage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        QTest::newRow("unknown long option")
            << QStringList{"--nosuch"} << "Unknown option 'nosuch'";
        QTest::newRow("unknown single-dash option") << QStringList{"-x"} << "Unknown option 'x'";
        QTest::newRow("a Qt option without its value")
            << QStringList{"-platform"} << "Missing value after";
        QTest::newRow("a stray argument")
            << QStringList{"card.txt"} << "unexpected argument 'card.txt'";
    }
    void a_wrong_command_line_shows_the_usage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        const Run r = run(arguments, {});
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QString());
        QVERIFY(!r.err.isEmpty());
        QVERIFY2(r.err[0].startsWith("bingo-caller: ") && r.err[0].contains(complaint),
                 qPrintable(r.err[0]));
        QVERIFY(r.err.contains("Usage: bingo-caller [options]"));
    }

    // Each failure is named for what it is; Qt's own options reach Qt.
    void without_a_window_the_program_says_why_and_fails_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Environment>("environment");
        QTest::addColumn<QString>("reason");
        QTest::newRow("DISPLAY not set")
            << QStringList{} << Environment{} << "no X display (DISPLAY=not set)";
        QTest::newRow("no server at DISPLAY")
            << QStringList{} << Environment{{"DISPLAY", ":987"}} << "no X display (DISPLAY=:987)";
        QTest::newRow("-display") << QStringList{"-display", ":986"} << Environment{}
                                  << "no X display (DISPLAY=:986)";
        QTest::newRow("-platform nosuch") << QStringList{"-platform", "nosuch"} << Environment{}
                                          << "Qt has no platform plugin \"nosuch\" (available: ";
        QTest::newRow("Wayland without a compositor")
            << QStringList{}
            << Environment{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "nosuch-0"}}
            << "no Wayland compositor (WAYLAND_DISPLAY=nosuch-0)";
        QTest::newRow("Wayland, then X")
            << QStringList{} << Environment{{"QT_QPA_PLATFORM", "wayland;xcb"}}
            << "no Wayland compositor (WAYLAND_DISPLAY=not set); no X display (DISPLAY=not set)";
        // A Wayland session with XWayland: X first, then Wayland, unless the
        // user chose. Without an X display Qt's own choice stands.
        const Environment session{{"WAYLAND_DISPLAY", "nosuch-0"},
                                  {"DISPLAY", ":987"},
                                  {"XDG_SESSION_TYPE", "wayland"},
                                  {"XDG_CURRENT_DESKTOP", "GNOME"}};
        QTest::newRow("a Wayland session with an X display")
            << QStringList{} << session
            << "no X display (DISPLAY=:987); no Wayland compositor (WAYLAND_DISPLAY=nosuch-0)";
        Environment native = session;
        native.insert("QT_QPA_PLATFORM", "wayland");
        QTest::newRow("a Wayland session, native Wayland chosen")
            << QStringList{} << native << "no Wayland compositor (WAYLAND_DISPLAY=nosuch-0)";
        QTest::newRow("a Wayland session, -platform wayland")
            << QStringList{"-platform", "wayland"} << session
            << "no Wayland compositor (WAYLAND_DISPLAY=nosuch-0)";
        Environment wayland_only = session;
        wayland_only.remove("DISPLAY");
        QTest::newRow("a Wayland session without an X display")
            << QStringList{} << wayland_only
            << "no Wayland compositor (WAYLAND_DISPLAY=nosuch-0); no X display (DISPLAY=not set)";
    }
    void without_a_window_the_program_says_why_and_fails() {
        QFETCH(QStringList, arguments);
        QFETCH(Environment, environment);
        QFETCH(QString, reason);
        const Run r = run(arguments, environment);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err.size(), 1);
        // The whole line, but for the list of plugins that follows a missing one.
        const QString line = "bingo-caller: cannot open a window: " + reason;
        QVERIFY2(reason.endsWith("(available: ") ? r.err[0].startsWith(line) : r.err[0] == line,
                 qPrintable(r.err[0]));
    }
};

QTEST_GUILESS_MAIN(EnvironmentTest)
#include "test_environment.moc"
