// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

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
// desktop portal's inhibition of idleness where a portal runs, else the
// session's screen saver service (org.freedesktop.ScreenSaver), and on X also
// the X server's own screen saver, suspended. Every call to the bus is
// answered later, never waited for; a hold the bus grants after it was let go
// is let go at once. A portal whose desktop cannot hold idleness off says so
// on the request it made, later: the screen saver service is asked then.
// Both kinds end by themselves when the program ends, its connections
// closed, however it ends.
class PortalListener;

class DesktopScreenAwake final : public QObject, public ScreenAwake {
  public:
    DesktopScreenAwake();
    ~DesktopScreenAwake() override;
    DesktopScreenAwake(const DesktopScreenAwake&) = delete;
    DesktopScreenAwake& operator=(const DesktopScreenAwake&) = delete;

    void hold() override;
    void release() override;

  private:
    // The portal's answer on a request: anything but 0 means nothing is
    // held.
    void portal_answered(unsigned response, const QString& request);
    void hold_with_screen_saver();
    void watch_portal_request(const QString& path);
    void let_go_on_bus();
    void suspend_x_screen_saver(bool suspend);

    bool held_ = false;
    bool asking_ = false;  // a hold asked of the bus, not answered yet
    // What the bus granted: a portal request to close, or a screen saver's
    // cookie.
    QString portal_request_;
    PortalListener* listener_;
    QString portal_watched_;       // the request whose answer is listened for
    bool portal_refused_ = false;  // its refusal came before the call's reply
    unsigned portal_requests_ = 0;
    std::uint32_t cookie_ = 0;
    bool has_cookie_ = false;
    bool x_suspended_ = false;
};

}  // namespace app
