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
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
for size in 16 32 48 256; do
    test -s "$stage/usr/share/icons/hicolor/${size}x${size}/apps/io.github.bingocaller.BingoCaller.png"
done
test -s "$stage/usr/share/icons/hicolor/scalable/apps/io.github.bingocaller.BingoCaller.svg"

echo "== package"
(cd build/ci && cpack -G DEB >/dev/null)
deb=$(ls build/ci/bingo-caller_*.deb)
dpkg-deb --field "$deb" Depends
# Control-flow protection needs every object of the link, the C runtime's
# included, built for it, which Debian 12's are not; and the program makes no
# copy whose size the compiler knows, so there is no checked call for the
# fortify test to find. Both flags are on: see the compile commands.
grep -q -- '-D_FORTIFY_SOURCE=3' build/ci/compile_commands.json
grep -q -- '-fcf-protection' build/ci/compile_commands.json
if [[ "${CI:-}" == "true" ]]; then
    echo "== installed package"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "./$deb"
    hardening-check --nocfprotection --nofortify /usr/bin/bingo-caller
    (cd build/ci/tests &&
        BINGO_E2E_BINARY=/usr/bin/bingo-caller ./test_desktop \
            the_caller_opens_in_its_attract_look the_close_box_ends_the_program_with_its_card)
else
    hardening-check --nocfprotection --nofortify build/ci/src/app/bingo-caller
    echo "(not CI: the package was built and checked, not installed)"
fi
