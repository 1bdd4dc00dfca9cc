// SPDX-License-Identifier: GPL-3.0-or-later
#include "x_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <map>

// Xlib's macros (Status, Bool, None ...) clash with Qt's names: X11 comes last.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace e2e {

namespace {

// False lets the server create a name it does not know yet, so asking before the window manager
// has used a name works too.
Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// A property that lists windows (or, of that kind, atoms).
std::vector<unsigned long> window_list(Display* d, XWindow w, const char* property,
                                       Atom kind = XA_WINDOW) {
    // A missing property, or one of another type, leaves count at 0, and the caller gets an empty
    // list.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, atom(d, property), 0, 1024, False, kind, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands out format 32 items as longs, even where a long has 64 bits, so they must not
        // be read as 32-bit integers.
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        out.assign(ids, ids + count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

QString window_title(Display* d, XWindow w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString title;
    // The length limit counts 32-bit units, so up to 4096 bytes of title are read. A window
    // without this property, or one already gone, has an empty title.
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_NAME"), 0, 1024, False, atom(d, "UTF8_STRING"),
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(count));
    }
    if (data != nullptr) XFree(data);
    return title;
}

// Requests to the window manager go to the root window with these two event masks, which is where
// it listens for them. The window meant is named inside the message. The call does not wait for
// the request to be carried out.
void send_root_message(Display* d, XWindow w, const char* type, long l0, long l1) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(d, type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &e);
    XFlush(d);
}

// The window's parent, or 0 where the server cannot tell (it went away).
XWindow parent_of(Display* display, XWindow w) {
    // XQueryTree also allocates the list of children, which has to be freed although only the
    // parent is wanted.
    XWindow root = 0;
    XWindow parent = 0;
    XWindow* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &n) == 0) return 0;
    if (children != nullptr) XFree(children);
    return parent;
}

}  // namespace

bool XSession::wait_for(const std::function<bool()>& cond, int timeout_ms, int poll_ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tried before the time is looked at, so it runs at least once and again
    // after each sleep. The timeout bounds only the waiting between tries: a condition that itself
    // blocks can make the call last longer.
    while (!cond()) {
        if (t.elapsed() > timeout_ms) return false;
        QThread::msleep(static_cast<unsigned long>(poll_ms));
    }
    return true;
}

XSession::XSession(QSize screen, bool window_manager)
    : screen_(screen), window_manager_(window_manager) {
    // The server picks a free display number itself and tells it: two
    // sessions started at once cannot both take the same one.
    xvfb_.setProgram("Xvfb");
    const QString size = QString("%1x%2x24").arg(screen.width()).arg(screen.height());
    // The display number is written to descriptor 1, the standard output that is read below. With
    // -noreset the server keeps its state when its last client leaves, so a test may start one
    // program after another.
    xvfb_.setArguments({"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp", "-noreset"});
    xvfb_.setStandardErrorFile(QDir::current().filePath("xvfb.log"));
    xvfb_.start();
    if (!xvfb_.waitForStarted(5000)) {
        error_ = "Xvfb did not start";
        return;
    }
    wait_for(
        [this] {
            // Nothing runs an event loop here, so this call is what lets QProcess take in the
            // output and notice an exit. A server that dies ends the wait early.
            xvfb_.waitForReadyRead(100);
            return xvfb_.canReadLine() || xvfb_.state() == QProcess::NotRunning;
        },
        10000);
    // One check covers both a server that died and one that stayed silent: the line is then empty
    // and toInt() reports failure.
    bool number = false;
    const int n = xvfb_.readLine().trimmed().toInt(&number);
    if (!number) {
        error_ = "Xvfb gave no display number (see xvfb.log)";
        return;
    }
    name_ = QString(":%1").arg(n);
    // Windows come and go between listing and asking about them; Xlib's default
    // handler would end the test run at the first such error.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const QByteArray name = name_.toLocal8Bit();
    // The display may not accept connections at once, so opening is retried. The condition stores
    // each result, and display_ stays null if none succeeds.
    wait_for([&] { return (display_ = XOpenDisplay(name.constData())) != nullptr; }, 10000);
    if (display_ == nullptr) {
        error_ = "cannot open " + name_;
        return;
    }
    // Bells arrive on a connection of their own, so take_bells() can empty its queue without
    // dropping events meant for display_.
    bells_ = XOpenDisplay(name.constData());
    int opcode = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    // The query also yields xkb_event_, the event number that take_bells() compares with.
    if (bells_ == nullptr ||
        !XkbQueryExtension(bells_, &opcode, &xkb_event_, &error, &major, &minor)) {
        error_ = "no XKB on " + name_;
        return;
    }
    // The sync makes the server handle the selection before a program can start, so its first bell
    // is not missed.
    XkbSelectEvents(bells_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(bells_, False);
    if (!window_manager_) return;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    wm_.setProcessEnvironment(env);
    wm_.setProgram("openbox");
    wm_.setArguments({"--sm-disable"});
    wm_.setStandardOutputFile(QProcess::nullDevice());
    wm_.setStandardErrorFile(QProcess::nullDevice());
    wm_.start();
    // A started process is not yet a working window manager, so the property it sets on the root
    // window is waited for as well.
    const bool wm_up = wm_.waitForStarted(5000) &&
                       wait_for(
                           [this] {
                               return !window_list(display_, DefaultRootWindow(display_),
                                                   "_NET_SUPPORTING_WM_CHECK")
                                           .empty();
                           },
                           10000);
    if (!wm_up) {
        error_ = "openbox did not start";
        return;
    }
    // The window manager names its check window before it takes map
    // requests: a window mapped in between is never managed and never shown.
    // A window of the test's own, managed, shows that it is ready; one that
    // stays unmanaged is dropped and another one mapped.
    const XWindow root = DefaultRootWindow(display_);
    bool ready = false;
    // Each attempt gives the probe 250 ms to appear in the client list, so 40 of them wait about
    // ten seconds for it in all.
    for (int attempt = 0; attempt < 40 && !ready; ++attempt) {
        const XWindow probe = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display_, probe);
        XSync(display_, False);
        const auto managed = [&] {
            const auto clients = window_list(display_, root, "_NET_CLIENT_LIST");
            return std::find(clients.begin(), clients.end(), probe) != clients.end();
        };
        ready = wait_for(managed, 250);
        // The probe must also have left the client list before going on, or a test could find it
        // among the windows it looks at.
        XDestroyWindow(display_, probe);
        XSync(display_, False);
        wait_for([&] { return !managed(); }, 5000);
    }
    if (!ready) error_ = "openbox does not manage windows";
}

