// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a laptop's screen and a projector's, made as two RandR
// monitors of one X server: monitors unplugged, plugged in and resized during
// a game, the windows and the hall view kept on the screens that remain; no
// window larger than its screen on a scaled desktop; and the screen kept on
// while the hall view shows, by the X server's own screen saver and by the
// session's screen saver service on a private bus. Driven and read only from
// outside: every place is the X server's.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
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

  private:
    Display* d_ = nullptr;
};

}  // namespace

// What a desktop's service that holds off idleness has granted.
struct Holds {
    struct Hold {
        QString client;  // the unique bus name of the caller
        QString application;
        QString reason;
        uint cookie = 0;
    };
    std::vector<Hold> held;  // granted and not let go
    std::vector<uint> let_go;
    uint last = 0;

    uint grant(const QString& client, const QString& application, const QString& reason) {
        held.push_back({client, application, reason, ++last});
        return last;
    }
    void release(uint cookie) {
        let_go.push_back(cookie);
        std::erase_if(held, [&](const Hold& h) { return h.cookie == cookie; });
    }
    // A screen saver service ends the holds of a client that leaves the bus.
    void client_gone(const QString& client) {
        std::erase_if(held, [&](const Hold& h) { return h.client == client; });
    }
};

// The session's screen saver service, as the program, or the desktop
// portal's GTK backend on its behalf, meets it on the bus. No desktop's own
// service runs headless here with that name and a working Inhibit (Debian
// 12's mate-screensaver answers only as org.mate.ScreenSaver,
// gnome-screensaver 3.6 has no Inhibit, KWin's screen locker does not start
// as root, and GNOME's proxy for it passes the hold to gnome-session, which
// would need another systemd): the test answers in its place and notes what
// it is asked.
class ScreenSaverService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

  public:
    Holds holds;

  public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason) {
        return holds.grant(message().service(), application, reason);
    }
    Q_SCRIPTABLE void UnInhibit(uint cookie) { holds.release(cookie); }
};

