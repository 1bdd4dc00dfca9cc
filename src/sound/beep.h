// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sound/xsettings.h"

namespace sound {

class SoundWorker;

// The desktop's event sound "bell" through libcanberra, as the desktop's
// XSETTINGS say (event sounds on or off, the sound theme), played on a stream
// of its own that asks the sound server for a short latency. Every sound call
// runs on a thread of its own, so a slow or hung sound server never holds up
// the window; a hop the sound system cannot take at once rings the X bell
// instead, so each request still gives one sound at its own moment. With
// event sounds off, nothing sounds at all.
class DesktopBeep final : public QObject {
  public:
    // description: what the sound is for, in the program's own words; the
    // desktop may show it beside the sound (a volume control's list).
    explicit DesktopBeep(std::string description);
    DesktopBeep(const DesktopBeep&) = delete;
    DesktopBeep& operator=(const DesktopBeep&) = delete;
    ~DesktopBeep() override;

    // Starts the sound system for this window once its first frame is out:
    // the library is loaded, the server connected and the sound uploaded
    // meanwhile, so that the first hop plays at once.
    void start_after_first_frame(QWidget* window);

    // One call, one sound; it never blocks.
    void beep();
    // A run of sounds starts a moment from now: the sound's stream starts
    // running for them, so that the first is as prompt as the rest. Never
    // blocks; sounds nothing.
    void expect_run();

    // Ends the sound thread. False when it is held inside the sound system
    // (a hung server) past the grace: the thread is then left behind, and
    // the caller should leave the process without unloading anything.
    bool stop(std::chrono::milliseconds grace);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void start();

    const std::string description_;
    QPointer<QWidget> window_;
    std::unique_ptr<XSettingsWatcher> settings_;
    std::shared_ptr<SoundWorker> worker_;
    std::thread thread_;
    bool stopped_ = false;
};

}  // namespace sound
