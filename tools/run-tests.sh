#!/usr/bin/env bash
# The whole test suite: install what is missing, configure, build, run CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${QVK_PRESET:-default}
# CI builds with warnings as errors unless it asks for another preset.
[ "${CI:-}" = "true" ] && [ -z "${QVK_PRESET:-}" ] && preset=ci
bash tools/deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset"
