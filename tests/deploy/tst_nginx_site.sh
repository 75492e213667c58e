#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nginx site of deploy/nginx: the example is the template's rendering, nginx -t takes
# it, and a real nginx in front of real instances retries a GET on the next instance but
# never hands on a POST that an instance received, and takes uploads up to 64 MiB.
#   tst_nginx_site.sh TORVEL_SERVER CLOSING_UPSTREAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/deploy_test_lib.sh"
source "$root/scripts/lib/nginx-private.sh"
source "$root/scripts/lib/free-port.sh"
server=$1
closing=$2
nginx=$(nginx_binary)

work=$(mktemp -d)
[ "$(id -u)" -ne 0 ] || chmod 711 "$work" # nginx's worker runs as nobody
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

echo "the example deploy/nginx/torvel.conf is render-site's output"
diff -u "$root/deploy/nginx/torvel.conf" <("$root/deploy/nginx/render-site") \
  || fail "deploy/nginx/torvel.conf differs: run deploy/nginx/render-site >deploy/nginx/torvel.conf"

"$server" --listen 127.0.0.1:0 --data "$work/data" >"$work/instance.out" 2>"$work/instance.log" &
pids+=("$!")
await 30 grep -q '^listening on ' "$work/instance.out" || fail "torvel-server did not start"
instance=$(sed -n 's|^listening on http://\(.*\)/$|\1|p' "$work/instance.out")
"$closing" 90 >"$work/closing.out" &
pids+=("$!")
await 30 grep -q '^port ' "$work/closing.out" || fail "closing-upstream did not start"
closing_at=127.0.0.1:$(sed -n 's/^port //p' "$work/closing.out")

nginx_pid=
port=
# A fresh nginx (so fresh round robin and failure counts) in front of the given instances.
start_nginx() {
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid"
    wait "$nginx_pid" || true
  fi
  port=$(free_port)
  local prefix=$work/nginx
  rm -rf "$prefix"
  mkdir -p "$prefix/logs"
  "$root/deploy/nginx/render-site" --listen "127.0.0.1:$port" \
    --access-log "$prefix/logs/access.log" --error-log "$prefix/logs/error.log" "$@" \
    >"$prefix/torvel.conf"
  write_nginx_private_conf "$prefix" "$prefix/torvel.conf"
  mapfile -t args < <(nginx_private_args "$prefix")
  "$nginx" -t -q "${args[@]}" || fail "nginx -t refuses the rendered site"
  "$nginx" "${args[@]}" </dev/null >"$prefix/logs/stdout" 2>&1 &
  nginx_pid=$!
  pids+=("$nginx_pid")
  # Only a connection: a request would already move the round robin.
  await 30 port_accepts "$port" || fail "nginx did not start: $(cat "$prefix/logs/error.log")"
}
count() {
  grep -c "$1" "$2" || true
}
upload() {
  curl -s -o /dev/null -w '%{http_code}' --max-time 60 "$@" \
    "http://127.0.0.1:$port/prebabel_e.asp"
}

echo "a POST that an instance received goes to no other instance"
start_nginx "$closing_at" "$instance"
codes=()
for _ in 1 2 3; do
  codes+=("$(upload -F "fichero=@$root/samples/vuelta.gpx")")
  [ "$(count '^POST ' "$work/closing.out")" -eq 0 ] || break
done
received=$(count '^POST ' "$work/closing.out")
answered_502=$(printf '%s\n' "${codes[@]}" | grep -c '^502$' || true)
stored=$(count '^POST /prebabel_e.asp ' "$work/instance.log")
echo "  answers ${codes[*]}; the closing instance got $received, the other $stored"
[ "$received" -ge 1 ] || fail "the closing instance got no POST (answers: ${codes[*]})"
[ "$answered_502" -eq "$received" ] || fail "answers ${codes[*]} to $received POSTs it dropped"
[ "$stored" -eq $((${#codes[@]} - answered_502)) ] \
  || fail "the instance got $stored POSTs for answers ${codes[*]}: one was sent again"

echo "a GET goes on to the next instance"
start_nginx "$closing_at" "$instance"
before=$(count '^GET ' "$work/closing.out")
for _ in 1 2 3; do
  code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 60 "http://127.0.0.1:$port/")
  [ "$code" = 200 ] || fail "GET / answered $code"
  [ "$(count '^GET ' "$work/closing.out")" -eq "$before" ] || break
done
[ "$(count '^GET ' "$work/closing.out")" -gt "$before" ] || fail "no GET reached the closing instance"

echo "the instances' metrics are not reached through nginx"
start_nginx "$instance"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 60 "http://$instance/metrics")
[ "$code" = 200 ] || fail "the instance answers its metrics $code"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 60 "http://127.0.0.1:$port/metrics")
[ "$code" = 404 ] || fail "/metrics through nginx answered $code, not 404"

echo "a client's uploads beyond its rate are answered 429"
start_nginx --uploads-per-second 1 "$instance"
codes=()
for _ in 1 2 3 4 5 6 7 8; do
  codes+=("$(upload -F "fichero=@$root/samples/vuelta.gpx")")
done
printf '%s\n' "${codes[@]}" | grep -q '^429$' || fail "eight uploads at once answered ${codes[*]}"
printf '%s\n' "${codes[@]}" | grep -q '^302$' || fail "none of eight uploads taken: ${codes[*]}"

echo "a client's connections beyond its bound are answered 429"
start_nginx --connections-per-client 1 "$instance"
head -c $((1 << 20)) /dev/zero >"$work/1MiB"
curl -s -o /dev/null --max-time 60 --limit-rate 64k -H 'Expect:' \
  -H 'Content-Type: multipart/form-data; boundary=x' --data-binary "@$work/1MiB" \
  "http://127.0.0.1:$port/prebabel_e.asp" &
slow=$!
# Probed only once the upload is in progress: a probe that came first would be the one
# connection taken, and the upload the one refused.
uploading() {
  curl -s "http://$instance/metrics" | grep -q '^torvel_http_uploads_in_progress [1-9]'
}
await 30 uploading || fail "the slow upload did not reach the instance"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 60 "http://127.0.0.1:$port/")
[ "$code" = 429 ] || fail "a second connection beside an upload in progress was answered $code"
kill "$slow" 2>/dev/null || true
wait "$slow" 2>/dev/null || true

echo "uploads up to 64 MiB pass, one byte more does not"
start_nginx "$instance"
head -c $((64 << 20)) /dev/zero >"$work/64MiB"
before=$(count '^POST /prebabel_e.asp ' "$work/instance.log")
code=$(upload -H 'Expect:' -H 'Content-Type: multipart/form-data; boundary=x' \
  --data-binary "@$work/64MiB")
[ "$code" != 413 ] || fail "64 MiB refused with 413"
[ "$(count '^POST /prebabel_e.asp ' "$work/instance.log")" -eq $((before + 1)) ] \
  || fail "the 64 MiB upload did not reach the instance (answer $code)"
code=$(upload -H 'Expect:' -H 'Content-Type: multipart/form-data; boundary=x' \
  -H "Content-Length: $(((64 << 20) + 1))" --data-binary @/dev/null)
[ "$code" = 413 ] || fail "64 MiB and one byte answered $code, not 413"
[ "$(count '^POST /prebabel_e.asp ' "$work/instance.log")" -eq $((before + 1)) ] \
  || fail "the upload over the limit reached the instance"
echo "passed"
