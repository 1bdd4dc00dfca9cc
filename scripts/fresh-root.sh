#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The README's two commands on a fresh Debian, as a new user runs them:
#   bash scripts/fresh-root.sh [RELEASE]
# where RELEASE is 12 (bookworm, the default) or 13 (trixie). A minimal root
# made by debootstrap gets a user "newcomer" with the checkout's HEAD cloned
# into the home directory; then, in that root:
#   1. scripts/deps.sh, run by the user while there is no sudo, says in one
#      line what to run as root and fails;
#   2. with sudo granted, `bash scripts/run.sh` installs, builds and brings up
#      the "VOLKEP" window on an X server of the host (its socket directory is
#      shared into the root); the window is closed as a close box does and the
#      command must end with status 0;
#   3. `bash scripts/test.sh` must pass.
# Needs root for debootstrap, chroot and the mounts. Each release's pristine
# root is kept as a tarball of its own in /var/cache/bingo-caller
# (BINGO_FRESH_CACHE) and made anew from the network when it is missing. Full
# logs go to build/fresh-root/debian-RELEASE/.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
if [[ $(id -u) -ne 0 ]]; then
    echo "fresh-root.sh: needs root (debootstrap, chroot, mounts); run: sudo bash scripts/fresh-root.sh" >&2
    exit 1
fi
case "${1:-12}" in
    12 | bookworm) release=12 suite=bookworm ;;
    13 | trixie) release=13 suite=trixie ;;
    *)
        echo "fresh-root.sh: no such release: $1 (12 or bookworm, 13 or trixie)" >&2
        exit 2
        ;;
esac
bash scripts/deps.sh --test
head=$(git rev-parse --short HEAD)
logs=$checkout/build/fresh-root/debian-$release
mkdir -p "$logs"
cache=${BINGO_FRESH_CACHE:-/var/cache/bingo-caller}
tarball=$cache/debian-$release-minbase.tar
user=newcomer
stage_start=$SECONDS
step_start=$SECONDS
step() {
    echo "== fresh root: $* (after $((SECONDS - stage_start)) s)"
    step_start=$SECONDS
}

name=bingo-fresh-root label="fresh root"
# shellcheck source-path=SCRIPTDIR source=debian-root.sh
source scripts/debian-root.sh
display=

# Runs a command line in the root as the user, in a login shell as a new
# user's terminal has it, with the runtime directory a desktop session gives;
# an hour at most.
as_user() {
    timeout 3600 chroot "$root" su -l "$user" -c "XDG_RUNTIME_DIR=/run/user/$uid; export XDG_RUNTIME_DIR; $1"
}

step "a minimal Debian $release, $suite (mirror $mirror)"
mkdir "$root"
if [[ -s "$tarball" ]]; then
    tar -xpf "$tarball" --numeric-owner -C "$root"
    echo "from the cached $tarball"
else
    debootstrap_root "$logs/debootstrap.log"
    mkdir -p "$cache"
    tar -cpf "$tarball.new" --numeric-owner -C "$root" . && mv "$tarball.new" "$tarball"
    echo "made by debootstrap in $((SECONDS - step_start)) s, kept as $tarball"
fi
configure_root
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_root
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --make-rslave "$root/tmp/.X11-unix"
chroot "$root" useradd --create-home --shell /bin/bash "$user"
uid=$(chroot "$root" id -u "$user")
install -d -m 700 -o "$uid" -g "$uid" "$root/run/user/$uid"
git clone -q "$checkout" "$root/home/$user/bingo-caller"
chown -R "$uid:$uid" "$root/home/$user/bingo-caller"
echo "HEAD $head cloned into /home/$user/bingo-caller"

step "scripts/deps.sh without root or sudo"
status=0
as_user "cd ~/bingo-caller && bash scripts/deps.sh" >"$logs/deps-nosudo.log" 2>&1 || status=$?
cat "$logs/deps-nosudo.log"
if ((status == 0)) || [[ $(wc -l <"$logs/deps-nosudo.log") -ne 1 ]]; then
    echo "fresh root: FAILED: deps.sh without sudo gave status $status and the lines above" >&2
    exit 1
