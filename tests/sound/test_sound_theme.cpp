// SPDX-License-Identifier: GPL-3.0-or-later
// Where the event sound is found in the desktop's sound themes: the theme's
// stereo directories before any other profile, the themes it inherits, the
// default theme, sounds outside any theme, the personal data directory first,
// an event a theme turns off, shorter names for a name with dashes, and a
// loop of inheritance that ends.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "sound/sound_theme.h"

class SoundThemeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    void file(const QString& path, const QByteArray& text = {}) {
        const QString full = dir_.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    void theme(const QString& data, const QString& name, const QByteArray& head,
               const QByteArray& sections = "[stereo]\nOutputProfile=stereo\n") {
        file(data + "/sounds/" + name + "/index.theme",
             "[Sound Theme]\nName=" + name.toUtf8() + "\n" + head + "\n" + sections);
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The default theme, in the system's data directory.
        theme("system", "freedesktop", "Directories=stereo");
        file("system/sounds/freedesktop/stereo/bell.oga");
        file("system/sounds/freedesktop/stereo/complete.oga");
        // A theme whose own directories have no bell for stereo: its
        // surround one does, and its parent has one in stereo.
        theme("system", "child", "Directories=surround,stereo\nInherits=parent",
              "[surround]\nOutputProfile=5.1\n\n[stereo]\nOutputProfile=stereo\n");
        file("system/sounds/child/surround/bell.oga");
        file("system/sounds/child/stereo/message.wav");
        theme("system", "parent", "Directories=stereo");
        file("system/sounds/parent/stereo/bell.wav");
        // A theme that turns the bell off.
        theme("system", "quiet", "Directories=stereo");
        file("system/sounds/quiet/stereo/bell.disabled");
        // Two themes that inherit each other and have no bell.
        theme("system", "loop-a", "Directories=stereo\nInherits=loop-b");
        theme("system", "loop-b", "Directories=stereo\nInherits=loop-a");
        // A sound outside any theme, in the second data directory.
        file("other/sounds/dialog-warning.wav");
        // The user's own copy of the parent theme's bell comes first.
        theme("home", "mine", "Directories=stereo");
        file("home/sounds/mine/stereo/bell.ogg");
        file("system/sounds/mine/stereo/bell.oga");
        qputenv("XDG_DATA_HOME", dir_.filePath("home").toLocal8Bit());
        qputenv("XDG_DATA_DIRS",
                (dir_.filePath("system") + ":" + dir_.filePath("other") + ":relative/ignored")
                    .toLocal8Bit());
    }

    void the_sound_of_an_event_is_found_where_the_themes_put_it_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("path");  // under the fixture; empty: none
        QTest::addColumn<bool>("disabled");
        QTest::newRow("the default theme") << ""
                                           << "bell"
                                           << "system/sounds/freedesktop/stereo/bell.oga" << false;
        QTest::newRow("stereo before surround, then the parent")
            << "child"
            << "bell"
            << "system/sounds/parent/stereo/bell.wav" << false;
        QTest::newRow("the theme's own before its parent")
            << "child"
            << "message"
            << "system/sounds/child/stereo/message.wav" << false;
        QTest::newRow("the default theme after the inherited ones")
            << "child"
            << "complete"
            << "system/sounds/freedesktop/stereo/complete.oga" << false;
        QTest::newRow("a theme that does not exist")
            << "nosuch"
            << "bell"
            << "system/sounds/freedesktop/stereo/bell.oga" << false;
        QTest::newRow("a name that is a path")
            << "../child"
            << "bell"
            << "system/sounds/freedesktop/stereo/bell.oga" << false;
        QTest::newRow("turned off") << "quiet"
                                    << "bell"
                                    << "" << true;
        QTest::newRow("a loop of inheritance")
            << "loop-a"
            << "bell"
            << "system/sounds/freedesktop/stereo/bell.oga" << false;
        QTest::newRow("a shorter name") << "child"
                                        << "bell-window-system"
                                        << "system/sounds/parent/stereo/bell.wav" << false;
        QTest::newRow("outside any theme") << "child"
                                           << "dialog-warning"
                                           << "other/sounds/dialog-warning.wav" << false;
        QTest::newRow("the user's data first") << "mine"
                                               << "bell"
                                               << "home/sounds/mine/stereo/bell.ogg" << false;
        QTest::newRow("nowhere") << "child"
                                 << "no-such-event"
                                 << "" << false;
    }
    void the_sound_of_an_event_is_found_where_the_themes_put_it() {
        QFETCH(QString, theme);
        QFETCH(QString, event);
        QFETCH(QString, path);
        QFETCH(bool, disabled);
        const sound::ThemeSound found =
            sound::find_theme_sound(theme.toStdString(), event.toStdString());
        QCOMPARE(QString::fromStdString(found.path),
                 path.isEmpty() ? QString() : dir_.filePath(path));
        QCOMPARE(found.disabled, disabled);
    }
};

QTEST_GUILESS_MAIN(SoundThemeTest)
#include "test_sound_theme.moc"
