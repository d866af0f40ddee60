#!/usr/bin/env bash
# A throwaway PostgreSQL cluster in one directory, reached only through a Unix socket in
# that directory (no TCP port), for the tests and scripts/run-cluster.sh.
#
#   scripts/pg-cluster.sh start DIR [durable]   prints the socket directory
#   scripts/pg-cluster.sh stop DIR              stops it and removes DIR
#
# The server refuses to run as root: as root, the cluster belongs to the system user
# kxnote-pg (made when missing) and DIR is handed to it. Logins need no password (trust),
# which is safe because only the owner and root can enter DIR (0700). Without "durable"
# the cluster skips fsync, as a test cluster may. The database superuser is "kxnote".
set -euo pipefail

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [durable]" >&2; exit 2; }

bindir=""
for candidate in /usr/lib/postgresql/*/bin; do
  [ -x "$candidate/initdb" ] && bindir=$candidate
done
if [ -z "$bindir" ]; then
  echo "$0: PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); run scripts/setup-debian.sh" >&2
  exit 3
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u kxnote-pg -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$cmd" in
  start)
    stop_cluster
    if [ "$(id -u)" -eq 0 ] && ! id kxnote-pg >/dev/null 2>&1; then
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin kxnote-pg
    fi
    mkdir -p "$dir/socket"
    chmod 0700 "$dir"
    [ "$(id -u)" -eq 0 ] && chown -R kxnote-pg: "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -U kxnote --auth=trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    {
      echo "listen_addresses = ''"
      echo "unix_socket_directories = '$dir/socket'"
      echo "max_connections = 400"
      echo "shared_buffers = 32MB"
      if [ "${3:-}" != "durable" ]; then
        echo "fsync = off"
        echo "synchronous_commit = off"
        echo "full_page_writes = off"
      fi
    } | as_owner tee -a "$dir/data/postgresql.conf" >/dev/null
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
    echo "$dir/socket"
    ;;
  stop)
    stop_cluster
    ;;
  *)
    echo "usage: $0 start|stop DIR [durable]" >&2
    exit 2
    ;;
esac
