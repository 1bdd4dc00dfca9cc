#pragma once

#include "forms/platform.h"

struct ca_context;

namespace qtview {

// The desktop's event sound "bell" through libcanberra, which honours the
// desktop's sound settings and plays without blocking. Where no sound can be
// played (no sound server, no device, no theme), the toolkit's bell rings
// instead, so each request still gives one beep.
class DesktopBeep final : public forms::Beep {
  public:
    DesktopBeep() = default;
    DesktopBeep(const DesktopBeep&) = delete;
    DesktopBeep& operator=(const DesktopBeep&) = delete;
    ~DesktopBeep() override;

    void beep() override;

  private:
    // Opens the sound context at the first beep rather than at start-up, so
    // a caller that never draws never loads the sound system.
    void prepare();

    ca_context* context_ = nullptr;
    bool unavailable_ = false;
};

}  // namespace qtview