// A desktop portal's backend for holding idleness off that cannot hold it:
// the real xdg-desktop-portal hands it each request and, as it refuses, ends
// the request with a response other than 0. (The GTK backend never refuses:
// when no screen saver answers it, it grants the request all the same.)
class RefusingInhibitBackend final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.impl.portal.Inhibit")

  public:
    static constexpr const char* name = "org.freedesktop.impl.portal.BingoRefusing";
    int asked = 0;

  public slots:
    Q_SCRIPTABLE void Inhibit(const QDBusObjectPath&, const QString&, const QString&, uint,
                              const QVariantMap&) {
        ++asked;
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("idleness is not held off here"));
    }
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
    // once the hall view ends. The desktop is asked to hold off as the view
    // begins and let go as it ends, through the desktop portal where one
    // runs (the real xdg-desktop-portal with its GTK backend, which asks the
    // screen saver service in turn), else the session's screen saver service
    // itself; a program that dies lets go with its connection. The same for
    // the room view, on a projector beside the laptop. A portal whose
    // backend cannot hold idleness off answers the request later, with a
    // refusal: the program then asks the session's screen saver itself.
    void the_screen_stays_on_while_the_hall_view_shows_data() {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<bool>("portal_refuses");
        QTest::addColumn<bool>("room_view");
        QTest::newRow("the session's screen saver") << false << false << false;
        QTest::newRow("the desktop portal") << true << false << false;
        QTest::newRow("the desktop portal, its backend refusing") << true << true << false;
        QTest::newRow("the room view, the session's screen saver") << false << false << true;
    }
    void the_screen_stays_on_while_the_hall_view_shows() {
        QFETCH(bool, portal);
        QFETCH(bool, portal_refuses);
        QFETCH(bool, room_view);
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
            if (portal_refuses) {
                // The portal started on this bus finds no backend but the
                // refusing one.
                QVERIFY(QDir(dir.path()).mkdir("portals"));
                QFile file(dir.filePath("portals/refusing.portal"));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray("[portal]\nDBusName=") + RefusingInhibitBackend::name +
                           "\nInterfaces=org.freedesktop.impl.portal.Inhibit\nUseIn=GNOME\n");
                file.close();
                env.insert("XDG_DESKTOP_PORTAL_DIR", dir.filePath("portals"));
                bus.setProcessEnvironment(env);
            }
        } else {
            // The session bus's own configuration, without the services it
            // would start.
            QFile standard("/usr/share/dbus-1/session.conf");
            QVERIFY(standard.open(QIODevice::ReadOnly));
            QFile config(dir.filePath("bus.conf"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(standard.readAll().replace("<standard_session_servicedirs />", ""));
            config.close();
            arguments << "--config-file=" + config.fileName();
        }
        bus.setProgram("dbus-daemon");
        bus.setArguments(arguments);
        bus.start();
        QVERIFY(bus.waitForStarted(5000));
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        ScreenSaverService saver;
        Holds& holds = saver.holds;
        RefusingInhibitBackend refusing;
        // The services leave the bus, and the bus ends, however the test
        // ends: the next one makes them anew.
        struct Services {
            ScreensTest& test;
            QProcess& bus;
            ~Services() {
                test.gone_ = nullptr;
                QDBusConnection::disconnectFromBus("services");
                bus.terminate();
                bus.waitForFinished(3000);
            }
        } services{*this, bus};
        {
            QDBusConnection c = QDBusConnection::connectToBus(address, "services");
            QVERIFY(c.isConnected());
            QVERIFY(c.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                     QDBusConnection::ExportScriptableSlots));
            QVERIFY(c.registerService("org.freedesktop.ScreenSaver"));
            if (portal_refuses) {
                QVERIFY(c.registerObject("/org/freedesktop/portal/desktop", &refusing,
                                         QDBusConnection::ExportScriptableSlots));
                QVERIFY(c.registerService(RefusingInhibitBackend::name));
            }
            QVERIFY(c.connect("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameOwnerChanged", this,
                              SLOT(name_owner_changed(QString, QString, QString))));
            gone_ = [&](const QString& client) { holds.client_gone(client); };
        }

        XScreenSaver x_saver(x_->display_name());
        QVERIFY(x_saver.ok());
        x_saver.set_timeout(2);
        launch({"DBUS_SESSION_BUS_ADDRESS=" + address});
        if (QTest::currentTestFailed()) return;
        constexpr int longer_ms = 6000;  // three times the saver's timeout
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the windowed program's screen did not blank");

        const XWindow caller = window("VOLKEP");
        x_->key("F11");
        QVERIFY(e2e::XSession::wait_for(
            [&] {
                if (!room_view) return x_->geometry(caller) == QRect(0, 0, 1024, 768);
                for (XWindow w : x_->windows_named("VOLKEP")) {
                    if (w != caller && x_->viewable(w) && x_->geometry(w) == projector) return true;
                }
                return false;
            },
            5000));
        // The portal is started by the first call: it may take a while.
        QVERIFY(QTest::qWaitFor([&] { return holds.held.size() == 1; }, 20000));
        QVERIFY(!holds.held.front().reason.isEmpty());
        // Asked by the program itself, or by the portal for it; after the
        // portal's backend refused, by the program.
        QCOMPARE(holds.held.front().application == QStringLiteral("bingo-caller"),
                 !portal || portal_refuses);
        QCOMPARE(refusing.asked, portal_refuses ? 1 : 0);
        const uint cookie = holds.held.front().cookie;
        QVERIFY2(!e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the hall view's screen blanked");

        x_->key("Escape");
        QVERIFY(QTest::qWaitFor([&] { return holds.held.empty(); }, 5000));
        QCOMPARE(holds.let_go, std::vector<uint>{cookie});
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the screen did not blank after the hall view");

        // Held again, and the program killed: the hold ends with its
        // connection, and the X server forgets the suspension of a client
        // gone.
        x_->activate(caller);
        x_->key("F11");
        QVERIFY(QTest::qWaitFor([&] { return holds.held.size() == 1; }, 5000));
        QVERIFY(!e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms));
        app_.reset();
        QVERIFY(QTest::qWaitFor([&] { return holds.held.empty(); }, 5000));
        QVERIFY2(e2e::XSession::wait_for([&] { return x_saver.on(); }, longer_ms),
                 "the screen did not blank after the program ended");
    }

  public slots:
    void name_owner_changed(const QString& name, const QString&, const QString& now) {
        if (gone_ && now.isEmpty()) gone_(name);
    }

  private:
    std::function<void(const QString&)> gone_;
};

QTEST_GUILESS_MAIN(ScreensTest)
#include "test_screens.moc"
