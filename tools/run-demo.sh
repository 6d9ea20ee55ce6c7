#!/usr/bin/env bash
# The main job on its built-in sample: builds everything, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
if [ -x "$bin/cardprint" ]; then
  mkdir -p out
  "$bin/cardprint" --out out/sample.prn
  "$bin/printersim" decode out/sample.prn --out out/panels
  echo "panels of the sample card: out/panels/"
else
  "$bin/qvk_system_test" --gtest_brief=1
fi
