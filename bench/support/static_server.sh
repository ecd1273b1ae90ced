# Sourced by the benchmark scripts: their work folder, a local nginx serving WORK/www on PORT, and the
# small helpers the reference runs share.

# bench_workspace NAME: a fresh folder nginx can read in $work (removed on exit, with the server
# stopped), a port in $port and the core count in $jobs.
bench_workspace() {
  command -v nginx >/dev/null || { echo "nginx is needed (apt-get install nginx)" >&2; exit 1; }
  work="$(mktemp -d "/tmp/orvel-$1-bench-XXXXXX")"
  chmod 755 "$work"  # nginx workers read the files as an unprivileged user
  nginx_pid=""
  trap bench_cleanup EXIT
  port=$(( 20000 + RANDOM % 20000 ))
  jobs=$(nproc)
}
bench_cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}

# start_static_server WORK PORT [ROOT] [WORKERS] starts nginx in the background (its pid in
# $nginx_pid), serving ROOT (by default WORK/www) with WORKERS worker processes (by default one per
# core), and returns once it answers.
start_static_server() {
  local work="$1" port="$2" www="${3:-$1/www}" workers="${4:-auto}"
  mkdir -p "$work/logs"
  cat > "$work/nginx.conf" <<CONF
worker_processes $workers;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  client_body_temp_path $work/logs;
  proxy_temp_path $work/logs;
  fastcgi_temp_path $work/logs;
  uwsgi_temp_path $work/logs;
  scgi_temp_path $work/logs;
  server {
    listen 127.0.0.1:$port backlog=4096;
    root $www;
  }
}
CONF
  nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
}

now() { date +%s.%N; }
# Seconds since a time taken with now(), with three decimals.
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# The smallest of the numbers given, their median, and how far the largest lies above it (the spread of rounds).
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f", m }'; }
spread() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f%%", (hi - lo) / lo * 100 }'; }
# The curl configuration fetching every "url path" line of a list into a folder.
curl_config() { awk -v dir="$2" '{ print "url = \"" $1 "\""; print "output = \"" dir "/" $2 "\"" }' "$1"; }

# The second reference of the download benchmarks: one curl is one thread, which on loopback is
# CPU-bound, so eight curls of `--parallel-max 8` each (still 64 connections) go side by side, each
# given every eighth file of the list (so each holds the same mix of sizes).
#   eight_curl_configs LIST DIR      writes $work/curl-8-0.cfg .. curl-8-7.cfg fetching into DIR
#   eight_curls                      runs them side by side and waits for all eight
eight_curl_configs() {
  local k
  for k in 0 1 2 3 4 5 6 7; do
    awk -v k="$k" 'NR % 8 == k' "$1" > "$work/files-$k.txt"
    curl_config "$work/files-$k.txt" "$2" > "$work/curl-8-$k.cfg"
  done
}
eight_curls() {
  local pids=() k p
  for k in 0 1 2 3 4 5 6 7; do
    curl --parallel --parallel-max 8 --create-dirs --no-progress-meter -K "$work/curl-8-$k.cfg" & pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
}
# hash_all DIR LANES: the SHA-1 of every file under DIR, LANES sha1sum processes side by side.
hash_all() { find "$1" -type f -print0 | xargs -0 -P "$2" -n 64 sha1sum > /dev/null; }
# The load average as the figures are printed with it, so a busy run is never taken for a quiet one.
load_now() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
