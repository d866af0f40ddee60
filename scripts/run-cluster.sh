#!/usr/bin/env bash
# The note service as a team runs it, on one machine: a throwaway PostgreSQL cluster,
# two kxnote-server instances on its database and nginx in front of both as the one
# address the module uses. Runs in the foreground; Ctrl-C (or SIGTERM) stops everything
# it started and removes the cluster.
#
#   scripts/run-cluster.sh [--port N] [--seed demo] [--threads N] [--config FILE] [--server PATH]
#                          [--db ADDRESS] [--instances N] [-- SERVER OPTIONS...]
#
# --port     nginx's port on 127.0.0.1 (default 8760, the service's usual one; 0 picks one)
# --seed     demo: the demo accounts alice and bob (see server/README.md)
# --threads  worker threads of each instance (default 4)
# --config   INI file with service/appCode and service/signKey, as for kxnote-server
#            (default $KXNOTE_CONFIG; KXNOTE_APP_CODE and KXNOTE_SIGN_KEY win)
# --server   the kxnote-server program (default build/server/kxnote-server)
# --db       an existing postgresql:// database instead of a throwaway cluster
# --instances  how many instances (default 2)
# --         what follows goes to every instance (e.g. -- --cache-bytes 0)
#
# Once up it prints "listening on http://127.0.0.1:<port>/" (nginx), then one line
# "instance <n> pid <pid> http://127.0.0.1:<port>/" for each instance.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

port=8760
seed=()
threads=4
config=${KXNOTE_CONFIG:-}
server=$here/build/server/kxnote-server
db=
instances=2
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=$2; shift 2 ;;
    --seed) seed=(--seed "$2"); shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --db) db=$2; shift 2 ;;
    --instances) instances=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "$0: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$server" ] || { echo "$0: no $server; build first (cmake --build build)" >&2; exit 2; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "$0: nginx is not installed; run scripts/setup-debian.sh" >&2; exit 3; }

work=$(mktemp -d /tmp/kxnote-cluster.XXXXXX)
chmod 0755 "$work"
pids=()
stop_all() {
  trap - EXIT INT TERM
  [ -f "$work/nginx/nginx.pid" ] && kill -QUIT "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -d "$work/pg" ] && bash "$here/scripts/pg-cluster.sh" stop "$work/pg" || true
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# A port of 127.0.0.1 nothing listens on.
free_port() {
  local p
  for _ in $(seq 200); do
    # Below the kernel's range for outgoing connections (32768 on).
    p=$((20000 + RANDOM % 12000))
    (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null || { echo "$p"; return; }
  done
  return 1
}
pick_port=""
if [ "$port" = 0 ]; then
  pick_port=1
  port=$(free_port)
fi

if [ -z "$db" ]; then
  socket=$(bash "$here/scripts/pg-cluster.sh" start "$work/pg" durable)
  bindir=$(dirname "$(ls /usr/lib/postgresql/*/bin/initdb | sort | tail -n 1)")
  "$bindir/createdb" -h "$socket" -U kxnote kxnote
  db="postgresql:///kxnote?host=$socket&user=kxnote"
fi

config_args=()
[ -n "$config" ] && config_args=(--config "$config")
# start_instance N [args...]: sets base and pid once the instance listens.
start_instance() {
  local n=$1 log=$work/instance$1.log
  shift
  "$server" --port 0 --db "$db" --threads "$threads" "${config_args[@]}" "${extra[@]}" "$@" >"$log" 2>"$work/instance$n.err" &
  pid=$!
  pids+=("$pid")
  for _ in $(seq 150); do
    base=$(sed -n 's|^listening on \(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$log" | head -n 1)
    [ -n "$base" ] && return
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$0: instance $n did not start:" >&2
      cat "$work/instance$n.err" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "$0: instance $n reported no address" >&2
  return 1
}
# The first instance creates the schema (and the seed); the others find it made.
bases=() instance_pids=() upstreams=""
for n in $(seq "$instances"); do
  if [ "$n" = 1 ]; then start_instance 1 "${seed[@]}"; else start_instance "$n"; fi
  bases+=("$base")
  instance_pids+=("$pid")
  address=$(echo "$base" | sed 's|^http://||; s|/$||')
  upstreams+="        server $address max_fails=1 fail_timeout=5s;"$'\n'
done

mkdir -p "$work/nginx"
nginx_user=""
if [ "$(id -u)" -eq 0 ]; then
  # Workers run unprivileged; they only need their temporary folders.
  nginx_user="user nobody nogroup;"
  chown nobody:nogroup "$work/nginx"
fi
write_nginx_conf() {
cat >"$work/nginx/nginx.conf" <<EOF
$nginx_user
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
    # The path only: no query, no headers (the token travels in one).
    log_format kxnote '\$remote_addr [\$time_local] "\$request_method \$uri" \$status \$upstream_addr';
    access_log $work/nginx/access.log kxnote;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server_tokens off;

    upstream kxnote {
        least_conn;
$upstreams
        keepalive 32;
    }

    server {
        listen 127.0.0.1:$port;
        # The service's own limits: 1 MiB bodies, short header lines.
        client_max_body_size 1m;
        client_header_buffer_size 4k;
        large_client_header_buffers 4 16k;
        # A slow or stalled client is dropped instead of holding an instance's thread.
        client_header_timeout 10s;
        client_body_timeout 10s;
        send_timeout 10s;
        keepalive_timeout 30s;
        reset_timedout_connection on;

        location / {
            proxy_pass http://kxnote;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_set_header Host \$host;
            proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
            # Answers are read whole at once, so a slow reader never slows an instance.
            proxy_buffering on;
            proxy_request_buffering on;
            proxy_connect_timeout 2s;
            proxy_send_timeout 30s;
            proxy_read_timeout 30s;
            # An instance that is down: the request goes to the other one (nginx never
            # resends a POST that reached an instance). A 503 is no instance down: its
            # storage is (which the other shares) or it is busy, and the client waits as
            # its Retry-After says; counted as a failure it would leave no instance.
            proxy_next_upstream error timeout http_502;
            proxy_next_upstream_tries 2;
        }
    }
}
EOF
}
# A picked port may be taken by the time nginx binds it: another one then.
for attempt in 1 2 3 4 5; do
  write_nginx_conf
  "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" -t -q \
    || { cat "$work/nginx/error.log" >&2; exit 1; }
  "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" 2>"$work/nginx/start.err" && break
  if [ -z "$pick_port" ] || [ "$attempt" = 5 ]; then
    cat "$work/nginx/start.err" >&2
    exit 1
  fi
  port=$(free_port)
done
for _ in $(seq 50); do
  [ -f "$work/nginx/nginx.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

echo "listening on http://127.0.0.1:$port/"
for i in "${!bases[@]}"; do
  echo "instance $((i + 1)) pid ${instance_pids[$i]} ${bases[$i]}"
done
echo "logs in $work" >&2
# Runs until stopped; an instance ending by itself is reported and the others carry on.
while true; do
  sleep 1 &
  wait $! || true
  for i in "${!instance_pids[@]}"; do
    if [ -n "${instance_pids[$i]}" ] && ! kill -0 "${instance_pids[$i]}" 2>/dev/null; then
      echo "$0: instance $((i + 1)) (pid ${instance_pids[$i]}) ended; nginx sends its requests to the others" >&2
      instance_pids[$i]=""
    fi
  done
done
