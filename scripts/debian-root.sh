# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# A Debian root of some release in a directory of its own under /var/tmp, as
# scripts/fresh-root.sh and scripts/desktops-root.sh both use one: the mirror
# to fill it from, its mounts, and the clean-up when the script ends. Sourced,
# not run; before sourcing, set
#   suite  the release's code name (bookworm, trixie),
#   name   the directory's name under /var/tmp, to which mktemp adds its own
#          letters (bingo-fresh-root),
#   label  how messages name the root (fresh root).
# It sets mirror and security (the mirrors), work (the directory) and root
# (the root in it), and pids: processes started outside the root that the
# clean-up ends too. It traps EXIT for the clean-up.
: "${suite:?}" "${name:?}" "${label:?}"

# The mirror apt uses here for the release, or else the one it uses for this
# machine's own release (one mirror serves every release).
suite_uri() {
    {
        awk -v suite="$1" '$1 == "URIs:" { uri = $2 }
            $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == suite) print uri }' \
            /etc/apt/sources.list.d/*.sources 2>/dev/null || true
        awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2 }' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true
    } | sed -n 1p
}
own=$(sed -n "s/^VERSION_CODENAME=//p" /etc/os-release 2>/dev/null || true)
mirror=$(suite_uri "$suite")
[[ -n "$mirror" || -z "$own" ]] || mirror=$(suite_uri "$own")
mirror=${mirror:-http://deb.debian.org/debian}
security=$(suite_uri "$suite-security")
[[ -n "$security" || -z "$own" ]] || security=$(suite_uri "$own-security")
security=${security:-http://deb.debian.org/debian-security}

work=$(mktemp -d "/var/tmp/$name.XXXXXX")
root=$work/root
pids=()

mounts_under_work() {
    awk -v r="$work" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/mounts
}
# Ends whatever still runs in the root and what was started outside it,
# unmounts (the host's X socket directory too, where it was shared in), and
# removes the root only when nothing is mounted under it any more; never
# crosses into another file system while removing.
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    set +e
    local pid link m
    for signal in TERM KILL; do
        for pid in /proc/[0-9]*; do
            link=$(readlink "$pid/root" 2>/dev/null) || continue
            [[ "$link" == "$root" ]] && kill -s "$signal" "${pid#/proc/}" 2>/dev/null
        done
        [[ $signal == TERM ]] && sleep 1
    done
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    for m in /tmp/.X11-unix /dev /sys /proc; do
        mountpoint -q "$root$m" 2>/dev/null && umount -R "$root$m"
    done
    if [[ -n "$(mounts_under_work)" ]]; then
        echo "$label: FAILED: still mounted, $work left in place:" >&2
        mounts_under_work >&2
        exit 1
    fi
    [[ "$work" == /var/tmp/"$name".* && -d "$work" ]] && rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A minimal root made from the mirror, its log in the file named.
debootstrap_root() {
    debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$1" 2>&1 ||
        { tail -n 20 "$1"; exit 1; }
}
# The root's apt takes the release, its updates and its security updates
# from the mirrors; its host name is this machine's.
configure_root() {
    cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
EOF
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$root/etc/hosts"
}
mount_root() {
    local m
    for m in /proc /sys /dev; do
        mount --rbind "$m" "$root$m"
        mount --make-rslave "$root$m"
    done
}
unmount_root() {
    local m
    for m in /dev /sys /proc; do
        mountpoint -q "$root$m" && umount -R "$root$m"
    done
    [[ -z "$(mounts_under_work)" ]] || { echo "$label: FAILED: still mounted" >&2; exit 1; }
}
