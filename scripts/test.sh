#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the format
# check; the tests of a release build with warnings as errors, end-to-end in
# Xvfb and memcheck included; the same tests but end-to-end and memcheck under
# AddressSanitizer and UndefinedBehaviorSanitizer, and built with Clang;
# clang-tidy and cppcheck; the installed files and the Debian package. In CI
# (CI=true) the package is also installed on the machine and started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

for preset in ci asan clang; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset" -j"$(nproc)"
done

echo "== static analysis"
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 1 clang-tidy -p build/clang --quiet
cppcheck --std=c++20 --enable=warning,performance,portability --error-exitcode=1 --library=qt \
    --inline-suppr --quiet -I src --suppress=missingIncludeSystem src

echo "== installed files"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install build/ci --prefix /usr >/dev/null
desktop-file-validate "$stage"/usr/share/applications/*.desktop
# Strict: any hint but a pedantic one fails. The one pedantic hint that stays
# is about the capitals in the id, which the desktop entry, the icons and the
# Wayland app id share and which is kept as it is.
metainfo=$(appstreamcli validate --pedantic --strict --no-net "$stage"/usr/share/metainfo/*.metainfo.xml)
if grep -E '^[EWIP]:' <<<"$metainfo" | grep -v 'cid-contains-uppercase-letter'; then
    echo "$metainfo"
    exit 1
fi
test -x "$stage/usr/games/bingo-caller"
man --warnings -l "$stage/usr/share/man/man6/bingo-caller.6.gz" >/dev/null
for size in 16 32 48 256; do
    test -s "$stage/usr/share/icons/hicolor/${size}x${size}/apps/io.github.bingocaller.BingoCaller.png"
done
test -s "$stage/usr/share/icons/hicolor/scalable/apps/io.github.bingocaller.BingoCaller.svg"

echo "== package"
rm -f build/ci/bingo-caller*.deb build/ci/bingo-caller*.ddeb
cpack_log=$(cd build/ci && cpack -G DEB 2>&1) || { echo "$cpack_log"; exit 1; }
deb=$(ls build/ci/bingo-caller_*.deb)
dbgsym=$(ls build/ci/bingo-caller-dbgsym_*.ddeb)
dpkg-deb --field "$deb" Depends
# Debian's own checker, every tag shown. The package must draw none at all;
# the debug package none but information (lintian cannot tell, from the
# package alone, that its documentation link points into its own source).
lint() {
    local out status=0
    out=$(lintian --pedantic --display-info --display-experimental "$@" 2>&1) || status=$?
    grep -v '^running with root privileges' <<<"$out" || true
    return "$status"
}
lint --fail-on error,warning,info,pedantic,experimental "$deb"
lint --fail-on error,warning "$dbgsym"
# Control-flow protection needs every object of the link, the C runtime's
# included, built for it, which Debian 12's are not; and the program makes no
# copy whose size the compiler knows, so there is no checked call for the
# fortify test to find. Both flags are on: see the compile commands.
grep -q -- '-D_FORTIFY_SOURCE=3' build/ci/compile_commands.json
grep -q -- '-fcf-protection' build/ci/compile_commands.json
if [[ "${CI:-}" == "true" ]]; then
    echo "== installed package"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$deb"
    hardening-check --nocfprotection --nofortify /usr/games/bingo-caller
    env -u DISPLAY /usr/games/bingo-caller --version
    man -P cat 6 bingo-caller | grep -q VOLKEP
    (cd build/ci/tests &&
        BINGO_E2E_BINARY=/usr/games/bingo-caller ./test_desktop \
            the_caller_opens_in_its_attract_look the_close_box_ends_the_program_with_its_card \
            both_windows_carry_the_class_the_desktop_entry_names)
else
    hardening-check --nocfprotection --nofortify build/ci/src/app/bingo-caller
    echo "(not CI: the package was built and checked, not installed)"
fi
