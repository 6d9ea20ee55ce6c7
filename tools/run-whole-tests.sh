#!/usr/bin/env bash
# Runs each test program of a built tree whole: all its cases in one process,
# one after another, as a developer runs it, REPEAT times over
# (--gtest_repeat, default 1). CTest runs every case in a process of its own,
# which hides a case that leaves something behind for the next one (a
# handler, a thread, a file, a window). Programs run several at once
# (QVK_WHOLE_JOBS, default the number of cores); each in the working folder
# and with the environment CTest gives its cases.
#   QVK_PRESET=ci bash tools/run-whole-tests.sh 3
# Prints one line per program and the count at the end; a program that fails
# has its output kept in build/<preset>/whole/<program>.log. Exit 1 when one
# failed. Optional program names after REPEAT pick programs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${QVK_PRESET:-default}
[ "${CI:-}" = "true" ] && [ -z "${QVK_PRESET:-}" ] && preset=ci
repeat=${1:-1}
shift || true
jobs=${QVK_WHOLE_JOBS:-$(nproc)}
# A program's cases each have two minutes under CTest; the whole program gets
# as long as a long road test (six minutes) for each time over, at most half
# an hour.
program_seconds=$((360 * repeat))
[ "$program_seconds" -gt 1800 ] && program_seconds=1800
build=build/$preset
[ -f "$build/CTestTestfile.cmake" ] || { echo "run-whole-tests: $build is not built" >&2; exit 1; }
out=$build/whole
rm -rf "$out"
mkdir -p "$out"

# One line a program: its path, its working folder, its environment, from
# CTest's own description of its cases (the first case of each program).
# Only GoogleTest programs: the generators CTest runs as checks take no
# gtest options.
ctest --test-dir "$build" -N -V 2>/dev/null | awk '
  /^[0-9]+: Test command: / { sub(/^[0-9]+: Test command: /, ""); split($0, words, " ")
                              program = words[1]; gsub(/"/, "", program)
                              if ($0 !~ /--gtest_filter=/) program = ""
                              next }
  /^[0-9]+: Working Directory: / { sub(/^[0-9]+: Working Directory: /, ""); folder = $0; next }
  /^[0-9]+:  [A-Z_][A-Z0-9_]*=/ { sub(/^[0-9]+:  /, ""); environment = environment " " $0; next }
  /^ *Test +#[0-9]+: / {
    if (program != "" && !(program in seen)) { seen[program] = 1; print program "\t" folder "\t" environment }
    program = ""; folder = ""; environment = ""
  }' | while IFS=$'\t' read -r program rest; do
    if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$(basename -- "$program")"; then continue; fi
    printf '%s\t%s\n' "$program" "$rest"
  done >"$out/programs.txt"
count=$(wc -l <"$out/programs.txt")
[ "$count" -gt 0 ] || { echo "run-whole-tests: CTest lists no test program in $build" >&2; exit 1; }

run_whole() {  # program TAB folder TAB environment
  local program folder environment name log rc=0 start=$SECONDS
  IFS=$'\t' read -r program folder environment <<<"$1"
  name=$(basename "$program")
  log="$out/$name.log"
  # shellcheck disable=SC2086  # the environment is NAME=value words
  (cd "${folder:-.}" && env $environment timeout "$program_seconds" "$program" \
      --gtest_repeat="$repeat" --gtest_brief=1) >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "$name: FAILED (exit $rc), see $log"
    return 1
  fi
  rm -f "$log"
  echo "$name: ok in $((SECONDS - start)) s"
}
export -f run_whole
export out repeat program_seconds

failed=0
while read -r line; do
  case "$line" in *": FAILED "*) failed=$((failed + 1)) ;; esac
  echo "$line"
done < <(tr '\n' '\0' <"$out/programs.txt" | xargs -0 -P "$jobs" -I{} bash -c 'run_whole "$@"' _ {} || true)
echo "whole programs: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
