// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QDBusMessage;

namespace app {

// Keeps the screen from blanking while a room watches it. Holding twice is
// holding once; releasing what is not held does nothing.
class ScreenAwake {
  public:
    virtual ~ScreenAwake() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
};

// The desktop's idle blanking held off by the desktop's own means: the XDG
// desktop portal's inhibition of idleness where a portal runs, the session's
// screen saver service (org.freedesktop.ScreenSaver) where one runs, and on X
// the X server's own screen saver, suspended. The screen saver is asked
// itself even where a portal runs: a portal's backend may not get through to
// it (GTK's names no application for a program that has no application id,
// and xscreensaver refuses a hold that names none), and a second hold on one
// desktop costs nothing. Every call to the bus is answered later, never
// waited for; a hold the bus grants after it was let go is let go at once.
// Both kinds end by themselves when the program ends, its connections closed,
// however it ends.
class DesktopScreenAwake final : public QObject, public ScreenAwake {
  public:
    DesktopScreenAwake() = default;
    ~DesktopScreenAwake() override;
    DesktopScreenAwake(const DesktopScreenAwake&) = delete;
    DesktopScreenAwake& operator=(const DesktopScreenAwake&) = delete;

    void hold() override;
    void release() override;

  private:
    template <class Reply, class Granted>
    void ask(const QDBusMessage& call, bool& asking, Granted granted);
    void hold_with_portal();
    void hold_with_screen_saver();
    void let_go_on_bus();
    void suspend_x_screen_saver(bool suspend);

    bool held_ = false;
    // Holds asked of the bus, not answered yet.
    bool asking_portal_ = false;
    bool asking_saver_ = false;
    // What the bus granted: a portal request to close, or a screen saver's
    // cookie.
    QString portal_request_;
    std::uint32_t cookie_ = 0;
    bool has_cookie_ = false;
    bool x_suspended_ = false;
};

}  // namespace app
