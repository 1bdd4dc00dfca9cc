#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the format
# check, the tests of a release build with warnings as errors, and the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --test

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

for preset in ci asan; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset" -j"$(nproc)"
done