XSession::~XSession() {
    // The connections close while the server still runs: Xlib ends the whole process when it finds
    // its connection broken.
    if (bells_ != nullptr) XCloseDisplay(bells_);
    if (display_ != nullptr) XCloseDisplay(display_);
    // The window manager stops before the server it is a client of. Each process gets three
    // seconds to end by itself before it is killed.
    for (QProcess* p : {&wm_, &xvfb_}) {
        if (p->state() == QProcess::NotRunning) continue;
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
}

void XSession::sync() {
    // This returns once the server has handled the requests sent so far. The program under test
    // may still have to react, which is what wait_for() is for.
    XSync(display_, False);
}

std::vector<XWindow> XSession::windows_named(const QString& title) {
    std::vector<XWindow> out;
    std::vector<XWindow> clients;
    if (window_manager_) {
        clients = window_list(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST");
    } else {
        // No one keeps a list: the top-level windows are the root's children.
        XWindow root = 0;
        XWindow parent = 0;
        XWindow* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) !=
                0 &&
            children != nullptr) {
            // The array belongs to Xlib, so the windows are copied before it is freed.
            clients.assign(children, children + count);
            XFree(children);
        }
    }
    for (XWindow w : clients) {
        if (window_title(display_, w) == title) out.push_back(w);
    }
    return out;
}

bool XSession::viewable(XWindow w) {
    XWindowAttributes a{};
    // Viewable means that the window and all its ancestors are mapped: one inside a hidden frame
    // does not count. A window that is gone gives false.
    return XGetWindowAttributes(display_, w, &a) != 0 && a.map_state == IsViewable;
}

QStringList XSession::wm_class(XWindow w) {
    XClassHint hint{};
    if (XGetClassHint(display_, w, &hint) == 0) return {};
    // The instance name comes first, then the class. Both strings are copied here, as Xlib's own
    // must be freed one by one.
    const QStringList names{QString::fromLocal8Bit(hint.res_name),
                            QString::fromLocal8Bit(hint.res_class)};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return names;
}

QRect XSession::geometry(XWindow w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, w, &a) == 0) return {};
    int x = 0;
    int y = 0;
    XWindow child = 0;
    // The position in the attributes is relative to the parent, which may be the window manager's
    // frame. Translating the window's own corner gives its place on the screen.
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

