#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Run by scripts/cluster as its program (TORVEL_SERVICE_URL: nginx; TORVEL_CLUSTER_DIR: the
# cluster's folder), against two instances sharing PostgreSQL:
#   cluster_faults.sh TRACK [TORVEL_ANALYZE]
# - the program's own upload worker (torvel-analyze) gets both addresses through nginx;
# - an upload answered by instance 1 is read whole through instance 2;
# - instance 1 killed with SIGKILL during a run of uploads: every upload answered 302 is
#   served whole, and later requests are served;
# - the database stopped: 503 from the instance (uploads, pages, /healthz), no success through
#   nginx; started again: everything served again, nothing lost.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/deploy_test_lib.sh"
root=$(cd "$here/../.." && pwd)
track=$1
analyze=${2:-}
nginx=$TORVEL_SERVICE_URL
cluster=$TORVEL_CLUSTER_DIR

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/answered" "$work/jars"

instance() {
  sed -n 's|^listening on \(http://.*/\)$|\1|p' "$cluster/instance-$1/stdout"
}
one=$(instance 1)
two=$(instance 2)

status_of() {
  curl -s -o /dev/null -w '%{http_code}' --max-time 60 "$@" || true
}

# upload NAME BASE: the track to BASE; an answer 302 is kept as answered/NAME (its address and
# cookie jar), every status goes to statuses.
upload() {
  local name=$1 base=$2 jar=$work/jars/$1 out
  out=$(curl -s -o /dev/null -c "$jar" -w '%{http_code} %{redirect_url}' --max-time 120 \
    -F "fichero=@$track" "${base}prebabel_e.asp") || out="000 "
  echo "${out%% *}" >>"$work/statuses"
  if [ "${out%% *}" = 302 ]; then
    echo "${out#* } $jar" >"$work/answered/$name"
  fi
}

# served BASE: every upload answered 302 so far is served whole through BASE.
served() {
  local base=$1 file location jar id path
  for file in "$work/answered"/*; do
    read -r location jar <"$file"
    id=${location##*id=}
    [ "$(status_of -b "$jar" "${base}jom_e/resultado_e.asp?id=$id")" = 200 ] || return 1
    for path in analizado_ifr.asp analizado_pdf.asp analizado.json; do
      [ "$(status_of "${base}$path?id=$id")" = 200 ] || return 1
    done
  done
}

if [ -n "$analyze" ]; then
  echo "torvel-analyze gets both addresses through nginx"
  "$analyze" "$track" >"$work/addresses" || fail "torvel-analyze failed"
  [ "$(wc -l <"$work/addresses")" -eq 2 ] || fail "not two addresses: $(cat "$work/addresses")"
  while read -r address; do
    [[ $address == "$nginx"* ]] || fail "not an address of nginx: $address"
    [ "$(status_of "$address")" = 200 ] || fail "$address not served"
  done <"$work/addresses"
fi

echo "an upload answered by instance 1 is read whole through instance 2"
upload direct "$one"
[ -e "$work/answered/direct" ] || fail "instance 1 did not answer the upload 302"
served "$two" || fail "instance 2 does not serve what instance 1 stored"
[ "$(status_of "${two}jom_e/resultado_e.asp?id=$(sed 's/.*id=\([0-9a-f]*\).*/\1/' \
  "$work/answered/direct")")" = 403 ] || fail "instance 2 serves the answer page without the cookie"

echo "instance 1 killed with SIGKILL during a run of uploads"
: >"$work/statuses"
for run in 1 2 3; do
  (for i in 1 2 3 4 5 6; do upload "run$run-$i" "$nginx"; done) &
done
await 120 bash -c '[ "$(ls "$1" | wc -l)" -ge 5 ]' _ "$work/answered" \
  || fail "no uploads answered: $(sort "$work/statuses" | uniq -c)"
kill -KILL "$(cat "$cluster/instance-1/pid")"
wait
echo "  statuses: $(sort "$work/statuses" | uniq -c | tr -s ' \n' ' ')"
! grep -qv '^\(302\|502\)$' "$work/statuses" || fail "an upload answered neither 302 nor 502"
served "$nginx" || fail "an upload answered 302 is not served after the kill"
upload after-kill "$nginx"
[ -e "$work/answered/after-kill" ] || fail "no upload taken after the kill"
for _ in 1 2 3 4; do
  [ "$(status_of "$nginx")" = 200 ] || fail "nginx does not serve after the kill"
done

echo "the database stopped: 503 from the instance, no success through nginx"
"$root/scripts/pg-throwaway" halt "$cluster/pg"
[ "$(status_of "${two}healthz")" = 503 ] || fail "/healthz does not say 503"
: >"$work/statuses"
upload while-down "$two"
[ "$(cat "$work/statuses")" = 503 ] || fail "an upload while the database is down: $(cat "$work/statuses")"
id=$(sed 's/.*id=\([0-9a-f]*\).*/\1/' "$work/answered/direct")
[ "$(status_of "${two}analizado_ifr.asp?id=$id")" = 503 ] || fail "a result page while down"
for path in "analizado_ifr.asp?id=$id" "analizado.json?id=$id"; do
  status=$(status_of "$nginx$path")
  [[ $status == 50[23] ]] || fail "through nginx while down: $path $status"
done
upload while-down-nginx "$nginx"
[ ! -e "$work/answered/while-down-nginx" ] || fail "an upload answered 302 while the database was down"

echo "the database started again: everything served, nothing lost"
"$root/scripts/pg-throwaway" start "$cluster/pg" >/dev/null
await 60 bash -c '[ "$(curl -s -o /dev/null -w "%{http_code}" "$1")" = 200 ]' _ "${two}healthz" \
  || fail "/healthz does not come back to 200"
await 60 served "$nginx" || fail "the uploads answered before are not all served again"
upload after-restart "$nginx"
[ -e "$work/answered/after-restart" ] || fail "no upload taken after the database's restart"
echo "answered and served: $(ls "$work/answered" | wc -l) uploads"
