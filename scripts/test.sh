#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs every test: the format
# check; the tests of a release build with warnings as errors, end-to-end in
# Xvfb and memcheck included; the same tests but end-to-end and memcheck under
# AddressSanitizer and UndefinedBehaviorSanitizer, and built with Clang;
# clang-tidy and cppcheck; the installed files and the Debian package. In CI
# (CI=true) the package is also installed on the machine and started.
# It stops at the first failure and says where; its last line counts what
# passed: each test of the three builds, and each other check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

stage=
passed=0
tests=()
checks=()
section() {
    stage=$1
    echo "== $stage"
}
check_passed() {
    passed=$((passed + 1))
    checks+=("$1")
}
ctest_log=$(mktemp)
trap 'status=$?; rm -f "$ctest_log"; ((status == 0)) || echo "$passed passed, 1 failed: $stage (status $status)"' EXIT

section format
# One clang-format for every release: Debian 12 and 13 both ship version 19,
# and their own defaults (14 and 19) lay out some calls differently.
git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format-19 --dry-run --Werror
check_passed format
# Every source file says its licence in its first lines.
unlicensed=$(git ls-files '*.c' '*.cpp' '*.h' '*.in' '*.sh' '*.py' '*.cmake' '*CMakeLists.txt' .ci/run |
    grep -v '\.metainfo\.xml\.in$' | while read -r f; do
        head -n 3 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || echo "$f"
    done)
[[ -z "$unlicensed" ]] || { echo "no SPDX licence line in: $unlicensed"; exit 1; }
check_passed licence

for preset in ci asan clang; do
    section "$preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset" -j"$(nproc)" | tee "$ctest_log"
    count=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$ctest_log")
    passed=$((passed + count))
    tests+=("$count $preset")
done

section "static analysis"
# clang-tidy counts the warnings it keeps quiet about (those of the system's
# headers) in a line of its own; only that line is left out, its findings
# are errors (.clang-tidy) and show as they come.
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 1 clang-tidy -p build/clang --quiet 2>&1 |
    { grep -vE '^[0-9]+ warnings? generated\.$' || true; }
check_passed clang-tidy
# cppcheck 2.11 and later (Debian 13 has 2.17) follow only some branches of
# a long function unless told to follow all, as 2.10 (Debian 12) does.
level=()
[[ "$(cppcheck --help 2>&1 || true)" == *--check-level* ]] && level=(--check-level=exhaustive)
cppcheck --std=c++20 --enable=warning,performance,portability --error-exitcode=1 --library=qt \
    --inline-suppr --quiet -I src --suppress=missingIncludeSystem "${level[@]}" src
check_passed cppcheck

section "installed files"
destdir=$(mktemp -d)
DESTDIR="$destdir" cmake --install build/ci --prefix /usr >/dev/null
desktop-file-validate "$destdir"/usr/share/applications/*.desktop
# Strict: any hint but a pedantic one fails. The one pedantic hint that stays
# is about the capitals in the id, which the desktop entry, the icons and the
# Wayland app id share and which is kept as it is. AppStream 0.16 (Debian 12)
# does not know the developer tag that 1.0 (Debian 13) asks for in place of
# developer_name, and says so in a hint of its own (and, strict, fails): the
# hints left are what counts.
metainfo=$(appstreamcli validate --pedantic --strict --no-net "$destdir"/usr/share/metainfo/*.metainfo.xml) ||
    true
if grep -E '^[EWIP]:' <<<"$metainfo" |
    grep -vE 'cid-contains-uppercase-letter|^I: [^ ]+ unknown-tag developer$'; then
    echo "$metainfo"
    exit 1
fi
test -x "$destdir/usr/games/bingo-caller"
man --warnings -l "$destdir/usr/share/man/man6/bingo-caller.6.gz" >/dev/null
for size in 16 32 48 256; do
    test -s "$destdir/usr/share/icons/hicolor/${size}x${size}/apps/io.github.bingocaller.BingoCaller.png"
done
test -s "$destdir/usr/share/icons/hicolor/scalable/apps/io.github.bingocaller.BingoCaller.svg"
rm -rf "$destdir"
check_passed "installed files"

section package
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
check_passed lintian
# Control-flow protection needs every object of the link, the C runtime's
# included, built for it, which Debian 12's are not; and whether the fortify
# test finds a checked call depends on the copies the code makes. Both flags
# are on: see the compile commands. hardening-check says only what fails.
# Branch protection (BTI, PAC) is AArch64's; the hardening-check of Debian 13
# asks for it on every architecture, Debian 12's knows nothing of it.
hardening=(--quiet --nocfprotection --nofortify)
if [[ "$(hardening-check --help 2>&1 || true)" == *--nobranchprotection* ]]; then
    hardening+=(--nobranchprotection)
fi
grep -q -- '-D_FORTIFY_SOURCE=3' build/ci/compile_commands.json
grep -q -- '-fcf-protection' build/ci/compile_commands.json
if [[ "${CI:-}" == "true" ]]; then
    check_passed package
    section "installed package"
    # dpkg tells every step: shown only if the install fails.
    install_log=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y -qq "./$deb" 2>&1) ||
        { echo "$install_log"; exit 1; }
    hardening-check "${hardening[@]}" /usr/games/bingo-caller
    env -u DISPLAY /usr/games/bingo-caller --version
    man -P cat 6 bingo-caller | grep -q VOLKEP
    (cd build/ci/tests &&
        BINGO_E2E_BINARY=/usr/games/bingo-caller ./test_desktop \
            the_caller_opens_in_its_attract_look the_close_box_ends_the_program_with_its_card \
            both_windows_carry_the_class_the_desktop_entry_names)
    check_passed "installed package"
else
    hardening-check "${hardening[@]}" build/ci/src/app/bingo-caller
    echo "(not CI: the package was built and checked, not installed)"
    check_passed package
fi

trap - EXIT
rm -f "$ctest_log"
list() {
    local out=$1
    shift
    for item in "$@"; do out+=", $item"; done
    echo "$out"
}
echo "Passed: tests of $(list "${tests[@]}"); checks: $(list "${checks[@]}")"
echo "$passed passed, 0 failed"
