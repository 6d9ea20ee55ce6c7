#!/usr/bin/env bash
# The main job on its built-in sample: builds everything, starts the
# simulated printer on a free loopback address, installs a print queue whose
# TCP/IP port reaches it, then prints the sample card description
# (tools/appprint/sample/card.json: a photo, black text, a line and stripe
# text on three tracks in front, text on the back) as an application would,
# through the core-driver stand-in, zp380 and the format engine QVK7100FM
# into that queue. The spooler sends the job to the port; the simulator keeps
# what it received and decodes it into one PNG per panel and the encoding
# block into text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
readonly wait_seconds=30
printer="QVK7100 Card Printer"

# A fresh simulated machine for every run: its own queue, port and jobs.
rm -rf out/host out/received
mkdir -p out/received
export QVK_HOST_ROOT="$PWD/out/host"
log=out/received/printersim.log

"$bin/printersim" serve --addr auto --keep out/received >"$log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

# Bounded waits on the simulator's own lines.
await_line() {  # PATTERN: prints the first matching line
  local deadline=$((SECONDS + wait_seconds))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if line=$(grep -m1 -E "$1" "$log"); then echo "$line"; return 0; fi
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  echo "run-demo: the simulated printer did not say \"$1\" (see $log):" >&2
  cat "$log" >&2
  return 1
}

address=$(await_line '^ready ' | cut -d' ' -f2)
echo "the simulated printer serves $address"
"$bin/printersim" queue "$printer" --tcp "$address"
"$bin/appprint" tools/appprint/sample/card.json --printer "$printer"
received=$(await_line '^received ')
echo "$received"
job=$(echo "$received" | cut -d' ' -f2)
panels="${job%.prn}"
# The decoder writes the panels and prints its summary line after the
# "received" line.
await_line ' cards$' >/dev/null
echo "the sample card's panels, ink dark on white: $panels/card*_*.png"
echo "its magnetic stripe data: $panels/card1_encoding.txt"
