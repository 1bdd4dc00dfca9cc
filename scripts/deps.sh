#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs whatever the build (and, with --test, the tests) need from Debian's
# packages; packages already present are left alone. A minimal Debian 12 or 13
# (as debootstrap --variant=minbase makes it) is enough to start from: the
# compiler, make and git come from here too, as Debian only recommends them.
set -euo pipefail

# To build and run: compiler, build tool, Qt, sound and the faces.
packages=(g++ make cmake pkg-config dpkg-dev
          qt6-base-dev libcanberra-dev libpulse-dev libsndfile1-dev libfontconfig-dev libxcb1-dev
          libxcb-screensaver0-dev libxcb-xinput-dev
          fonts-ipafont-gothic fonts-liberation2)
# To test: git (the format check lists the tracked files), the one
# clang-format that both releases ship, X server and window manager,
# accessibility bus and screen reader, analysers, packaging tools, the Wayland
# compositor, two sound servers (PulseAudio, and PipeWire with WirePlumber and
# its PulseAudio server) and an XSETTINGS manager, the fresh-root stage's
# debootstrap and X tools, and RandR's and the screen saver's tools with the
# desktop portal and a desktop's own screen saver (xscreensaver, whose D-Bus
# helper needs systemd-logind).
test_packages=(git clang-format-19 xvfb xauth openbox libx11-dev libxtst-dev
               desktop-file-utils appstream devscripts
               at-spi2-core python3-pyatspi dbus orca speech-dispatcher util-linux
               valgrind clang clang-tidy cppcheck shellcheck
               libbenchmark-dev libxdamage-dev libxres-dev lintian man-db weston qt6-wayland
               gir1.2-gdkpixbuf-2.0 debootstrap xdotool wmctrl
               pulseaudio pulseaudio-utils libcanberra-pulse sound-theme-freedesktop xsettingsd
               pipewire pipewire-bin pipewire-pulse wireplumber
               x11-xserver-utils libxss-dev xdg-desktop-portal xdg-desktop-portal-gtk
               xscreensaver systemd)

if [[ "${1:-}" == "--test" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "deps.sh: ${#missing[@]} packages are missing and there is no sudo; as root, run: apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi
# apt and dpkg tell every step; that goes to a log, shown only if it fails.
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
# A password, if sudo asks for one, before the quiet part.
((${#sudo[@]} == 0)) || sudo -v
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Installing ${#missing[@]} Debian packages and what they need (may take minutes): ${missing[*]}"
if ! { "${sudo[@]}" "${apt[@]}" update &&
       "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "${missing[@]}"
     } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "deps.sh: installing failed (the lines above are the end of apt-get's output)" >&2
    exit 1
fi
