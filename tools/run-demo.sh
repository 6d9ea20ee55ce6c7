#!/usr/bin/env bash
# The main job on its built-in sample: builds everything, prints the sample
# card through the format engine into a print queue of the simulated machine,
# then decodes the printer's stream back into its panels.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
mkdir -p out
export QVK_HOST_ROOT="$PWD/out/host"
"$bin/cardprint" --compress --out out/sample.prn
"$bin/printersim" decode out/sample.prn --out out/panels
echo "the sample card's panels, ink dark on white: out/panels/"
