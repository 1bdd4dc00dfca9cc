// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a laptop's screen and a projector's, made as two RandR
// monitors of one X server: monitors unplugged, plugged in and resized during
// a game, the windows and the hall view kept on the screens that remain; no
// window larger than its screen on a scaled desktop; and the screen kept on
// while the hall view shows, by the X server's own screen saver and by the
// desktop's (xscreensaver) on a private session bus. Driven and read only
// from outside: every place and every blank is the X server's.
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>

#include "design.h"
#include "forms/random.h"
#include "program/program.h"
#include "qtview/colour.h"
#include "x_session.h"

// Xlib's macros clash with Qt's names: X11 comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

using e2e::Design;

const QRect laptop{0, 0, 1366, 768};
const QRect projector{1366, 0, 1024, 768};
// The two side by side: one screen the width of both.
const QSize both{2390, 768};

QString text(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The X server's screen saver, read through its MIT-SCREEN-SAVER extension.
class XScreenSaver {
  public:
    explicit XScreenSaver(const QString& display) {
        const QByteArray name = display.toLocal8Bit();
        d_ = XOpenDisplay(name.constData());
        int event = 0;
        int error = 0;
        if (d_ != nullptr && !XScreenSaverQueryExtension(d_, &event, &error)) {
            XCloseDisplay(d_);
            d_ = nullptr;
        }
    }
    ~XScreenSaver() {
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    XScreenSaver(const XScreenSaver&) = delete;
    XScreenSaver& operator=(const XScreenSaver&) = delete;
    bool ok() const { return d_ != nullptr; }
    // As `xset s SECONDS 0` sets it: blank after that many idle seconds.
    void set_timeout(int seconds) {
        XSetScreenSaver(d_, seconds, 0, DefaultBlanking, DefaultExposures);
        XSync(d_, False);
    }
    bool on() {
        XScreenSaverInfo info{};
        return XScreenSaverQueryInfo(d_, DefaultRootWindow(d_), &info) != 0 &&
               info.state == ScreenSaverOn;
    }
    // Whether xscreensaver has blanked the screen, as it tells every client
    // on the root window: the first number of _SCREENSAVER_STATUS is the
    // blank or lock it shows, 0 while the screen shows the desktop.
    bool desktop_blanked() {
        const Atom status = XInternAtom(d_, "_SCREENSAVER_STATUS", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const bool read =
            XGetWindowProperty(d_, DefaultRootWindow(d_), status, 0, 3, False, XA_INTEGER, &type,
                               &format, &count, &after, &data) == Success &&
            type == XA_INTEGER && format == 32 && count >= 1;
        const bool blanked = read && reinterpret_cast<const long*>(data)[0] != 0;
        if (data != nullptr) XFree(data);
        return blanked;
    }

  private:
    Display* d_ = nullptr;
};

}  // namespace

// What the desktop's screen saver has granted, as its D-Bus helper tells it
// (xscreensaver-systemd -verbose): a hold asked for, let go, or ended with
// the connection of the one who asked.
struct Holds {
    struct Hold {
        QString application;
        QString reason;
        QString cookie;
    };
    std::vector<Hold> held;  // granted and not let go
    QStringList let_go;      // by UnInhibit
    QStringList ended;       // by the asker leaving the bus

    void read(const QString& line) {
        static const QRegularExpression inhibited(
            R"re(: inhibited by "(.*)" \(.*\) with "(.*)" cookie "(\w+)")re");
        static const QRegularExpression uninhibited(R"re(: uninhibited by ".*" cookie "(\w+)")re");
        static const QRegularExpression died(R"re(: peer .* has died: uninhibiting (\w+))re");
        const auto granted = inhibited.match(line);
        const auto released = uninhibited.match(line);
        const auto gone = died.match(line);
        if (granted.hasMatch()) {
            held.push_back({granted.captured(1), granted.captured(2), granted.captured(3)});
        } else if (released.hasMatch()) {
            let_go << released.captured(1);
            forget(released.captured(1));
        } else if (gone.hasMatch()) {
            ended << gone.captured(1);
            forget(gone.captured(1));
        }
    }
    // A hold that application has, or none.
    const Hold* of(const QString& application) const {
        const auto h = std::find_if(held.begin(), held.end(),
                                    [&](const Hold& x) { return x.application == application; });
        return h == held.end() ? nullptr : &*h;
    }
    void forget(const QString& cookie) {
        std::erase_if(held, [&](const Hold& h) { return h.cookie == cookie; });
    }
};

// A desktop's own screen saver, xscreensaver, on the test's session bus: its
// helper owns org.freedesktop.ScreenSaver there and, while a hold lasts, tells
// the saver every 50 seconds that the user is there. The helper also holds
// off the system's sleep through systemd-logind and quits without it, so a
// logind runs too, on a private system bus with a /run/systemd of its own (a
// mount namespace), which takes root.
class DesktopScreenSaver {
  public:
    // Blanks after that many seconds without input.
    DesktopScreenSaver(const QString& display, const QString& session_bus, const QString& dir,
                       int timeout_s) {
        // The system bus: the session bus's configuration, without the
        // services it would start, lets logind take its name.
        system_bus_.setProgram("dbus-daemon");
        system_bus_.setArguments(
            {"--nofork", "--print-address=1", "--config-file=" + dir + "/bus.conf"});
        system_bus_.start();
        if (!system_bus_.waitForStarted(5000) || !system_bus_.waitForReadyRead(5000)) {
            error_ = "no private system bus";
            return;
        }
        const QString system_address = QString::fromUtf8(system_bus_.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", system_address);
        logind_.setProcessEnvironment(env);
        // No virtual terminals nor keys taken, nothing written to the
        // machine's /run/systemd: logind is there for its inhibitors only.
        logind_.setProgram("unshare");
        logind_.setArguments(
            {"--mount", "sh", "-c",
             "mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd &&"
             " mkdir /run/systemd/logind.conf.d &&"
             " printf '[Login]\\nNAutoVTs=0\\nReserveVT=0\\nHandlePowerKey=ignore\\n"
             "HandleSuspendKey=ignore\\nHandleHibernateKey=ignore\\nHandleLidSwitch=ignore\\n' >"
             " /run/systemd/logind.conf.d/quiet.conf && exec " SYSTEMD_LOGIND});
        logind_.setProcessChannelMode(QProcess::MergedChannels);
        logind_.start();
        struct Disconnect {
            ~Disconnect() { QDBusConnection::disconnectFromBus("desktop-system"); }
        } disconnect;
        QDBusConnection system = QDBusConnection::connectToBus(system_address, "desktop-system");
        // How many holds logind has, or -1 while it does not answer.
        const auto inhibitors = [&] {
            const QDBusMessage r = system.call(
                QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                               "org.freedesktop.login1.Manager", "ListInhibitors"));
            if (r.type() != QDBusMessage::ReplyMessage) return -1;
            const QDBusArgument list = r.arguments().value(0).value<QDBusArgument>();
            int n = 0;
            list.beginArray();
            while (!list.atEnd()) {
                QString what, who, why, mode;
                uint uid = 0, pid = 0;
                list.beginStructure();
                list >> what >> who >> why >> mode >> uid >> pid;
                list.endStructure();
                ++n;
            }
            list.endArray();
            return n;
        };
        if (!QTest::qWaitFor([&] { return inhibitors() >= 0; }, 10000)) {
            error_ = "systemd-logind did not start: " + logind_.readAll();
            return;
        }

        QFile config(dir + "/.xscreensaver");
        if (!config.open(QIODevice::WriteOnly)) {
            error_ = "cannot write " + config.fileName();
            return;
        }
        config.write(QString("timeout:\t0:%1:%2\nlock:\tFalse\nmode:\tblank\nsplash:\tFalse\n"
                             "fade:\tFalse\nunfade:\tFalse\ndpmsEnabled:\tFalse\n")
                         .arg(timeout_s / 60, 2, 10, QChar('0'))
                         .arg(timeout_s % 60, 2, 10, QChar('0'))
                         .toUtf8());
        config.close();
        env.insert("HOME", dir);
        env.insert("DISPLAY", display);
        env.insert("DBUS_SESSION_BUS_ADDRESS", session_bus);
        saver_.setProcessEnvironment(env);
        saver_.setProcessChannelMode(QProcess::MergedChannels);
        saver_.setProgram("xscreensaver");
        saver_.setArguments({"-no-splash", "-verbose"});
        saver_.start();
        // Up once its helper holds off sleep: it stays.
        if (!QTest::qWaitFor(
                [&] {
                    read();
                    return saver_.state() == QProcess::Running && inhibitors() > 0;
                },
                10000)) {
            error_ = "xscreensaver's D-Bus helper did not start: " + log_.join('\n');
        }
    }
    ~DesktopScreenSaver() {
        for (QProcess* p : {&saver_, &logind_, &system_bus_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(3000)) p->kill();
            p->waitForFinished(1000);
        }
    }
    DesktopScreenSaver(const DesktopScreenSaver&) = delete;
    DesktopScreenSaver& operator=(const DesktopScreenSaver&) = delete;

    QString error() const { return error_; }
    // The holds its D-Bus helper has told of so far.
    Holds& holds() {
        read();
        return holds_;
    }
    // What its D-Bus helper has told so far.
    QString log() const { return log_.filter("xscreensaver-systemd:").join('\n'); }

  private:
    void read() {
        saver_.waitForReadyRead(0);
        while (saver_.canReadLine()) {
            const QString line = QString::fromUtf8(saver_.readLine()).trimmed();
            log_ << line;
            holds_.read(line);
        }
    }

    QProcess system_bus_;
    QProcess logind_;
    QProcess saver_;
    QString error_;
    QStringList log_;
    Holds holds_;
};

class ScreensTest : public QObject {
    Q_OBJECT

    Design design_;
    std::unique_ptr<e2e::XSession> x_;
    std::unique_ptr<e2e::App> app_;
    bool window_manager_ = true;

    XWindow window(const QString& title) {
        const auto ws = x_->windows_named(title);
        return ws.empty() ? 0 : ws.front();
    }
    QRect frame(const QString& title) {
        const XWindow w = window(title);
        return w == 0 ? QRect() : x_->frame(w);
    }
    bool within(const QString& title, const QRect& screen) {
        const QRect f = frame(title);
        return !f.isEmpty() && screen.contains(f);
    }
    QString where(const QString& title) { return title + " at " + text(frame(title)); }

    // A laptop and, right of it, a projector; the caller on the laptop with
    // its keyboard.
    void start(bool window_manager, const QStringList& env = {}) {
        window_manager_ = window_manager;
        x_ = std::make_unique<e2e::XSession>(both, window_manager);
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
        QVERIFY(x_->set_monitor("LAPTOP", laptop, true));
        QVERIFY(x_->set_monitor("PROJ", projector));
        launch(env);
    }
    void launch(const QStringList& env = {}) {
        app_ = std::make_unique<e2e::App>(
            *x_, qEnvironmentVariable("BINGO_E2E_BINARY", QStringLiteral(BINGO_BINARY)), env);
        QVERIFY2(app_->running(), "the program did not start");
        QVERIFY(e2e::XSession::wait_for(
            [&] { return window("VOLKEP") != 0 && x_->viewable(window("VOLKEP")); }, 10000));
        x_->activate(window("VOLKEP"));
        QVERIFY(e2e::XSession::wait_for([&] { return x_->has_keyboard(window("VOLKEP")); }, 5000));
    }
    // Moves a window's frame to that corner, as its user drags it.
    void drag(const QString& title, const QPoint& to) {
        const XWindow w = window(title);
        if (window_manager_) {
            x_->move(w, to);
        } else {
            x_->place(w, to);
        }
        QVERIFY2(e2e::XSession::wait_for([&] { return frame(title).topLeft() == to; }, 5000),
                 qPrintable(where(title)));
    }
    // A draw by Space, heard as the bell of the commit.
    void draw() {
        x_->activate(window("VOLKEP"));
        QVERIFY(e2e::XSession::wait_for([&] { return x_->has_keyboard(window("VOLKEP")); }, 5000));
        x_->take_bells();
        x_->key("space");
        std::size_t rang = 0;
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                rang += x_->take_bells().size();
                return rang >= 9;
            },
            5000));
    }
    // The k-th ball of the history strip in a ball's colour: the game is as
    // it was. The caller at rest, its client below the menu bar.
    bool history_shown(int k) {
        const QRect g = x_->geometry(window("VOLKEP"));
        const QPoint client(g.left(), g.bottom() + 1 - qRound(design_.client().height()));
        const QRect cell =
            qtview::to_pixels(bingo::Form1::history_cell_on_client(k)).toRect().translated(client);
        const QColor c = e2e::dominant(x_->grab(cell), QRect(QPoint(0, 0), cell.size()));
        return std::any_of(
            bingo::column_scheme.begin(), bingo::column_scheme.end(), [&](const auto& look) {
                return QColor(look.fill.red(), look.fill.green(), look.fill.blue()) == c;
            });
    }

  private slots:
    void cleanup() {
        if (x_ != nullptr) e2e::keep_screenshot_of_failure(*x_);
        app_.reset();
        x_.reset();
    }

    void windows_move_onto_the_screens_that_remain_data() {
        QTest::addColumn<bool>("window_manager");
        QTest::newRow("openbox") << true;
        QTest::newRow("no window manager") << false;
    }
    void windows_move_onto_the_screens_that_remain() {
        QFETCH(bool, window_manager);
        start(window_manager);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(within("VOLKEP", laptop), qPrintable(where("VOLKEP")));
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([&] { return window("CARD") != 0; }, 5000));
        QVERIFY(e2e::XSession::wait_for([&] { return x_->viewable(window("CARD")); }, 5000));
        draw();
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(0); }, 2000));

        // The caller wholly on the projector, the card across both screens.
        drag("VOLKEP", projector.topLeft() + QPoint(200, 100));
        drag("CARD", {1200, 300});
        QVERIFY(x_->remove_monitor("PROJ"));
        QVERIFY2(e2e::XSession::wait_for([&] { return within("VOLKEP", laptop); }, 5000),
                 qPrintable(where("VOLKEP")));
        QVERIFY2(e2e::XSession::wait_for([&] { return within("CARD", laptop); }, 5000),
                 qPrintable(where("CARD")));
        // Moved no further than onto the screen: to its right edge. (openbox
        // may move a window itself first when its monitor goes, a title bar's
        // height up.)
        QCOMPARE(frame("VOLKEP").right(), laptop.right());
        QCOMPARE(frame("CARD").right(), laptop.right());
        if (!window_manager) {
            QCOMPARE(frame("VOLKEP").top(), 100);
            QCOMPARE(frame("CARD").top(), 300);
        }
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(0); }, 2000));
        QVERIFY(!history_shown(1));

        // A projector of another resolution plugged in and the caller put on
        // it; then it changes resolution, which Qt 6.4 sees here as the
        // monitor going and coming back: the caller onto the laptop, wholly,
        // and left there.
        const QRect other{1366, 0, 800, 600};
        QVERIFY(x_->set_monitor("PROJ", other));
        drag("VOLKEP", other.topLeft() + QPoint(50, 50));
        QVERIFY(x_->remove_monitor("PROJ"));
        QVERIFY2(e2e::XSession::wait_for([&] { return within("VOLKEP", laptop); }, 5000),
                 qPrintable(where("VOLKEP")));
        QVERIFY(x_->set_monitor("PROJ", {1366, 0, 640, 400}));
        QVERIFY2(within("VOLKEP", laptop), qPrintable(where("VOLKEP")));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(0); }, 2000));
        // The game goes on where it was.
        draw();
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(1); }, 2000));

        // The caller on the projector, which is unplugged while a small
        // screen shows that part of the desktop: the caller goes onto the
        // small one, which shows most of it, at the largest size that fits.
        QVERIFY(x_->set_monitor("PROJ", projector));
        drag("VOLKEP", projector.topLeft() + QPoint(100, 100));
        const QRect small{1366, 0, 640, 400};
        QVERIFY(x_->set_monitor("SMALL", small));
        QVERIFY(x_->remove_monitor("PROJ"));
        QVERIFY2(e2e::XSession::wait_for([&] { return within("VOLKEP", small); }, 5000),
                 qPrintable(where("VOLKEP")));
        QVERIFY(x_->geometry(window("VOLKEP")).width() < 692);
        QVERIFY(app_->running());
    }

    // Where no window manager frames the windows, a window moved partly off
    // its screen stays where it went: a move with no frame around the window
    // is no framing to fit the window again at, nor a place to pull it onto
    // its screen from. (mutter 48 reports a window it has just mapped at the
    // screen's corner for a moment before it frames it; pulled onto the work
    // area from there, the caller stayed in that corner.)
    void a_window_moved_with_no_frame_stays_where_it_went() {
        start(false);
        if (QTest::currentTestFailed()) return;
        drag("VOLKEP", {200, -40});
        // The draw shows that the program has taken the move in.
        draw();
        QCOMPARE(frame("VOLKEP").topLeft(), QPoint(200, -40));
    }

    void the_hall_view_follows_the_screens_data() {
        QTest::addColumn<bool>("window_manager");
        QTest::newRow("openbox") << true;
        QTest::newRow("no window manager") << false;
    }
    void the_hall_view_follows_the_screens() {
        QFETCH(bool, window_manager);
        start(window_manager);
        if (QTest::currentTestFailed()) return;
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([&] { return window("CARD") != 0; }, 5000));
        draw();
        drag("VOLKEP", projector.topLeft() + QPoint(300, 150));
        x_->activate(window("VOLKEP"));
        QVERIFY(e2e::XSession::wait_for([&] { return x_->has_keyboard(window("VOLKEP")); }, 5000));
        const XWindow caller = window("VOLKEP");
        // With two screens F11 shows the room view on the other one, here the
        // laptop, and the caller stays where it is.
        const QRect placed = x_->geometry(caller);
        const auto room_on = [&](const QRect& screen) {
            for (XWindow w : x_->windows_named("VOLKEP")) {
                if (w != caller && x_->viewable(w) && x_->geometry(w) == screen) return true;
            }
            return false;
        };
        x_->key("F11");
        QVERIFY(e2e::XSession::wait_for([&] { return room_on(laptop); }, 5000));
        QCOMPARE(x_->geometry(caller), placed);

        // Unplugged: the caller comes onto the laptop, and the room view,
        // left no screen but the caller's, goes; Esc ends it.
        QVERIFY(x_->remove_monitor("PROJ"));
        QVERIFY2(e2e::XSession::wait_for(
                     [&] {
                         return within("VOLKEP", laptop) && x_->geometry(caller).width() == 692 &&
                                !room_on(laptop);
                     },
                     5000),
                 qPrintable(where("VOLKEP")));
        x_->key("Escape");
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(0); }, 2000));

        // A projector plugged in under the hall view on the laptop: the view
        // stays where it is, and Esc leaves the caller and the card on the
        // laptop.
        x_->key("F11");
        QVERIFY(e2e::XSession::wait_for([&] { return x_->geometry(caller) == laptop; }, 5000));
        QVERIFY(x_->set_monitor("PROJ", projector));
        x_->key("Escape");
        QVERIFY2(
            e2e::XSession::wait_for(
                [&] { return within("VOLKEP", laptop) && x_->geometry(caller).width() == 692; },
                5000),
            qPrintable(where("VOLKEP")));
        QVERIFY2(within("CARD", laptop), qPrintable(where("CARD")));
        QVERIFY(e2e::XSession::wait_for([&] { return history_shown(0); }, 2000));
        QVERIFY(!history_shown(1));
        QVERIFY(app_->running());
    }

    // The README's recipe, a desktop at twice the scale, on a 1024 x 768
    // projector: 1384 x 884 device pixels would not fit.
    void no_window_opens_larger_than_its_screen() {
        window_manager_ = true;
        const QRect screen{0, 0, 1024, 768};
        x_ = std::make_unique<e2e::XSession>(screen.size(), true);
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
        x_->set_resources("Xft.dpi:\t192\n");
        launch();
        if (QTest::currentTestFailed()) return;
        QVERIFY2(e2e::XSession::wait_for([&] { return within("VOLKEP", screen); }, 5000),
                 qPrintable(where("VOLKEP")));
        // As large as fits, not smaller: it nearly fills one way.
        QVERIFY2(frame("VOLKEP").width() > screen.width() - 8 ||
                     frame("VOLKEP").height() > screen.height() - 8,
                 qPrintable(where("VOLKEP")));
        QVERIFY(x_->open_menu("c"));
        x_->key("Return");
        QVERIFY(e2e::XSession::wait_for([&] { return within("CARD", screen); }, 5000));
        // The draw button where it is drawn, on the screen: a click draws.
        x_->activate(window("VOLKEP"));
        x_->take_bells();
        const QRect g = x_->geometry(window("VOLKEP"));
        const bingo::Form1& f = design_.program.main();
        const double scale = g.width() / qtview::to_pixels({0, 0, f.client_width(), 0}).width();
        const QRectF button = qtview::to_pixels(f.Command1.rect());
        const QPoint at(
            g.left() + qRound(button.center().x() * scale),
            g.bottom() + 1 -
                qRound(qtview::to_pixels({0, 0, 0, f.client_height()}).height() * scale) +
                qRound(button.center().y() * scale));
        QVERIFY(screen.contains(at));
        x_->click(at);
        QVERIFY(e2e::XSession::wait_for([&] { return !x_->take_bells().empty(); }, 3000));
        QVERIFY(app_->running());
    }

    // The X server's saver set to two seconds: with no input for longer, it
    // blanks the windowed program's screen, never the hall view's, and again
    // once the hall view ends. The desktop's own screen saver (xscreensaver)
    // is asked to hold off as the view begins and to let go as it ends, with
    // the desktop portal running (the real xdg-desktop-portal with its GTK
    // backend, whose own call to the screen saver is refused: it names no
    // application) and without one; a program that dies lets go with its
    // connection. With the portal, the hall view is left without input for
    // longer than the desktop's saver waits: it stays off, and blanks once the
    // program is gone. The same for the room view, on a projector beside the
    // laptop.
    void the_screen_stays_on_while_the_hall_view_shows_data() {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("room_view");
        QTest::addColumn<bool>("past_the_desktops_timeout");
        QTest::newRow("the session's screen saver") << false << false << false;
        QTest::newRow("the desktop portal") << true << false << true;
        QTest::newRow("the room view, the session's screen saver") << false << true << false;
    }
    void the_screen_stays_on_while_the_hall_view_shows() {
        QFETCH(bool, portal);
        QFETCH(bool, room_view);
        QFETCH(bool, past_the_desktops_timeout);
        if (geteuid() != 0) {
            QSKIP("the desktop's screen saver needs systemd-logind, which runs here only as root");
        }
        window_manager_ = true;
        x_ = std::make_unique<e2e::XSession>(room_view ? both : QSize(1024, 768), true);
        QVERIFY2(x_->ok() && x_->error().isEmpty(), qPrintable(x_->error()));
        if (room_view) {
            QVERIFY(x_->set_monitor("LAPTOP", laptop, true));
            QVERIFY(x_->set_monitor("PROJ", projector));
        }

        // A private session bus: with the desktop's services it may start
        // (the portal among them), or with none but those that run.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The portal's document store leaves a folder without write access.
        struct Writable {
            QString path;
            ~Writable() { QProcess::execute("chmod", {"-R", "u+w", path}); }
        } writable{dir.path()};
        // The session bus's own configuration, without the services it
        // would start.
        {
            QFile standard("/usr/share/dbus-1/session.conf");
            QVERIFY(standard.open(QIODevice::ReadOnly));
            QFile config(dir.filePath("bus.conf"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(standard.readAll().replace("<standard_session_servicedirs />", ""));
        }
        QProcess bus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", x_->display_name());
        env.insert("XDG_CURRENT_DESKTOP", "GNOME");
        env.insert("XDG_RUNTIME_DIR", dir.path());
        bus.setProcessEnvironment(env);
        QStringList arguments{"--nofork", "--print-address=1"};
        if (portal) {
            QVERIFY2(QFile::exists("/usr/libexec/xdg-desktop-portal") &&
                         QFile::exists("/usr/libexec/xdg-desktop-portal-gtk"),
                     "the portal needs xdg-desktop-portal and xdg-desktop-portal-gtk");
            arguments << "--session";
        } else {
            arguments << "--config-file=" + dir.filePath("bus.conf");
        }
        bus.setProgram("dbus-daemon");
        bus.setArguments(arguments);
        bus.start();
        QVERIFY(bus.waitForStarted(5000));
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        // More than the 50 seconds between the helper's reminders.
        constexpr int desktop_timeout_s = 60;
        DesktopScreenSaver desktop(x_->display_name(), address, dir.path(), desktop_timeout_s);
        QVERIFY2(desktop.error().isEmpty(), qPrintable(desktop.error()));
        const auto holds = [&]() -> Holds& { return desktop.holds(); };

        // xscreensaver turns the X server's saver off as it starts.
        XScreenSaver x_saver(x_->display_name());
        QVERIFY(x_saver.ok());
        x_saver.set_timeout(2);
        launch({"DBUS_SESSION_BUS_ADDRESS=" + address});
        if (QTest::currentTestFailed()) return;
        constexpr int longer_ms = 6000;  // three times the X server saver's timeout
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the windowed program's screen did not blank");

        const XWindow caller = window("VOLKEP");
        x_->key("F11");
        QElapsedTimer idle;
        idle.start();
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                if (!room_view) return x_->geometry(caller) == QRect(0, 0, 1024, 768);
                for (XWindow w : x_->windows_named("VOLKEP")) {
                    if (w != caller && x_->viewable(w) && x_->geometry(w) == projector) return true;
                }
                return false;
            },
            5000));
        const auto programs = [&] { return holds().of("bingo-caller"); };
        QVERIFY2(QTest::qWaitFor([&] { return programs() != nullptr; }, 5000),
                 qPrintable(desktop.log()));
        QVERIFY(!programs()->reason.isEmpty());
        const QString cookie = programs()->cookie;
        // The portal, started by the first call, asked too.
        if (portal) {
            QDBusConnection c = QDBusConnection::connectToBus(address, "portal-check");
            QVERIFY2(
                QTest::qWaitFor(
                    [&] {
                        return c.interface()->isServiceRegistered("org.freedesktop.portal.Desktop");
                    },
                    20000),
                "the program did not ask the desktop portal");
            QDBusConnection::disconnectFromBus("portal-check");
        }
        QVERIFY2(!e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the hall view's screen blanked");
        if (past_the_desktops_timeout) {
            // Without the hold the desktop's saver blanks a minute after F11.
            const int past_ms = (desktop_timeout_s + 15) * 1000 - int(idle.elapsed());
            QVERIFY2(!e2e::XSession::wait_for(
                         [&] { return x_saver.desktop_blanked() || x_saver.on(); }, past_ms),
                     "the desktop's screen saver blanked the hall view");
        }

        x_->key("Escape");
        QVERIFY2(QTest::qWaitFor([&] { return holds().held.empty(); }, 5000),
                 qPrintable(desktop.log()));
        QVERIFY2(holds().let_go.contains(cookie), qPrintable(desktop.log()));
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the screen did not blank after the hall view");

        // Held again, and the program killed: the hold ends with its
        // connection, and the X server forgets the suspension of a client
        // gone.
        x_->activate(caller);
        x_->key("F11");
        QVERIFY2(QTest::qWaitFor([&] { return programs() != nullptr; }, 5000),
                 qPrintable(desktop.log()));
        const QString again = programs()->cookie;
        QVERIFY(!e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms));
        app_.reset();
        QVERIFY2(QTest::qWaitFor([&] { return holds().held.empty(); }, 5000),
                 qPrintable(desktop.log()));
        QVERIFY2(holds().ended.contains(again), qPrintable(desktop.log()));
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the screen did not blank after the program ended");
        if (past_the_desktops_timeout) {
            // Nothing tells the desktop's saver that the user is there any
            // more: it blanks within its timeout.
            QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.desktop_blanked(); },
                                             (desktop_timeout_s + 15) * 1000),
                     "the desktop's screen saver did not blank after the program ended");
        }
        bus.terminate();
        bus.waitForFinished(3000);
    }
};

QTEST_GUILESS_MAIN(ScreensTest)
#include "test_screens.moc"