QRect XSession::frame(XWindow w) {
    const QRect inner = geometry(w);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Without frame extents, as when no window manager runs, the result is the window's own
    // rectangle. With extents 1, 1, 20, 5, a window of 200x150 at 100,100 gives a frame of 202x175
    // at 99,80.
    QRect outer = inner;
    if (XGetWindowProperty(display_, w, atom(display_, "_NET_FRAME_EXTENTS"), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 4) {
        const auto* e = reinterpret_cast<const long*>(data);  // left, right, top, bottom
        outer = inner.adjusted(static_cast<int>(-e[0]), static_cast<int>(-e[2]),
                               static_cast<int>(e[1]), static_cast<int>(e[3]));
    }
    if (data != nullptr) XFree(data);
    return outer;
}

bool XSession::takes_input(XWindow w) {
    XWMHints* hints = XGetWMHints(display_, w);
    // Only an explicit hint says no: a window without hints, or whose hints leave the input field
    // unset, counts as taking input.
    if (hints == nullptr) return true;
    const bool input = (hints->flags & InputHint) == 0 || hints->input != 0;
    XFree(hints);
    return input;
}

std::map<QString, QRect> XSession::monitors() {
    // As xrandr lists them: " 1: PROJ 1024/270x768/203+1366+0  none".
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    p.setProcessEnvironment(env);
    p.start("xrandr", {"--listmonitors"});
    std::map<QString, QRect> out;
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return out;
    // The marks + and * before the name are skipped, and so are the sizes in millimetres. The
    // captures are name, width, height, x and y.
    const QRegularExpression line(R"(^\s*\d+:\s+[+*]*(\S+)\s+(\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))");
    for (const QString& text : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) continue;
        // QRect wants the position first, hence captures 4 and 5 before 2 and 3: the sample above
        // becomes QRect(1366, 0, 1024, 768).
        out[m.captured(1)] = QRect(m.captured(4).toInt(), m.captured(5).toInt(),
                                   m.captured(2).toInt(), m.captured(3).toInt());
    }
    return out;
}

XWindow XSession::active_window() {
    const auto ws = window_list(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    return ws.empty() ? 0 : ws.front();
}

XWindow XSession::input_focus() {
    XWindow focus = 0;
    int revert = 0;
    // The focus may be on a window inside the client's, so the walk goes up through the parents
    // until it meets a listed one. It gives 0 when it reaches the root, or when a window vanishes
    // on the way.
    XGetInputFocus(display_, &focus, &revert);
    // Up to the client window the window manager lists.
    const auto clients = window_list(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST");
    for (XWindow w = focus; w != 0 && w != DefaultRootWindow(display_);) {
        if (std::find(clients.begin(), clients.end(), w) != clients.end()) return w;
        w = parent_of(display_, w);
    }
    return 0;
}

bool XSession::has_keyboard(XWindow w) {
    XWindow focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // No client list is needed here, so this works without a window manager too. PointerRoot is a
    // special value and no window, so it ends the walk.
    for (XWindow v = focus; v != 0 && v != PointerRoot && v != DefaultRootWindow(display_);) {
        if (v == w) return true;
        v = parent_of(display_, v);
    }
    return false;
}

std::vector<XWindow> XSession::popups() {
    // The window manager may keep an override-redirect window of its own
    // mapped: the one it names as its check window. (A menu's window type
    // says menu only the first time Qt shows it, so that cannot tell.)
    const auto own = window_list(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK");
    std::vector<XWindow> out;
    XWindow root = 0;
    XWindow parent = 0;
    XWindow* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0)
        return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // Override-redirect windows bypass the window manager, so they stay direct children of the
        // root and appear in this list. One that vanished since the listing fails the query and is
        // skipped.
        if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.override_redirect &&
            a.map_state == IsViewable &&
            std::find(own.begin(), own.end(), children[i]) == own.end())
            out.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return out;
}

bool XSession::open_menu(const char* access_key, int timeout_ms) {
    // An older popup must be gone first, or the wait below would take it for the new menu. Each of
    // the two waits has the full timeout, so the call can last twice as long.
    if (!menus_closed(timeout_ms)) return false;
    key(access_key, {"Alt_L"});
    return wait_for([this] { return !popups().empty(); }, timeout_ms);
}

bool XSession::menus_closed(int timeout_ms) {
    return wait_for([this] { return popups().empty(); }, timeout_ms);
}

QImage XSession::grab(const QRect& area) {
    sync();
    // The area must lie wholly on the screen: the server refuses any other, and the caller gets a
    // null image.
    XImage* xi = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(),
                           static_cast<unsigned>(area.width()),
                           static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (xi == nullptr) return {};
    QImage image(area.width(), area.height(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            // At the server's 24-bit depth a pixel holds red, green and blue from the high byte
            // down: 0x336699 gives 0x33, 0x66 and 0x99.
            const unsigned long p = XGetPixel(xi, x, y);
            line[x] = qRgb(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                           static_cast<int>(p & 0xFF));
        }
    }
    XDestroyImage(xi);
    return image;
}

void XSession::set_resources(const QString& resources) {
    const QByteArray text = resources.toUtf8();
    // The text replaces all resources set before. Xlib reads this property when it opens a
    // display, so it should be set before the program starts.
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.constData()),
                    static_cast<int>(text.size()));
    sync();
}

