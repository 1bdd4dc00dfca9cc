// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct xcb_connection_t;

namespace sound {

// What the desktop says about event sounds; a desktop that says nothing
// leaves them on, in the sound system's default theme.
struct SoundSettings {
    bool event_sounds = true;  // Net/EnableEventSounds
    std::string theme;         // Net/SoundThemeName; empty for the default

    bool operator==(const SoundSettings&) const = default;
};

// The sound settings out of the value of an _XSETTINGS_SETTINGS property.
// A setting that is absent, of another type or cut short keeps its default.
SoundSettings parse_sound_settings(std::span<const std::uint8_t> data);

// The desktop's sound settings as its XSETTINGS manager serves them on the
// X display the toolkit is connected to, followed as the manager changes
// them. Without an X display or a manager, the defaults hold.
class XSettingsWatcher final : public QAbstractNativeEventFilter {
  public:
    explicit XSettingsWatcher(std::function<void(const SoundSettings&)> changed);
    ~XSettingsWatcher() override;
    XSettingsWatcher(const XSettingsWatcher&) = delete;
    XSettingsWatcher& operator=(const XSettingsWatcher&) = delete;

    const SoundSettings& current() const { return current_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    void read();

    std::function<void(const SoundSettings&)> changed_;
    SoundSettings current_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t selection_ = 0;  // _XSETTINGS_Sn
    std::uint32_t property_ = 0;   // _XSETTINGS_SETTINGS
    std::uint32_t owner_ = 0;      // the manager's window, 0 while none
};

}  // namespace sound
