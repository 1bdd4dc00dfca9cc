// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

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
// them. Without an X display or a manager, the defaults hold. All that speaks
// to the X server is behind this class, in its own file.
class XSettingsWatcher final {
  public:
    explicit XSettingsWatcher(std::function<void(const SoundSettings&)> changed);
    ~XSettingsWatcher();
    XSettingsWatcher(const XSettingsWatcher&) = delete;
    XSettingsWatcher& operator=(const XSettingsWatcher&) = delete;

    const SoundSettings& current() const;

  private:
    class Manager;
    std::unique_ptr<Manager> manager_;
};

}  // namespace sound
