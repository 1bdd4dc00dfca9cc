// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

using Display = struct _XDisplay;
using XWindow = unsigned long;

namespace e2e {

// A private X server (Xvfb) with a small window manager (openbox), looked at
// and driven only from outside, as a person would: real key and mouse events
// through XTEST, screenshots, the list of windows, and the bell as the server
// reports it (XKB bell notifications, with server timestamps in ms).
class XSession {
  public:
    // A screen of this size; without a window manager if asked.
    explicit XSession(QSize screen = {1600, 1000}, bool window_manager = true);
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return display_ != nullptr; }
    QString error() const { return error_; }
    QString display_name() const { return name_; }
    QRect screen() const { return {{0, 0}, screen_}; }

    // Top-level client windows with this exact title, as the window manager lists them.
    std::vector<XWindow> windows_named(const QString& title);
    bool viewable(XWindow w);
    // WM_CLASS: the instance and the class name, by which a desktop ties the
    // window to its desktop entry.
    QStringList wm_class(XWindow w);
    // The window's area on the screen, in root coordinates.
    QRect geometry(XWindow w);
    // The same with the window manager's decorations around it.
    QRect frame(XWindow w);
    // Whether the window's hints say it takes the keyboard when the window
    // manager offers it (WM_HINTS input); windows without the hint do.
    bool takes_input(XWindow w);
    // The monitors the X server lists now (RandR), by name.
    std::map<QString, QRect> monitors();
    // The window the window manager calls active, and the one with the X
    // keyboard focus (the top-level client window that holds it).
    XWindow active_window();
    XWindow input_focus();
    // Whether the X keyboard focus is in this window (it or one of its
    // children), with or without a window manager.
    bool has_keyboard(XWindow w);
    // The override-redirect windows now mapped, but the window manager's own:
    // the menus (and tooltips) a program has open.
    std::vector<XWindow> popups();
    // Alt and the access key of a menu bar's menu, once no menu is open;
    // true when the menu is then mapped. Both waits are bounded.
    bool open_menu(const char* access_key, int timeout_ms = 5000);
    // Waits, bounded, until no menu is open.
    bool menus_closed(int timeout_ms = 5000);

    QImage grab(const QRect& area);

    // The desktop's X resources (as xrdb sets them), such as "Xft.dpi: 192",
    // for programs started after this.
    void set_resources(const QString& resources);

    void key(const char* keysym, const std::vector<const char*>& modifiers = {});
    // A shortcut that the desktop keeps for itself (as GNOME keeps Alt+F10):
    // Alt goes down, a grab on the root window takes the key, Alt comes up.
    // The program hears only Alt.
    void swallowed_shortcut(const char* keysym);
    // Holds the key down for that long, so the server repeats it as a
    // sticking or held key would.
    void hold(const char* keysym, int ms);
    void click(const QPoint& at);
    // Gives the window the keyboard: through the window manager, or directly
    // where there is none.
    void activate(XWindow w);
    // Moves the window as a person dragging its title bar would: through the
    // window manager, its frame's corner to that point.
    void move(XWindow w, const QPoint& to);
    // What a close box does: asks the window manager to close the window.
    void close(XWindow w);
    // Moves a window's corner to that point by itself, as a tool does where
    // no window manager runs.
    void place(XWindow w, const QPoint& to);

    // Monitors on the one screen, as a laptop and a projector plugged in are
    // (RandR monitors, which Qt and the window manager take for screens):
    // defines the monitor, or defines it anew; the primary one replaces the
    // screen's own. Removing one is unplugging it. A monitor defined anew
    // changes in place, which Qt 6.4 does not notice (its screens keep their
    // old geometry): a projector that changes resolution is removed and then
    // defined anew, as Qt 6.4 sees it happen here. True when xrandr did it.
    bool set_monitor(const QString& name, const QRect& area, bool primary = false);
    bool remove_monitor(const QString& name);

    // Bell rings since the last call, as server times in ms.
    std::vector<unsigned long> take_bells();

    // Polls cond() every poll_ms until it holds or timeout_ms run out; every
    // wait is bounded.
    static bool wait_for(const std::function<bool()>& cond, int timeout_ms, int poll_ms = 10);

  private:
    void sync();
    bool xrandr(const QStringList& arguments);

    QProcess xvfb_;
    QProcess wm_;
    QString name_;
    QString error_;
    QSize screen_;
    bool window_manager_ = true;
    Display* display_ = nullptr;
    Display* bells_ = nullptr;    // a second connection that hears the bell
    std::set<QString> monitors_;  // defined by set_monitor
    int xkb_event_ = 0;
};

// The program under test, started with the session's display and stopped by
// its process id whatever happens.
class App {
  public:
    App(XSession& x, const QString& binary, const QStringList& extra_env = {});
    ~App();
    bool running() const { return process_.state() == QProcess::Running; }
    qint64 pid() const { return process_.processId(); }
    bool wait_exit(int timeout_ms);
    int exit_code() const { return process_.exitCode(); }
    QProcess::ExitStatus exit_status() const { return process_.exitStatus(); }

  private:
    QProcess process_;
};

// After a test function that failed: a screenshot of the session's whole
// screen in the working directory, named after the function and its row.
void keep_screenshot_of_failure(XSession& x);

// The most frequent colour of an area, inset by a pixel or two: the centre of
// a number cell lands on its digits.
QColor dominant(const QImage& image, const QRect& area, int inset = 2);

}  // namespace e2e
