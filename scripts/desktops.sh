#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: the caller on the desktops Debian users run, each started headless as
# its session starts a program: GNOME Shell (Wayland with a virtual monitor,
# and X11), KWin (Wayland with its virtual backend, and X11) and xfwm4, and
# GNOME and KWin on Wayland at scale 2 (tests/desktops/test_desktops.py); Debian 12's
# here, Debian 13's in a root of its own (scripts/desktops-root.sh). A stage of its own, run as
# root: it installs the desktops itself, so that scripts/test.sh never pulls
# them in, and runs them as the unprivileged user bingo-desktops (GNOME Shell
# will not run as root). It uses the ci preset's build when there is one.
#   bash scripts/desktops.sh [--install-only] [DESKTOP ...]
#                                            (gnome-wayland gnome-x11
#                                             kwin-wayland kwin-x11 xfwm4
#                                             gnome-wayland-scale2
#                                             kwin-wayland-scale2)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
    echo "desktops.sh: run as root (it installs the desktops and adds a user to run them)" >&2
    exit 1
fi

packages=(gnome-shell xwayland kwin-wayland kwin-x11 kwin-style-breeze xfwm4 xfce4-settings
          xvfb dbus dbus-bin libglib2.0-bin x11-utils x11-xserver-utils xdotool
          python3-dbus python3-gi gir1.2-gdkpixbuf-2.0 gir1.2-gtk-3.0
          plasma-wayland-protocols libwayland-dev libwayland-bin)
# KWin 6 (Debian 13) on X11 reaches its shortcuts (Alt+F3, the window menu)
# through a daemon of its own package; KWin 5 brings kglobalaccel itself.
if [[ $(sed -n 's/^VERSION_ID=//p' /etc/os-release 2>/dev/null) != '"12"' ]]; then
    packages+=(kglobalacceld)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
mkdir -p build/desktops
if ((${#missing[@]})); then
    echo "Installing the desktops (${#missing[@]} packages and what they need; may take minutes)"
    apt=(apt-get -o DPkg::Lock::Timeout=600 -y -q)
    if ! { "${apt[@]}" update &&
           DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "${missing[@]}"
         } >build/desktops/apt.log 2>&1; then
        tail -n 30 build/desktops/apt.log >&2
        echo "desktops.sh: installing failed (build/desktops/apt.log)" >&2
        exit 1
    fi
fi

if [[ "${1:-}" == "--install-only" ]]; then
    bash scripts/deps.sh --test
    exit 0
fi

# The program and the screenshot reader, from the ci preset's build.
if [[ ! -x build/ci/src/app/bingo-caller || ! -x build/ci/tests/desktop_look ]]; then
    bash scripts/deps.sh --test
    cmake --preset ci >/dev/null
fi
cmake --build --preset ci -j6 --target bingo-caller desktop_look >/dev/null
# The keys and clicks on KWin's Wayland session: a client of KWin's fake
# input, its protocol code made from the protocol's description as Debian
# ships it.
input=build/desktops/kwin-input
mkdir -p "$input"
protocol=/usr/share/plasma-wayland-protocols/fake-input.xml
wayland-scanner client-header "$protocol" "$input/fake-input-client-protocol.h"
wayland-scanner private-code "$protocol" "$input/fake-input-protocol.c"
cc -std=c11 -O2 -Wall -Wextra -Werror -I"$input" -o "$input/kwin_input" tests/desktops/kwin_input.c \
    "$input/fake-input-protocol.c" -lwayland-client

user=bingo-desktops
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$user"
# The user may not reach the checkout: it gets a copy of what it runs.
work=$(mktemp -d /tmp/bingo-desktops.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tests/e2e"
cp -r tests/desktops "$work/tests/desktops"
cp tests/e2e/e2e_session.py "$work/tests/e2e/"
cp build/ci/src/app/bingo-caller build/ci/tests/desktop_look "$input/kwin_input" "$work/"
mkdir "$work/runs"
chown -R "$user:" "$work"

status=0
runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
    /usr/bin/python3 "$work/tests/desktops/test_desktops.py" --binary "$work/bingo-caller" \
    --look "$work/desktop_look" --kwin-input "$work/kwin_input" --work "$work/runs" "$@" | tee build/desktops/run.log ||
    status=$?
# The desktops' logs and screenshots stay in the build tree.
rm -rf build/desktops/runs
cp -r "$work/runs" build/desktops/runs
exit "$status"
