#!/usr/bin/env bash
# Builds the fuzz targets of a preset (QVK_PRESET, default fuzz; asan builds
# them too, beside the suite) and runs each for SECONDS (default 60)
# from its seeds, several at once (QVK_FUZZ_JOBS, default 4; QVK_FUZZ_CPUS
# pins them, e.g. "2-3"). SECONDS 0 only runs every target over its seeds.
# What a target finds (a crash, a leak, a time-out, an allocation over 2 GB)
# is kept as a seed beside it, so that its replay test holds it from then on;
# the script then exits non-zero. Optional names after SECONDS pick targets.
# QVK_FUZZ_RUNS stops a target after that many runs if SECONDS are not up
# yet: QVK_FUZZ_RUNS=1000000 bash tools/run-fuzz.sh 600 is the acceptance
# bar (a million runs or ten minutes a target).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
jobs=${QVK_FUZZ_JOBS:-4}
preset=${QVK_PRESET:-fuzz}
bash tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target qvk_fuzz_targets
fuzzers=build/$preset/fuzz
out=build/$preset/runs
mkdir -p "$out"

# Each built target, with its seeds: the folder <target>_seeds in the tree.
targets=()
for bin in "$fuzzers"/*; do
  name=$(basename "$bin")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  seeds=$(find . -path ./build -prune -o -type d -name "${name}_seeds" -print | head -1)
  [ -n "$seeds" ] || { echo "$name: no ${name}_seeds folder"; exit 1; }
  targets+=("${seeds%_seeds}")
done

run_one() {  # source-folder/name
  local seeds="$1_seeds" name corpus findings log
  name=$(basename "$1")
  corpus="$out/$name/corpus" findings="$out/$name/findings" log="$out/$name/log.txt"
  mkdir -p "$corpus" "$findings"
  local pin=()
  [ -n "${QVK_FUZZ_CPUS:-}" ] && pin=(taskset -c "$QVK_FUZZ_CPUS")
  # New inputs go to the first folder, the working corpus; the seeds stay.
  local mode=(-max_total_time="$seconds" -runs="${QVK_FUZZ_RUNS:--1}" "$corpus" "$seeds")
  [ "$seconds" = 0 ] && mode=(-runs=0 "$seeds")
  local rc=0 kept=0 start=$SECONDS
  "${pin[@]}" "$fuzzers/$name" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${mode[@]}" >"$log" 2>&1 || rc=$?
  for found in "$findings"/*; do
    [ -e "$found" ] || continue
    cp "$found" "$seeds/$(basename "$found")"
    rm "$found"
    kept=$((kept + 1))
  done
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" -ne 0 ] || [ "$kept" -gt 0 ]; then
    echo "$name: FAILED (exit $rc, $kept input(s) kept in $seeds), see $log"
    return 1
  fi
  echo "$name: ok, ${runs:-0} runs in $((SECONDS - start)) s"
}
export -f run_one
export fuzzers out seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} || status=1
exit $status
