#!/usr/bin/env bash
# Counts, under callgrind, the instructions of one whole cardprint process on
# the built-in sample side (1324 x 2112, photo-like, written out as a 24-bit
# BMP and printed with --compress), split into its parts: the image read, the
# engine's calls (of which the spooler's writes) and the read-back of the
# job's data; then the instructions a byte of reading an 8 MB file through the
# file service and through the spooler's job read; then the main job's road,
# appprint --out of one landscape photo side (2112 x 1324 PNG as the side's
# background, the queue's defaults) to a queue whose TCP/IP port reaches no
# printer, split into drawing, the marking hook, the colour work and the
# engine; then the instructions of what a process pays once and of each
# further side (a 3-side job against the 1-side job), and the first print's,
# which makes the colour table the later prints map. Instruction counts do
# not move with the machine's load, so the
# split reads the same on any machine. The print queues are installed by
# uncounted first runs.
#
#   bench/cardprint_callgrind.sh [BUILD_DIR]     (default: build/default)
#
# Needs valgrind (callgrind, callgrind_annotate) and a build with symbols
# (the default preset is RelWithDebInfo).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/default}
bin=$build_dir/bin
for tool in valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "cardprint_callgrind: $tool is not installed" >&2; exit 2; }
done
for program in cardprint callgrind_probe appprint printersim; do
  [ -x "$bin/$program" ] || { echo "cardprint_callgrind: build $bin/$program first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QVK_HOST_ROOT=$work/root
file_megabytes=8

# Runs a program under callgrind and lists its functions with their
# inclusive counts. KEPT_CODE: an exit code that also counts as done (the
# road's job stays in its queue: appprint says so with 3).
kept_code=3
count() {
  local name=$1 code=0
  shift
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" "$@" >/dev/null 2>"$work/$name.log" ||
    code=$?
  if [ "$code" -ne 0 ] && { [[ "$name" != appprint* ]] || [ "$code" -ne "$kept_code" ]; }; then
    cat "$work/$name.log" >&2
    exit 1
  fi
  callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$work/$name.out" \
    >"$work/$name.txt" 2>/dev/null
}
# The inclusive instructions of the functions whose names match the pattern,
# summed. callgrind_annotate lists a function once for its own file and once
# for each file of code inlined into it; the largest of these is the whole.
instructions() {
  local name=$1 pattern=$2
  awk -v pattern="$pattern" '
    /PROGRAM TOTALS/ { gsub(",", "", $1); program = $1 }
    $2 ~ /^\(/ {
      function_name = $0; sub(/^ *[0-9,]+ +\([^)]*\) +/, "", function_name)
      sub(/^[^:]*:/, "", function_name); sub(/ \[[^]]*\]$/, "", function_name)
      gsub(",", "", $1)
      if ($1 + 0 > largest[function_name] + 0) largest[function_name] = $1
    }
    END {
      if (pattern == "TOTAL") { printf "%.0f\n", program; exit }
      for (f in largest) if (f ~ pattern) total += largest[f]
      printf "%.0f\n", total
    }' "$work/$name.txt"
}
percent() { awk -v part="$1" -v whole="$2" 'BEGIN { printf "%5.1f%%", whole ? 100 * part / whole : 0 }'; }
row() { printf '  %-34s %13d  %s\n' "$1" "$2" "$(percent "$2" "$3")"; }

"$bin/callgrind_probe" sample-bmp "$work/side.bmp"
# A first run installs the print queue, as on a machine with the printer set
# up; the counted run prints to it.
"$bin/cardprint" --front "$work/side.bmp" --compress --out "$work/card.prn" >/dev/null
count cardprint "$bin/cardprint" --front "$work/side.bmp" --compress --out "$work/card.prn"
total=$(instructions cardprint TOTAL)
image=$(instructions cardprint '^qvk::gdi::ReadImageFile\(')
engine=$(instructions cardprint '^Z(StartJob|StartDoc|StartPage|OutputStrip|EndPage|EndDoc|EndJob)$')
spool_write=$(instructions cardprint '^qvk::spool::WritePrinter\(')
read_back=$(instructions cardprint '^qvk::spool::ReadJobData\(')
echo "cardprint --front <1324 x 2112 sample BMP> --compress: instructions (callgrind)"
row "whole process" "$total" "$total"
row "image read (ReadImageFile)" "$image" "$total"
row "engine calls (Z functions)" "$engine" "$total"
row "  of which spooler write" "$spool_write" "$total"
row "job read-back (ReadJobData)" "$read_back" "$total"
row "the rest (start, load, output)" "$((total - image - engine - read_back))" "$total"

