# Sourced by the demo scripts: a bounded wait for a line of a running
# program's log.
#
# await_line LOG PID SECONDS PATTERN prints the first line of LOG matching
# the extended regular expression PATTERN, waiting at most SECONDS while the
# process PID runs; else it says so, shows LOG on stderr and fails.
await_line() {
  local log=$1 pid=$2 seconds=$3 pattern=$4 line
  local deadline=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if line=$(grep -m1 -E "$pattern" "$log"); then echo "$line"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$(basename "$0" .sh): the simulated printer did not say \"$pattern\" (see $log):" >&2
  cat "$log" >&2
  return 1
}
