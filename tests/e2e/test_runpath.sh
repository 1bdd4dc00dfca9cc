#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# No program of the project loads a library from the directory it is started
# in: the sound libraries it opens at run time (libpulse.so.0 and
# libsndfile.so.1, else libcanberra.so.0), planted there as a library whose
# constructor exits 42, are opened by neither the build tree's program nor the
# installed one, which open the system's, and no run path in
# the build tree or the installation has an empty or relative entry (the
# loader reads those against the current directory).
# test_runpath.sh BUILD_DIR PLANTED_LIBRARY PROGRAM
set -euo pipefail
build=$1 planted=$2 program=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
installed="$work/stage/usr/bin/$(basename "$program")"
[[ -x "$installed" ]] || installed=$(find "$work/stage" -type f -name "$(basename "$program")" | head -n 1)
[[ -x "$installed" ]] || { echo "FAIL: the installed program is missing"; exit 1; }

mkdir "$work/cwd"
for name in libpulse.so.0 libsndfile.so.1 libcanberra.so.0; do
    cp "$planted" "$work/cwd/$name"
done

# What a program started in the planted directory loads as its sound
# library, which it opens once its first frame is painted (extra NAME=VALUE words go
# to its environment): "planted" when the plant's constructor ended it,
# "system" once the system's library is in its memory map, or how it ended
# otherwise.
canberra_in_planted_dir() {
    local binary=$1
    shift
    (cd "$work/cwd" && exec env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        DBUS_SESSION_BUS_ADDRESS=disabled: "$@" "$binary" >/dev/null 2>&1) &
    local pid=$! deadline=$((SECONDS + 30)) status
    while kill -0 "$pid" 2>/dev/null && ((SECONDS < deadline)); do
        if grep -qE '/usr/lib/.*/lib(pulse\.so\.0|canberra\.so\.0)' "/proc/$pid/maps" 2>/dev/null; then
            kill "$pid"
            wait "$pid" 2>/dev/null || true
            echo system
            return
        fi
        sleep 0.05
    done
    kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; echo "no sound library within 30 s"; return; }
    status=0
    wait "$pid" || status=$?
    if ((status == 42)); then echo planted; else echo "status $status"; fi
}

# The plant works: asked for through the library path, it is loaded.
outcome=$(canberra_in_planted_dir "$program" LD_LIBRARY_PATH=.)
[[ $outcome == planted ]] || fail "the planted library is not loaded even through LD_LIBRARY_PATH ($outcome)"

for binary in "$program" "$installed"; do
    outcome=$(canberra_in_planted_dir "$binary")
    [[ $outcome == system ]] || fail "$binary in the planted directory: $outcome, not the system's sound library"
done

# Every run path entry of every program built or installed is absolute or
# relative to the program's own directory.
checked=0
while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q $'\x7fELF' || continue
    checked=$((checked + 1))
    paths=$(readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p')
    [[ -n "$paths" ]] || continue
    if [[ ":$paths:" == *::* ]]; then
        fail "${file#"$work/stage"} has empty run path entries: [$paths]"
        continue
    fi
    IFS=: read -r -a entries <<<"$paths"
    for entry in "${entries[@]}"; do
        # shellcheck disable=SC2016 # the loader's own word, not expanded
        [[ "$entry" == /* || "$entry" == '$ORIGIN'* ]] ||
            { fail "${file#"$work/stage"} has a relative run path entry: [$paths]"; break; }
    done
done < <(find "$build/src" "$build/tests" "$build/bench" "$work/stage" -type f -perm -u+x -print0 2>/dev/null)
((checked >= 2)) || fail "only $checked programs found to check"

((failures == 0)) || exit 1
echo "no program loads from the current directory; $checked programs' run paths checked"
