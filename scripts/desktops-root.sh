#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CI: the desktop stage (scripts/desktops.sh) inside a Debian root of another
# release than this machine's, so that the caller is tested on that release's
# own desktops too: in Debian 13, GNOME Shell 48, KWin 6.3 and xfwm4 4.20.
#   bash scripts/desktops-root.sh [RELEASE] [DESKTOP ...]
# RELEASE is 13 (trixie, the default) or 12 (bookworm); the desktops are
# those of scripts/desktops.sh. The root comes from a cached tarball with the
# build and test packages and the desktops installed,
# /var/cache/bingo-caller/debian-RELEASE-desktops.tar (BINGO_FRESH_CACHE),
# made anew when missing from the cached pristine root that
# scripts/fresh-root.sh keeps (debian-RELEASE-minbase.tar, made by
# debootstrap when that is missing too). The checkout's tracked files are
# copied in and scripts/desktops.sh runs there as root; the logs and
# screenshots come back to build/desktops-root/debian-RELEASE/. Needs root
# for chroot and the mounts.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
if [[ $(id -u) -ne 0 ]]; then
    echo "desktops-root.sh: needs root (chroot, mounts); run: sudo bash scripts/desktops-root.sh" >&2
    exit 1
fi
release=13 suite=trixie
case "${1:-}" in
    12 | bookworm) release=12 suite=bookworm; shift ;;
    13 | trixie) shift ;;
esac
logs=$checkout/build/desktops-root/debian-$release
rm -rf "$logs"
mkdir -p "$logs"
cache=${BINGO_FRESH_CACHE:-/var/cache/bingo-caller}
pristine=$cache/debian-$release-minbase.tar
tarball=$cache/debian-$release-desktops.tar
stage_start=$SECONDS
step_start=$SECONDS
step() {
    echo "== desktops in Debian $release: $* (after $((SECONDS - stage_start)) s)"
    step_start=$SECONDS
}

name=bingo-desktops-root label="desktops root"
# shellcheck source-path=SCRIPTDIR source=debian-root.sh
source scripts/debian-root.sh
# The checkout's files as git knows them (committed or not, none ignored).
copy_checkout() {
    rm -rf "$root/root/bingo-caller"
    mkdir -p "$root/root/bingo-caller"
    git ls-files -z --cached --others --exclude-standard |
        tar -cf - --null -T - 2>/dev/null | tar -xf - -C "$root/root/bingo-caller"
}
in_root() {
    timeout 3600 chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 bash -c "$1"
}

mkdir "$root"
made=
if [[ -s "$tarball" ]]; then
    step "the root with its desktops, from the cached $tarball"
    tar -xpf "$tarball" --numeric-owner -C "$root"
else
    step "a root with the desktops, made once and kept as $tarball"
    made=yes
    if [[ -s "$pristine" ]]; then
        tar -xpf "$pristine" --numeric-owner -C "$root"
    else
        debootstrap_root "$logs/debootstrap.log"
    fi
    configure_root
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_root
copy_checkout
# desktops.sh installs the desktops and, with no build, what the build and
# the tests need, and stops there when asked: everything when the root is
# new, whatever the scripts added since the cached root was made otherwise.
installed() { in_root "dpkg-query -W -f='\${Package}\n'" | md5sum; }
before=$(installed)
if ! in_root "cd /root/bingo-caller && bash scripts/desktops.sh --install-only" \
    >"$logs/install.log" 2>&1; then
    tail -n 30 "$logs/install.log"
    echo "desktops root: FAILED: installing (build/desktops-root/debian-$release/install.log)" >&2
    exit 1
fi
if [[ -n "$made" || "$(installed)" != "$before" ]]; then
    in_root "apt-get clean; dbus-uuidgen --ensure=/etc/machine-id"
    rm -rf "$root/root/bingo-caller"
    unmount_root
    mkdir -p "$cache"
    tar -cpf "$tarball.new" --numeric-owner -C "$root" . && mv "$tarball.new" "$tarball"
    echo "installed in $((SECONDS - step_start)) s, kept as $tarball"
    mount_root
    copy_checkout
fi
# X servers and XWayland put their sockets there, as a booted system has it.
install -d -m 1777 "$root/tmp/.X11-unix"
echo "the checkout at $(git rev-parse --short HEAD) copied into /root/bingo-caller"
versions=$(in_root "dpkg-query -W -f='\${Package} \${Version}\n' gnome-shell kwin-wayland xfwm4 \
    xwayland libqt6core6t64 libqt6core6 2>/dev/null" | tr '\n' ';' || true)
echo "in the root: $versions"

desktops=("$@")
if ((${#desktops[@]} == 0)) && [[ $release == 13 ]]; then
    desktops=(gnome-wayland gnome-x11 kwin-wayland kwin-x11 xfwm4 gnome-wayland-scale2
              gnome-wayland-room kwin-wayland-room kwin-wayland-first-pointer)
    # KWin 6 composites with OpenGL only on a render node (/dev/dri), which a
    # headless machine without a GPU lacks; it falls back to QPainter, where
    # it offers no screenshot (ScreenShot2 is an OpenGL effect). On Wayland
    # the draws are then read from its XWayland's pictures of the windows,
    # and the scale-2 case, which is about how KWin shows X windows, cannot
    # be seen. KWin 5.27 composited on the software renderer.
    if [[ -e /dev/dri ]]; then
        desktops+=(kwin-wayland-scale2)
    else
        echo "left out: kwin-wayland-scale2 (no /dev/dri here: KWin 6 has no screenshot without it)"
    fi
fi
step "scripts/desktops.sh ${desktops[*]}"
status=0
in_root "cd /root/bingo-caller && bash scripts/desktops.sh ${desktops[*]}" || status=$?
cp -r "$root/root/bingo-caller/build/desktops/." "$logs/" 2>/dev/null || true
step "ended with status $status; logs and screenshots in build/desktops-root/debian-$release/"
exit "$status"
