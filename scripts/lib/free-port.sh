# SPDX-License-Identifier: MIT
# Sourced by scripts that start servers on this machine.

# Prints a TCP port of 127.0.0.1 on which nothing listens now. It comes from 15000-30999,
# below Linux's range for outgoing connections, so that none takes it in the meantime;
# another program may still, so a caller that fails to bind tries another port.
free_port() {
  local port _
  for _ in $(seq 50); do
    port=$((15000 + RANDOM % 16000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "free_port: no free port found" >&2
  return 1
}