bytes=$((file_megabytes << 20))
per_byte() { awk -v n="$1" -v bytes="$bytes" 'BEGIN { printf "%.3f", n / bytes }'; }
count read_file "$bin/callgrind_probe" read-file "$file_megabytes"
file_read=$(instructions read_file '^qvk::files::ReadFileBytes\(')
count read_job "$bin/callgrind_probe" read-job "$file_megabytes"
job_read=$(instructions read_job '^qvk::spool::ReadJobData\(')
echo "reading a $file_megabytes MB file: instructions a byte (callgrind)"
printf '  %-34s %13d  %s a byte\n' "file service (ReadFileBytes)" "$file_read" "$(per_byte "$file_read")"
printf '  %-34s %13d  %s a byte\n' "spooler job read (ReadJobData)" "$job_read" "$(per_byte "$job_read")"

# The main job's road: a job of one photo side, and one of three.
"$bin/callgrind_probe" sample-png "$work/side.png"
road_queue="Callgrind Printer"
road_card() {
  local sides=$1 list='{"background": "side.png", "items": []}'
  for ((s = 1; s < sides; s++)); do list="$list, {\"background\": \"side.png\", \"items\": []}"; done
  printf '{"printer": "%s", "sides": [%s],\n "settings": {"orientation": "landscape", "duplex": false, "copies": 1, "color": true}}\n' \
    "$road_queue" "$list" >"$work/card$sides.json"
}
road_card 1
road_card 3
cp "$work/card1.json" "$work/card.json"
# A loopback address where nothing listens: the job stays in the queue.
"$bin/printersim" queue "$road_queue" --tcp 127.0.0.254 >/dev/null
# The first print after installing pays for the colour table once.
count appprint_first "$bin/appprint" "$work/card.json" --out "$work/road.prn"
count appprint "$bin/appprint" "$work/card.json" --out "$work/road.prn"
count appprint3 "$bin/appprint" "$work/card3.json" --out "$work/road.prn"
total=$(instructions appprint TOTAL)
png=$(instructions appprint '^qvk::gdi::ReadImageFile\(')
sources=$(instructions appprint '^qvk::unidrv::MakeSourceBitmap\(')
copy=$(instructions appprint '^qvk::gdi::EngCopyBits\(')
marking=$(instructions appprint 'MarkDarkPixels\(qvk::gdi::SURFOBJ const\*, qvk::gdi::RECTL const&, .*MaskMarker const&\)$|ForEachPixel<qvk::driver::\(anonymous namespace\)::MarkDarkPixels')
flush=$(instructions appprint '^qvk::driver::FlushPage\(')
sharpen=$(instructions appprint '^qvk::driver::SharpenHeldPage\(')
icc_build=$(instructions appprint '^qvk::driver::SharedIccTransform\(')
icc_apply=$(instructions appprint '^qvk::driver::PendingConversions::Convert\(')
engine=$(instructions appprint '^Z(StartJob|StartDoc|StartPage|OutputStrip|EndPage|EndDoc|EndJob)$')
echo "appprint --out <one 2112 x 1324 PNG photo side>: instructions (callgrind)"
row "whole process" "$total" "$total"
row "PNG read (ReadImageFile)" "$png" "$total"
row "drawing: source bitmaps" "$sources" "$total"
row "drawing: copies (EngCopyBits)" "$copy" "$total"
row "marking hook (MarkDarkPixels)" "$marking" "$total"
row "sharpening (SharpenHeldPage)" "$sharpen" "$total"
row "side flush (FlushPage)" "$flush" "$total"
row "  ICC transform build" "$icc_build" "$total"
row "  ICC apply (colours not met before)" "$icc_apply" "$total"
row "  engine calls (Z functions)" "$engine" "$total"
row "  page pipeline and the rest" "$((flush - icc_build - icc_apply - engine))" "$total"
create=$(instructions appprint '^cmsCreateTransform$')
row "  of the build: cmsCreateTransform" "$create" "$total"

# What a process pays once and what each side costs: a 3-side job against
# the 1-side job, the difference per further side.
total3=$(instructions appprint3 TOTAL)
per_side=$(((total3 - total) / 2))
echo "appprint --out: once per process and per side (a 3-side job against a 1-side job)"
row "one-side job" "$total" "$total"
row "each further side" "$per_side" "$total"
row "once per process (one-side job less a side)" "$((total - per_side))" "$total"
first=$(instructions appprint_first TOTAL)
first_build=$(instructions appprint_first '^qvk::driver::SharedIccTransform\(')
echo "appprint --out: the first print after installing (the colour table made once)"
row "whole process" "$first" "$total"
row "  ICC transform and its table made" "$first_build" "$total"
