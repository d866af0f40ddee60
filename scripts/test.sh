#!/usr/bin/env bash
# Sets up a Debian machine, builds everything and runs the test suite with ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# KX_SKIP_SETUP=1 skips the package check (a machine that is set up already).
[ -n "${KX_SKIP_SETUP:-}" ] || bash "$here/scripts/setup-debian.sh"
build=${KX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 300
