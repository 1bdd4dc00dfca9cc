#!/usr/bin/env bash
# No program of the project loads a library from the directory it is started
# in: a libcanberra.so.0 planted there (its constructor exits 42) is loaded by
# neither the build tree's program nor the installed one, and no run path in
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
cp "$planted" "$work/cwd/libcanberra.so.0"

# The status of a program started in the planted directory with no display
# (extra NAME=VALUE words go to its environment): one that starts finds no
# window system and leaves with a failure of its own; 42 is the plant's.
status_in_planted_dir() {
    local binary=$1
    shift
    (cd "$work/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" "$binary" \
        >/dev/null 2>&1) && echo 0 || echo $?
}

# The plant works: asked for through the library path, it is loaded.
status=$(status_in_planted_dir "$program" LD_LIBRARY_PATH=.)
[[ $status == 42 ]] || fail "the planted library is not loaded even through LD_LIBRARY_PATH (status $status)"

for binary in "$program" "$installed"; do
    status=$(status_in_planted_dir "$binary")
    if [[ $status == 42 ]]; then
        fail "$binary loads libcanberra.so.0 from the current directory"
    elif ((status == 0 || status > 125)); then
        fail "$binary without a display: status $status, expected a failure of its own"
    fi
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
        [[ "$entry" == /* || "$entry" == '$ORIGIN'* ]] ||
            { fail "${file#"$work/stage"} has a relative run path entry: [$paths]"; break; }
    done
done < <(find "$build/src" "$build/tests" "$build/bench" "$work/stage" -type f -perm -u+x -print0 2>/dev/null)
((checked >= 2)) || fail "only $checked programs found to check"

((failures == 0)) || exit 1
echo "no program loads from the current directory; $checked programs' run paths checked"
