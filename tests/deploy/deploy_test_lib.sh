# SPDX-License-Identifier: MIT
# Sourced by the deploy tests: failing, waiting for a condition, and the check that nothing
# a test started is still running.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# await SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds.
await() {
  local tenths=$(($1 * 10)) _
  shift
  for _ in $(seq "$tenths"); do
    if "$@"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Processes whose command line names FOLDER (nginx -p, --data, postgres -D all do).
processes_under() {
  ps -eo pid=,stat=,args= | awk -v folder="$1" 'index($0, folder) && $2 !~ /^Z/ && !/awk/'
}

# Fails when any process still runs with FOLDER in its command line.
expect_nothing_running_under() {
  local left
  left=$(processes_under "$1")
  [ -z "$left" ] || fail "still running:"$'\n'"$left"
}

port_accepts() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}