fi

step "sudo for $user"
chroot "$root" apt-get -o DPkg::Lock::Timeout=600 -qq update
DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get -o DPkg::Lock::Timeout=600 -y -qq \
    install --no-install-recommends sudo >"$logs/sudo.log" 2>&1 || { tail "$logs/sudo.log"; exit 1; }
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 440 "$root/etc/sudoers.d/$user"

step "bash scripts/run.sh"
# The host's X server, with a window manager for the close box; the server
# picks a free display number itself.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$logs/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    display=$(head -n 1 "$work/display")
    [[ -n "$display" ]] && break
    sleep 0.1
done
[[ -n "$display" ]] || { echo "fresh root: FAILED: Xvfb did not start" >&2; exit 1; }
display=:$display
export DISPLAY=$display
# The window manager, running before the program starts (its close box is
# what closes the window below); started again if it is gone by then.
# The server must answer first; a window manager that could not open the
# display is started again, three times at most.
start_window_manager() {
    local attempt wm
    for _ in $(seq 100); do
        xset q >/dev/null 2>&1 && break
        sleep 0.1
    done
    for attempt in 1 2 3; do
        openbox --sm-disable >>"$logs/openbox.log" 2>&1 &
        wm=$!
        pids+=("$wm")
        for _ in $(seq 100); do
            wmctrl -m >/dev/null 2>&1 && return 0
            kill -0 "$wm" 2>/dev/null || break
            sleep 0.1
        done
        echo "openbox did not start on $display (attempt $attempt): $(tail -n 1 "$logs/openbox.log")"
    done
    echo "fresh root: FAILED: openbox did not start on $display" >&2
    exit 1
}
start_window_manager
as_user "cd ~/bingo-caller && DISPLAY=$display bash scripts/run.sh" >"$logs/run.log" 2>&1 &
run=$!
window=
# Installing and building comes first: up to 40 minutes.
for _ in $(seq 2400); do
    window=$(xdotool search --onlyvisible --name '^VOLKEP$' 2>/dev/null | head -n 1) || true
    [[ -n "$window" ]] && break
    kill -0 "$run" 2>/dev/null || break
    sleep 1
done
if [[ -z "$window" ]]; then
    tail -n 30 "$logs/run.log"
    echo "fresh root: FAILED: no VOLKEP window on $display" >&2
    exit 1
fi
echo "window found: \"$(xdotool getwindowname "$window")\" (id $window, $(xwininfo -id "$window" |
    awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }') px) on the host's $display after $((SECONDS - step_start)) s"
if ! wmctrl -m >/dev/null 2>&1; then
    echo "the window manager was gone (its log: $(tail -n 3 "$logs/openbox.log" | tr '\n' ' ')); started again"
    start_window_manager
    # It takes the program's windows on first.
    for _ in $(seq 100); do
        wmctrl -l 2>/dev/null | grep -q ' VOLKEP$' && break
        sleep 0.1
    done
fi
wmctrl -F -c VOLKEP
status=0
for _ in $(seq 100); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$run" 2>/dev/null; then
    echo "fresh root: FAILED: run.sh did not end within 10 s of the close box" >&2
    exit 1
fi
wait "$run" || status=$?
if ((status != 0)); then
    tail -n 30 "$logs/run.log"
    echo "fresh root: FAILED: closing the window ended run.sh with status $status" >&2
    exit 1
fi
echo "closed by its close box: run.sh ended with status 0"
unset DISPLAY

step "bash scripts/test.sh"
status=0
as_user "cd ~/bingo-caller && bash scripts/test.sh" >"$logs/test.log" 2>&1 || status=$?
if ((status != 0)); then
    tail -n 60 "$logs/test.log"
    echo "fresh root: FAILED: test.sh ended with status $status" >&2
    exit 1
fi
echo "test.sh passed in $((SECONDS - step_start)) s; its last line: $(tail -n 1 "$logs/test.log")"
step "passed on Debian $release"
