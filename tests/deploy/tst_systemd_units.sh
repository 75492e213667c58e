#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# systemd-analyze verify on both units, the template through an instance, with ExecStart
# pointed at the built torvel-server (verify wants the program to exist). Works without
# systemd running: only the unit files are read. Any warning fails the test too.
#   tst_systemd_units.sh TORVEL_SERVER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/deploy_test_lib.sh"
server=$1
units=$here/../../deploy/systemd
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -q '^ExecStart=/usr/bin/torvel-server ' "$units/torvel-server.service" \
  || fail "torvel-server.service does not start /usr/bin/torvel-server"
for unit in torvel-server.service torvel-server@.service; do
  # systemd's default soft limit of 1 024 descriptors stops the service at a few hundred
  # clients.
  grep -q '^LimitNOFILE=65536$' "$units/$unit" || fail "$unit sets no LimitNOFILE=65536"
done
for unit in torvel-server.service torvel-server@.service; do
  sed "s|^ExecStart=/usr/bin/torvel-server |ExecStart=$server |" "$units/$unit" >"$work/$unit"
done
for unit in torvel-server.service torvel-server@8701.service; do
  if ! output=$(systemd-analyze verify --man=no --generators=no "$work/$unit" 2>&1); then
    fail "$unit: $output"
  fi
  [ -z "$output" ] || fail "$unit: systemd-analyze verify says: $output"
  echo "$unit: verified"
done
