#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/cluster brings the stack up and takes all of it down again: when its program ends,
# on SIGTERM, on SIGINT, and when a start fails half way.
#   tst_cluster.sh TORVEL_SERVER sqlite      instances on SQLite (TORVEL_CLUSTER_NO_DB=1):
#                                             nginx balances them, nothing is left running
#   tst_cluster.sh TORVEL_SERVER postgresql [TORVEL_ANALYZE]
#                                             instances sharing PostgreSQL: a result made
#                                             by one is served by both; then the faults of
#                                             cluster_faults.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/deploy_test_lib.sh"
source "$root/scripts/lib/free-port.sh"
server=$1
mode=$2
cluster=$root/scripts/cluster

work=$(mktemp -d)
[ "$(id -u)" -ne 0 ] || chmod 711 "$work" # PostgreSQL and nginx's worker run as other users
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

# scripts/cluster makes its folder under TMPDIR: here, so that what it leaves can be seen.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
[ "$(id -u)" -ne 0 ] || chmod 711 "$TMPDIR"
export TORVEL_SERVER=$server
export TORVEL_CLUSTER_LISTEN=127.0.0.1:$(free_port)
url=http://$TORVEL_CLUSTER_LISTEN/

expect_all_gone() {
  expect_nothing_running_under "$TMPDIR"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "left behind: $(ls -A "$TMPDIR")"
}

# run_cluster NAME STATUS ARG...: scripts/cluster ARG... must end with STATUS.
run_cluster() {
  local name=$1 expected=$2 status=0
  shift 2
  "$cluster" "$@" >"$work/$name.out" 2>&1 </dev/null || status=$?
  [ "$status" -eq "$expected" ] \
    || fail "$name: status $status, not $expected; its output:"$'\n'"$(cat "$work/$name.out")"
  expect_all_gone
}

if [ "$mode" = postgresql ]; then
  echo "one upload through nginx, its result page from both instances"
  run_cluster postgresql 0 bash -c '
    set -e
    jar=$(mktemp)
    location=$(curl -fs -o /dev/null -c "$jar" -w "%{redirect_url}" \
      -F "fichero=@$1" "${TORVEL_SERVICE_URL}prebabel_e.asp")
    [ -n "$location" ]
    for i in 1 2 3 4; do curl -fs -o /dev/null -b "$jar" "$location"; done
    for log in "$TMPDIR"/torvel-cluster.*/instance-*/server.log; do
      grep -q "^GET /jom_e/resultado_e.asp 200" "$log"
    done
    rm -f "$jar"' upload "$root/samples/vuelta.gpx"
  echo "faults: an instance killed, the database stopped and started"
  run_cluster faults 0 "$here/cluster_faults.sh" "$root/samples/vuelta.gpx" "${3:-}"
  cat "$work/faults.out"
  echo "passed"
  exit 0
fi
export TORVEL_CLUSTER_NO_DB=1

echo "nginx balances two instances; the cluster ends with its program, with its status"
run_cluster balanced 7 bash -c '
  for i in 1 2 3 4 5 6; do curl -fs -o /dev/null "$TORVEL_SERVICE_URL" || exit 1; done
  for log in "$TMPDIR"/torvel-cluster.*/instance-*/server.log; do
    grep -c "^GET / 200" "$log"
  done >"$1"
  exit 7' balanced "$work/counts"
[ "$(wc -l <"$work/counts")" -eq 2 ] || fail "not two instance logs: $(cat "$work/counts")"
while read -r requests; do
  [ "$requests" -ge 2 ] || fail "an instance got $requests of the 7 requests"
done <"$work/counts"

for signal in TERM INT; do
  echo "SIGTERM or Ctrl+C stops all of it: SIG$signal"
  set -m # a job of its own, as from a terminal: else a script's & job ignores SIGINT
  "$cluster" >"$work/$signal.out" 2>&1 </dev/null &
  pid=$!
  set +m
  pids+=("$pid")
  await 120 grep -q 'Ctrl+C stops all of it' "$work/$signal.out" \
    || fail "the cluster did not come up: $(cat "$work/$signal.out")"
  curl -fs -o /dev/null --max-time 30 "$url" || fail "nginx does not answer at $url"
  status=0
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || fail "SIG$signal: status 0"
  expect_all_gone
done

echo "a start that fails half way leaves nothing: an instance that does not start"
TORVEL_SERVER=/bin/false run_cluster no-instance 1 true
grep -q 'torvel-server 1 ended at start' "$work/no-instance.out" \
  || fail "no word of the instance: $(cat "$work/no-instance.out")"

echo "a start that fails half way leaves nothing: nginx's address taken"
"$server" --listen 127.0.0.1:0 --data "$work/squatter" >"$work/squatter.out" 2>&1 &
pids+=("$!")
await 30 grep -q '^listening on ' "$work/squatter.out" || fail "no squatter"
taken=$(sed -n 's|^listening on http://\(.*\)/$|\1|p' "$work/squatter.out")
TORVEL_CLUSTER_LISTEN=$taken run_cluster taken 1 true
grep -q 'something listens on' "$work/taken.out" || fail "$(cat "$work/taken.out")"
echo "passed"
