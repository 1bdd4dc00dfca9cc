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

    // Opens the sound context ahead of the first beep, so the first roulette
    // tick does not pay for it. Safe to call more than once.
    void prepare();
    void beep() override;

  private:
    ca_context* context_ = nullptr;
    bool unavailable_ = false;
};

}  // namespace qtview
