#!/usr/bin/env bash
# The installer's road on a fresh simulated machine, as a person would walk
# it: builds the driver package (build/<preset>/package: SetupWizard beside
# "Printer Driver") and the tools the road needs, starts the simulated
# printer on a free loopback address, copies the package into the machine
# (C:\QVK7100Setup) with the system's pnputil and rundll32 stand-ins, takes a
# snapshot of the machine, installs the package quietly for that printer on
# a TCP/IP port, shows the printers, prints the sample card through the new
# queue, removes the package quietly and shows what changed since the
# snapshot: only the installer's log folder. One line before each step; the
# script fails at the first step that does.
#
# SetupWizard reads a Windows command line: it is passed whole, as a Windows
# parent passes it, in QVK_COMMAND_LINE.
#
# QVK_PRESET names the build (default: the tests' build, "default").
set -euo pipefail
cd "$(dirname "$0")/.."
readonly preset=${QVK_PRESET:-default}
readonly build=build/$preset bin=build/$preset/bin
readonly targets=(qvk_driver_package printersim hostview pnputil rundll32 appprint)
readonly sample=tools/appprint/sample/card.json
readonly wait_seconds=30
readonly out=out/install-demo
stage() { echo "== $*"; }
indent() { sed 's/^/   /'; }

if [ ! -f "$build/build.ninja" ]; then
  stage "configuring $build"
  cmake --preset "$preset" >/dev/null
fi
stage "building the package and ${targets[*]:1} in $build"
build_log=$out.build.log
mkdir -p out
if ! cmake --build "$build" --target "${targets[@]}" >"$build_log" 2>&1; then
  grep -E 'error|FAILED' "$build_log" | head -n 20 >&2 || tail -n 20 "$build_log" >&2
  echo "run-install-demo: the build failed (see $build_log)" >&2
  exit 1
fi

# A fresh simulated machine for every run.
rm -rf "$out"
mkdir -p "$out/received"
export QVK_HOST_ROOT="$PWD/$out/host"
readonly setup='C:\QVK7100Setup' log_folder='C:\Temp\setup'
readonly drive_c="$QVK_HOST_ROOT/drive_c"
readonly sim_log=$out/printersim.log snapshot=$out/before.snapshot

stage "starting the simulated printer"
"$bin/printersim" serve --addr auto --keep "$out/received" >"$sim_log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

# Bounded waits on the simulator's own lines.
source tools/await-line.sh
sim_line() { await_line "$sim_log" "$sim" "$wait_seconds" "$1"; }
address=$(sim_line '^ready ' | cut -d' ' -f2)
echo "   it serves $address"

stage "copying the package to $setup and pnputil, rundll32 to C:\\Windows\\System32"
mkdir -p "$drive_c/Windows/System32" "$drive_c/Temp"
cp -r "$build/package" "$drive_c/QVK7100Setup"
cp "$bin/pnputil" "$bin/rundll32" "$drive_c/Windows/System32/"

stage "taking a snapshot of the machine ($snapshot)"
"$bin/hostview" snapshot "$snapshot"

# The program and its Windows command line; its log echo is indented.
setup_wizard() {  # ARGUMENTS
  QVK_COMMAND_LINE="\"$setup\\SetupWizard.exe\" $1" "$drive_c/QVK7100Setup/SetupWizard"
}
install_line="/Q DRIVER=\"ORBANE QVK7100\" PORT=\"P1\" IP=\"$address\" PRINTER=\"Card\""
install_line+=" /ENABLELM /DIR=\"$log_folder\" /MARK /LOGCONSOLE"
stage "installing quietly: SetupWizard $install_line"
setup_wizard "$install_line" | tr -d '\r' | sed '/^$/d' | indent

stage "the printers (hostview printers)"
"$bin/hostview" printers | indent

stage "printing $sample on \"Card\""
"$bin/appprint" "$sample" --printer Card \
  --plugin-folder "$drive_c/Windows/System32/spool/drivers/x64/3" | indent
echo "   $(sim_line '^received ')"

removal_line="/U /Q /DIR=\"$log_folder\" /MARK"
stage "removing quietly: SetupWizard $removal_line"
setup_wizard "$removal_line"
echo "   done; the log: $QVK_HOST_ROOT/drive_c/Temp/setup/SetupLog.txt"

stage "what changed since the snapshot (hostview diff)"
"$bin/hostview" diff "$snapshot" | tee "$out/diff.txt" | indent
if grep -v -E '^\+ (folder|file) C:\\Temp\\setup' "$out/diff.txt" >/dev/null; then
  echo "run-install-demo: the removal left more than the log folder (see $out/diff.txt)" >&2
  exit 1
fi
stage "the machine holds only the installer's log folder besides what it held before"
