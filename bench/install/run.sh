#!/usr/bin/env bash
# Installs a synthetic version (100 libraries, 3,000 asset objects, a 25 MB client; about 350 MB)
# from a local nginx with the launcher's own code, and compares it with curl --parallel-max 64
# followed by a parallel sha1sum of the same files; then a second installation with every file
# present against the parallel sha1sum alone. Prints both times and the ratios.
#
#   bench/install/run.sh [build-dir]       (default: build)
set -euo pipefail
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root_dir/build}"
bench="$build/bench/orvel_install_bench"
[ -x "$bench" ] || { echo "build $bench first (ninja -C $build orvel_install_bench)" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is needed (apt-get install nginx)" >&2; exit 1; }

work="$(mktemp -d /tmp/orvel-install-bench-XXXXXX)"
chmod 755 "$work"  # nginx workers read the files as an unprivileged user
nginx_pid=""
cleanup() { [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
port=$(( 20000 + RANDOM % 20000 ))
jobs=$(nproc)

echo "== generating the synthetic version in $work"
"$bench" generate "$work" "$port"
mkdir -p "$work/logs"
cat > "$work/nginx.conf" <<CONF
worker_processes auto;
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
    root $work/www;
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 1 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

now() { date +%s.%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
hash_all() { find "$1" -type f -print0 | xargs -0 -P "$jobs" -n 64 sha1sum > /dev/null; }

echo "== reference: curl --parallel --parallel-max 64, then sha1sum -P $jobs"
ref="$work/reference"
awk -v dir="$ref" '{ print "url = \"" $1 "\""; print "output = \"" dir "/" $2 "\"" }' "$work/files.txt" > "$work/curl.cfg"
sync; start=$(now)
curl --parallel --parallel-max 64 --create-dirs --no-progress-meter -K "$work/curl.cfg"
hash_all "$ref"
ref_fetch=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')

echo "== the launcher's installation"
game="$work/game"
ours_fetch=$("$bench" install "$work" "$port" "$game" 2>"$work/install1.err") || { tail -5 "$work/install1.err"; exit 1; }

# Both sides must hold the same files, byte for byte.
(cd "$ref" && find . -type f -print0 | sort -z | xargs -0 sha1sum) > "$work/ref.sums"
(cd "$game" && sha1sum -c --quiet "$work/ref.sums") || { echo "the installation's files differ from the reference" >&2; exit 1; }

echo "== reference: sha1sum -P $jobs over the files present"
start=$(now)
hash_all "$ref"
ref_verify=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')

echo "== the launcher's installation with every file present"
ours_verify=$("$bench" install "$work" "$port" "$game" 2>"$work/install2.err") || { tail -5 "$work/install2.err"; exit 1; }

printf '\n%-34s %9s %9s %7s\n' "" "ours (s)" "ref (s)" "ratio"
printf '%-34s %9s %9s %7s\n' "fresh install vs curl+sha1sum" "$ours_fetch" "$ref_fetch" "$(ratio "$ours_fetch" "$ref_fetch")"
printf '%-34s %9s %9s %7s\n' "all present vs sha1sum" "$ours_verify" "$ref_verify" "$(ratio "$ours_verify" "$ref_verify")"
echo "(target: each ratio at most 1.25)"
