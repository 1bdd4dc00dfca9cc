// The real program where the desktop is missing: it says so in one line and
// leaves with a failure status, without crashing.
#include <QProcess>
#include <QTest>

class EnvironmentTest : public QObject {
    Q_OBJECT

  private slots:
    void without_a_display_the_program_says_so_and_fails_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("DISPLAY not set") << QString();
        QTest::newRow("no server at DISPLAY") << QString(":987");
    }
    void without_a_display_the_program_says_so_and_fails() {
        QFETCH(QString, display);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(v);
        if (!display.isEmpty()) env.insert("DISPLAY", display);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(BINGO_BINARY), {});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);  // no crash, no abort
        QCOMPARE(p.exitCode(), 1);
        const QStringList lines =
            QString::fromLocal8Bit(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith("bingo-caller: cannot open a window"));
        QVERIFY(lines[0].contains(display.isEmpty() ? QString("not set") : display));
    }
};

QTEST_GUILESS_MAIN(EnvironmentTest)
#include "test_environment.moc"
