#!/usr/bin/env bash
# Sets up a Debian machine, builds the module and opens the demo host application.
# Without a display it runs under xvfb-run and saves a screenshot instead (path printed;
# KX_DEMO_SCREENSHOT overrides it). Extra arguments go to kxnote-demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup-debian.sh"
build=${KX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target kxnote-demo
demo=$build/demo/kxnote-demo
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$demo" "$@"
fi
shot=${KX_DEMO_SCREENSHOT:-$build/kxnote-demo.png}
echo "No display: running the demo under xvfb-run and saving a screenshot." >&2
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d) && export XDG_RUNTIME_DIR
fi
exec xvfb-run -a "$demo" --screenshot "$shot" "$@"
