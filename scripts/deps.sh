#!/usr/bin/env bash
# Installs whatever the build (and, with --test, the tests) need from Debian's
# packages; packages already present are left alone.
set -euo pipefail

packages=(cmake g++ pkg-config qt6-base-dev libcanberra-dev libxcb1-dev libfontconfig-dev fonts-ipafont-gothic fonts-liberation2)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(clang-format xvfb xauth openbox libx11-dev libxtst-dev
               dpkg-dev desktop-file-utils appstream devscripts
               at-spi2-core python3-pyatspi dbus valgrind clang clang-tidy cppcheck
               libbenchmark-dev libxdamage-dev
               pulseaudio pulseaudio-utils libcanberra-pulse sound-theme-freedesktop xsettingsd)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
