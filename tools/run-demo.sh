#!/usr/bin/env bash
# The main job on its built-in sample: builds everything, then prints the
# sample card description (tools/appprint/sample/card.json: a photo, black
# text, a line and stripe text on three tracks in front, text on the back)
# as an application would, through the core-driver stand-in, zp380 and the
# format engine QVK7100FM into a print queue of the simulated machine, and
# decodes the printer's stream into one PNG per panel and the encoding block
# into text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
mkdir -p out
rm -rf out/panels
export QVK_HOST_ROOT="$PWD/out/host"
printer="QVK7100 Card Printer"
"$bin/printersim" queue "$printer" --tcp 127.0.0.2
"$bin/appprint" tools/appprint/sample/card.json --printer "$printer" --out out/sample.prn
"$bin/printersim" decode out/sample.prn --out out/panels
echo "the sample card's panels, ink dark on white: out/panels/card*_*.png"
echo "its magnetic stripe data: out/panels/card1_encoding.txt"