void XSession::key(const char* keysym, const std::vector<const char*>& modifiers) {
    std::vector<unsigned> held;
    for (const char* m : modifiers) {
        // A keysym is turned into a physical key without its Shift state: "A" and "a" press the
        // same key, and a capital needs "Shift_L" among the modifiers.
        const unsigned code = XKeysymToKeycode(display_, XStringToKeysym(m));
        XTestFakeKeyEvent(display_, code, True, 0);
        held.push_back(code);
    }
    const unsigned code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    // The modifiers come up in reverse order and only after the key, so that it is pressed and
    // released with all of them down.
    for (auto it = held.rbegin(); it != held.rend(); ++it)
        XTestFakeKeyEvent(display_, *it, False, 0);
    sync();
}

void XSession::swallowed_shortcut(const char* keysym) {
    const unsigned code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    const XWindow root = DefaultRootWindow(display_);
    // While this grab is in place the server gives Alt with this key to the test's connection, not
    // to the focused window. The program sees Alt but not the key, as when a desktop keeps a
    // shortcut for itself.
    XGrabKey(display_, static_cast<int>(code), Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    key(keysym, {"Alt_L"});
    XUngrabKey(display_, static_cast<int>(code), Mod1Mask, root);
    sync();
}

void XSession::hold(const char* keysym, int ms) {
    const unsigned code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, 0);
    // The press must reach the server before the sleep. Left in Xlib's buffer, it would arrive
    // together with the release and the key would hardly be held.
    sync();
    QThread::msleep(static_cast<unsigned long>(ms));
    XTestFakeKeyEvent(display_, code, False, 0);
    sync();
}

void XSession::click(const QPoint& at) {
    // Positions are those of the whole screen, as geometry() and frame() give them, and -1 means
    // the screen the pointer is on. The move comes first, since a button press goes to whatever
    // lies under the pointer.
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), 0);
    XTestFakeButtonEvent(display_, 1, True, 0);
    XTestFakeButtonEvent(display_, 1, False, 0);
    sync();
}

void XSession::activate(XWindow w) {
    if (!window_manager_) {
        // With no window manager to ask, the focus is set directly. The window must be viewable by
        // then, or the server refuses and the focus stays where it was.
        XSetInputFocus(display_, w, RevertToParent, CurrentTime);
        sync();
        return;
    }
    // Source 2 marks a request made for the user. It is only a request, so a test has to wait for
    // active_window() to change.
    send_root_message(display_, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
}

void XSession::move(XWindow w, const QPoint& to) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(display_, "_NET_MOVERESIZE_WINDOW");
    e.xclient.format = 32;
    // North-west gravity, x and y given, asked for by the user (source 2).
    e.xclient.data.l[0] = 1 | (1 << 8) | (1 << 9) | (2 << 12);
    // The flags come to 0x2301. The bits for width and height are not among them, so those fields
    // stay 0 and the size is kept.
    e.xclient.data.l[1] = to.x();
    e.xclient.data.l[2] = to.y();
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display_);
}

