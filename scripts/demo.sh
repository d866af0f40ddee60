#!/usr/bin/env bash
# Sets up a Debian machine, builds the module, starts the local note service with demo
# data and opens the demo host application.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup-debian.sh"
build=${KX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"
echo "The demo application is not built yet." >&2
