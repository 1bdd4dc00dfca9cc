#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release -DBINGO_TESTS=OFF >/dev/null
cmake --build --preset release -j"$(nproc)"
exec build/release/src/app/bingo-caller
