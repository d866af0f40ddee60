#!/usr/bin/env bash
# Sets up a Debian machine, builds the module, starts the local note service with its
# demo data on a free port of 127.0.0.1 and opens the demo host application, logged in
# as alice (with the login dialog when run from a terminal with a display). The service
# stops when the demo ends. Without a display the demo runs under xvfb-run and saves a
# screenshot once the workspace has loaded (KX_DEMO_SCREENSHOT chooses the file).
# KX_DEMO_CLUSTER=1 runs the service as scripts/run-cluster.sh does (PostgreSQL, two
# instances, nginx) instead of one process on an SQLite file.
# Extra arguments go to kxnote-demo.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# KX_SKIP_SETUP=1 skips the package check (a machine that is set up already).
[ -n "${KX_SKIP_SETUP:-}" ] || bash "$here/scripts/setup-debian.sh"
build=${KX_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target kxnote-demo kxnote-server

# Everything the demo writes is the user's alone.
umask 077
data=${XDG_DATA_HOME:-$HOME/.local/share}/kxnote-demo
config=${KXNOTE_CONFIG:-${XDG_CONFIG_HOME:-$HOME/.config}/kxnote/kxnote.ini}
mkdir -p "$data/service" "$(dirname "$config")"
touch "$config"
chmod 600 "$config"
export KXNOTE_CONFIG=$config
# The environment would win over the file; the demo runs on what the file says.
unset KXNOTE_APP_CODE KXNOTE_SIGN_KEY KXNOTE_BASE_URL KXNOTE_EDITOR_BASE

# ini_get FILE SECTION KEY / ini_set FILE SECTION KEY VALUE: one key of an INI file.
ini_get() {
  awk -v want="[$2]" -v key="$3" '
    /^\[/ { section = $0; next }
    section == want && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}
ini_set() {
  local tmp
  tmp=$(mktemp "$1.XXXXXX")
  awk -v want="[$2]" -v key="$3" -v value="$4" '
    function put() { if (!done) { print key "=" value; done = 1 } }
    /^\[/ { if (section == want) put(); section = $0; print; next }
    section == want && index($0, key "=") == 1 { put(); next }
    { print }
    END { if (!done) { if (section != want) print want; put() } }
  ' "$1" >"$tmp"
  chmod 600 "$tmp"
  mv "$tmp" "$1"
}
random_hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }

# A fresh application code and signing value on the first run; never shown.
[ -n "$(ini_get "$config" service appCode)" ] || ini_set "$config" service appCode "kxdemo-$(random_hex 6)"
[ -n "$(ini_get "$config" service signKey)" ] || ini_set "$config" service signKey "$(random_hex 24)"

log=$data/service.log
# The page keeps unsaved text in the web engine's storage for the service's address:
# the demo's own service comes back on the port it had before (a new one only when that
# port is taken), so drafts survive a restart of the demo.
portfile=$data/service/port
port=$(cat "$portfile" 2>/dev/null || true)
case "$port" in '' | *[!0-9]*) port=0 ;; esac
[ -n "${KX_DEMO_CLUSTER:-}" ] && port=0
start_server() {
  if [ -n "${KX_DEMO_CLUSTER:-}" ]; then
    # The team set-up instead: PostgreSQL, two instances and nginx (scripts/run-cluster.sh).
    bash "$here/scripts/run-cluster.sh" --seed demo --port 0 --config "$config" \
      --server "$build/server/kxnote-server" >"$log" 2>&1 &
  else
    "$build/server/kxnote-server" --seed demo --port "$1" --data "$data/service" --config "$config" >"$log" 2>&1 &
  fi
  server=$!
}
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# wait_for_base: sets base once the service reports its address; fails when it stops.
wait_for_base() {
  base=
  for _ in $(seq 100); do
    base=$(sed -n 's|^listening on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$log" | head -n 1)
    [ -n "$base" ] && return 0
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
start_server "$port"
if ! wait_for_base && [ "$port" != 0 ] && ! kill -0 "$server" 2>/dev/null; then
  echo "Port $port is taken; the note service starts on another one (drafts of the old address stay behind)." >&2
  start_server 0
  wait_for_base || true
fi
if [ -z "$base" ]; then
  if ! kill -0 "$server" 2>/dev/null; then
    echo "kxnote-server did not start:" >&2
    cat "$log" >&2
  else
    echo "kxnote-server did not report its address (log: $log)" >&2
  fi
  exit 1
fi
[ -n "${KX_DEMO_CLUSTER:-}" ] || printf '%s\n' "$(printf '%s' "$base" | sed 's|.*:\([0-9]*\)/$|\1|')" >"$portfile"
ini_set "$config" service baseUrl "$base"
ini_set "$config" service editorBase "${base}page/"
echo "Note service: $base  (data: $data/service, settings: $config)"

demo=$build/demo/kxnote-demo
status=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  if [ -t 0 ] && [ $# -eq 0 ]; then
    "$demo" || status=$?
  else
    "$demo" --user alice "$@" || status=$?
  fi
else
  shot=${KX_DEMO_SCREENSHOT:-$build/kxnote-demo.png}
  echo "No display: running the demo under xvfb-run and saving a screenshot." >&2
  xvfb-run -a -s "-screen 0 1400x900x24" "$demo" --user alice --screenshot "$shot" "$@" || status=$?
fi
exit "$status"
