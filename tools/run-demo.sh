#!/usr/bin/env bash
# The main job on its built-in sample: builds what the road needs (appprint,
# the driver package its queue is installed from,
# printersim and the modules, plug-ins and data files they load), starts the
# simulated printer on a free loopback address, installs a print queue whose
# TCP/IP port reaches it, then prints the sample card description
# (tools/appprint/sample/card.json: a photo, black text, a line and stripe
# text on three tracks in front, text on the back) as an application would,
# through the core-driver stand-in, zp380 and the format engine QVK7100FM
# into that queue. The spooler sends the job to the port; the simulator keeps
# what it received and decodes it: each card side as the printer lays it
# down, each panel, and the stripe data. One line before each stage; a run
# on a built tree starts printing at once.
#
# The demo has a build of its own (the demo preset, build/demo), made to be
# built once and soon: no debug information, the pixel loops (rendering,
# colour conversion, screening, decoding) optimised as the default preset's,
# the rest, which runs once per card, not optimised; and a unity build: CMake
# compiles all the files of each library or program as one translation unit
# (CMAKE_UNITY_BUILD_BATCH_SIZE 0), so the standard headers are parsed once
# per target (CI's suite build takes a third less CPU time than file by
# file). CI's builds are unity builds too; the developers' build/default
# compiles file by file and is left alone. Two files of one target that
# define file-local helpers of one name break a unity build; then the
# compiler's messages go to out/demo-unity-build.log, this script says so
# and builds file by file instead (under CI, which runs the demo on every
# landing, the script fails, so that the clash is mended).
set -euo pipefail
cd "$(dirname "$0")/.."
readonly preset=demo build=build/demo bin=build/demo/bin
readonly targets=(appprint printersim qvk_driver_package)
readonly sample=tools/appprint/sample/card.json
readonly wait_seconds=30
printer="QVK7100 Card Printer"
stage() { echo "== $*"; }

mkdir -p out
# apt's own lines go to a file; a failure shows its end.
deps_log=out/demo-packages.log
if ! bash tools/deps.sh --quiet; then
  stage "installing packages (apt's log: $deps_log)"
  if ! bash tools/deps.sh >"$deps_log" 2>&1; then
    tail -n 20 "$deps_log" >&2
    echo "run-demo: the packages could not be installed (see $deps_log)" >&2
    exit 1
  fi
fi
if [ ! -f "$build/build.ninja" ]; then
  stage "configuring $build"
  cmake --preset "$preset" >/dev/null
fi
# Ninja's first step line gives the number of steps left; the stage line
# replaces its counter. Errors and warnings go to stdout, or to the file given.
build_road() {  # [LOG]
  cmake --build "$build" --target "${targets[@]}" | awk -v what="${targets[*]}" -v errors="${1:-}" '
    /^\[[0-9]+\/[0-9]+\] / && !/Re-checking globbed|Re-running CMake/ {
      if (!said) {
        total = $1; sub(/^\[[0-9]+\//, "", total); sub(/\]$/, "", total)
        printf "== building %s and the modules and data they load: %s steps\n", what, total
        fflush(); said = 1
      }
      next
    }
    /^\[[0-9]+\/[0-9]+\] / || /^ninja: (no work to do|Entering directory)/ { next }
    errors != "" { print > errors; next }
    { print; fflush() }'
}
unity_log=out/demo-unity-build.log
: >"$unity_log"
if [ "$(sed -n 's/^CMAKE_UNITY_BUILD:[A-Z]*=//p' "$build/CMakeCache.txt")" != ON ]; then
  build_road
elif build_road "$unity_log"; then
  cat "$unity_log"
elif [ "${CI:-}" = true ]; then
  cat "$unity_log" >&2
  echo "run-demo: the unity build failed (two files of one target defining one name?)" >&2
  exit 1
else
  stage "the unity build failed (two files of one target defining one name?" \
    "see $unity_log); building file by file"
  cmake -D CMAKE_UNITY_BUILD=OFF "$build" >/dev/null
  build_road
fi

# A fresh simulated machine for every run: its own queue, port and jobs.
rm -rf out/host out/received
mkdir -p out/received
export QVK_HOST_ROOT="$PWD/out/host"
log=out/received/printersim.log

stage "starting the simulated printer"
"$bin/printersim" serve --addr auto --keep out/received >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

# Bounded waits on the simulator's own lines.
source tools/await-line.sh
sim_line() { await_line "$log" "$sim" "$wait_seconds" "$1"; }

address=$(sim_line '^ready ' | cut -d' ' -f2)
echo "   it serves $address; the queue \"$printer\" reaches it"
"$bin/printersim" queue "$printer" --tcp "$address"
stage "printing $sample"
"$bin/appprint" "$sample" --printer "$printer" | sed 's/^/   /'
stage "decoding what the printer received"
received=$(sim_line '^received ')
echo "   $received"
job=$(echo "$received" | cut -d' ' -f2)
panels="${job%.prn}"
# The decoder writes the sides and panels, then prints its summary line.
sim_line ' cards$' >/dev/null
echo "   each panel, ink dark on white: $panels/card*_*_*.png"
echo "   the magnetic stripe data: $panels/card1_encoding.txt"
stage "the sample card as the printer lays it down (open these first):"
grep -E '^card [0-9]+ (front|back): ' "$log" | sed 's/^/   /'