void XSession::close(XWindow w) {
    // The time comes first and the source second, the reverse of the activation message. The
    // window manager passes the wish on to the program, which may ask the user or stay open.
    send_root_message(display_, w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
}

void XSession::place(XWindow w, const QPoint& to) {
    // Unlike move(), this is a plain configure request. For a window under a window manager it is
    // redirected there, and the manager decides.
    XMoveWindow(display_, w, to.x(), to.y());
    sync();
}

bool XSession::xrandr(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", name_);
    p.setProcessEnvironment(env);
    p.start("xrandr", arguments);
    // The exit code means something only after a normal exit, so a crash is ruled out first. A
    // program that never started fails the wait.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool XSession::set_monitor(const QString& name, const QRect& area, bool primary) {
    // A monitor is defined anew only once the old one is gone: both in one
    // run of xrandr. Its size in millimetres is that of a 96 dpi screen.
    QStringList arguments;
    // Only monitors this session defined are deleted first, since deleting an unknown one would
    // make the whole xrandr run fail.
    if (monitors_.count(name) != 0) arguments << "--delmonitor" << name;
    // The factor is 25.4 / 96 in whole numbers, multiplied before it is divided and rounded down:
    // 1024 pixels give 270 mm and 768 give 203.
    const auto mm = [](int px) { return px * 254 / 960; };
    const QString geometry = QString("%1/%2x%3/%4+%5+%6")
                                 .arg(area.width())
                                 .arg(mm(area.width()))
                                 .arg(area.height())
                                 .arg(mm(area.height()))
                                 .arg(area.x())
                                 .arg(area.y());
    // A leading * makes the monitor the primary one. Only that one is tied to the output named
    // screen; the others have no output.
    arguments << "--setmonitor" << (primary ? "*" + name : name) << geometry
              << (primary ? "screen" : "none");
    if (!xrandr(arguments)) return false;
    monitors_.insert(name);
    return true;
}

bool XSession::remove_monitor(const QString& name) {
    // A name this session has not defined gives false without running xrandr.
    if (monitors_.erase(name) == 0) return false;
    return xrandr({"--delmonitor", name});
}

std::vector<unsigned long> XSession::take_bells() {
    std::vector<unsigned long> out;
    // The sync brings in every bell the server has handled so far, so a test that waited for the
    // program's reaction finds its bell here.
    XSync(bells_, False);
    while (XPending(bells_) > 0) {
        XEvent e;
        XNextEvent(bells_, &e);
        // All XKB events share one event number, so the kind is told by a field inside. The time
        // kept is the server's, in milliseconds.
        if (e.type == xkb_event_) {
            const auto* xkb = reinterpret_cast<const XkbEvent*>(&e);
            if (xkb->any.xkb_type == XkbBellNotify) out.push_back(xkb->bell.time);
        }
    }
    return out;
}

App::App(XSession& x, const QString& binary, const QStringList& extra_env) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display_name());
    // The program must not reach the session bus of the desktop the tests run on. A platform set
    // for the tests themselves, such as offscreen, is removed below, as it would keep the windows
    // off this display.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    env.remove("QT_QPA_PLATFORM");
    // These come last, so a test can override anything set above. The split is at the first =
    // only: "A=b=c" sets A to "b=c".
    for (const QString& kv : extra_env) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process_.setProcessEnvironment(env);
    process_.start(binary, {});
    process_.waitForStarted(5000);
}

App::~App() {
    if (process_.state() == QProcess::NotRunning) return;
    // Killing skips the program's own closing steps, so no question to the user can hold up the
    // end of a test.
    process_.kill();
    process_.waitForFinished(3000);
}

bool App::wait_exit(int timeout_ms) {
    // waitForFinished() returns false for a process that has already ended, so the state is looked
    // at first.
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeout_ms);
}

QColor dominant(const QImage& image, const QRect& area, int inset) {
    // The inset keeps borders and their blended pixels out of the count, and the clipping keeps
    // pixel() inside the image. If nothing is left, the result is black.
    const QRect r = area.adjusted(inset, inset, -inset, -inset).intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int most = -1;
    for (const auto& [rgb, n] : counts) {
        // On a tie the first colour in the map's order wins, the one with the lowest value, so the
        // answer does not depend on where the pixels lie.
        if (n > most) {
            most = n;
            best = rgb;
        }
    }
    return QColor(best);
}

void keep_screenshot_of_failure(XSession& x) {
    // Call this before the test function ends and while the program still shows its windows. A
    // session that failed to start may have no display to grab.
    if (!QTest::currentTestFailed() || !x.ok()) return;
    QString name = QString("e2e-failure-%1").arg(QTest::currentTestFunction());
    // The row's name keeps failures of several data rows of one test from overwriting each other.
    if (const char* row = QTest::currentDataTag(); row != nullptr) name += QString("-%1").arg(row);
    const QString file = QDir::current().filePath(name + ".png");
    x.grab(x.screen()).save(file);
    qWarning("screenshot of the failure: %s", qPrintable(file));
}

}  // namespace e2e
