#!/usr/bin/env bash
# The main job's whole road against one ImageMagick colour chain, on one core:
# appprint --out of a card whose front (and for the two-side card also its
# back) is one landscape photo side (2112 x 1324 PNG, the sample side of
# cardprint) with the queue's defaults (sharpness 3, colour management on),
# to a queue whose TCP/IP port reaches no printer; beside it, per side,
#   convert side.png -unsharp 0x2 -profile <rgb> -profile <cmyk> -separate null:
# with Ghostscript's default RGB and CMYK profiles. Each pair runs back to
# back, pinned to the same core; the figures are the fastest of RUNS runs of
# CPU time (user + system) and wall time, and the median of the pairs'
# CPU ratios. A 10-side job (no duplex) runs beside them without chains of
# its own: what each further side costs (the 10-side job less the 1-side
# job, per further side) is set against the 1-side pair's chain. Needs
# ImageMagick's convert and Ghostscript's profiles.
#
#   bench/road_vs_peer.sh [BUILD_DIR] [CORE] [RUNS]   (build/default, 7, 9)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/default}
core=${2:-7}
runs=${3:-9}
bin=$build_dir/bin
profiles=$(dirname "$(ls /usr/share/ghostscript/*/iccprofiles/default_rgb.icc 2>/dev/null | head -1)")
[ -f "$profiles/default_cmyk.icc" ] || { echo "road_vs_peer: Ghostscript's profiles are missing" >&2; exit 2; }
convert -version 2>/dev/null | grep -q ImageMagick || { echo "road_vs_peer: ImageMagick is missing" >&2; exit 2; }
for program in appprint printersim callgrind_probe; do
  [ -x "$bin/$program" ] || { echo "road_vs_peer: build $bin/$program first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QVK_HOST_ROOT=$work/root
queue="Peer Printer"
"$bin/callgrind_probe" sample-png "$work/side.png"
photo='{"background": "side.png", "items": []}'
for sides in 1 2 10; do
  duplex=false; list=$photo
  [ "$sides" = 2 ] && duplex=true && list="$photo, $photo"
  [ "$sides" = 10 ] && list=$(printf "$photo"'%.0s' {1..10} | sed 's/}{/}, {/g')
  printf '{"printer": "%s", "sides": [%s],\n "settings": {"orientation": "landscape", "duplex": %s, "copies": 1, "color": true}}\n' \
    "$queue" "$list" "$duplex" >"$work/card$sides.json"
done
"$bin/printersim" queue "$queue" --tcp 127.0.0.254 >/dev/null

# CPU seconds (user + system) and wall seconds of a command, pinned. The
# road's job stays in the queue, which appprint reports with its own exit code.
measure() {
  /usr/bin/time -f '%U %S %e' -o "$work/time" taskset -c "$core" "$@" >/dev/null 2>&1 || true
  # (time writes a line of its own before the figures when the exit code is not 0)
  awk 'END { printf "%.4f %.4f\n", $1 + $2, $3 }' "$work/time"
}
chain() {
  convert "$work/side.png" -unsharp 0x2 -profile "$profiles/default_rgb.icc" \
    -profile "$profiles/default_cmyk.icc" -separate null:
}
export -f chain
export work profiles

"$bin/appprint" "$work/card1.json" --out "$work/out.prn" >/dev/null 2>&1 || true
for ((i = 0; i < runs; i++)); do
  for sides in 1 2 10; do
    read -r road_cpu road_wall < <(measure "$bin/appprint" "$work/card$sides.json" --out "$work/out.prn")
    peer_cpu=0 peer_wall=0
    for ((s = 0; s < sides && sides < 10; s++)); do
      read -r cpu wall < <(measure bash -c chain)
      peer_cpu=$(awk -v a="$peer_cpu" -v b="$cpu" 'BEGIN { print a + b }')
      peer_wall=$(awk -v a="$peer_wall" -v b="$wall" 'BEGIN { print a + b }')
    done
    echo "$sides $road_cpu $road_wall $peer_cpu $peer_wall" >>"$work/pairs"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); core $core; fastest of $runs runs"
awk '
  $1 == 10 { n[10]++; road10[n[10]] = $2; if (!(10 in rc) || $2 < rc[10]) rc[10] = $2; next }
  $1 == 1 { road1[n[1] + 1] = $2; chain1[n[1] + 1] = $4 }
  { n[$1]++; r = $2 / $4; ratios[$1, n[$1]] = r
    if (!($1 in rc) || $2 < rc[$1]) rc[$1] = $2
    if (!($1 in rw) || $3 < rw[$1]) rw[$1] = $3
    if (!($1 in pc) || $4 < pc[$1]) pc[$1] = $4
    if (!($1 in pw) || $5 < pw[$1]) pw[$1] = $5 }
  END {
    printf "%-8s %11s %11s %12s %12s %10s %10s\n", "sides", "road CPU s", "road wall s",
      "peer CPU s", "peer wall s", "CPU ratio", "pairs med"
    for (s = 1; s <= 2; s++) {
      m = n[s]; for (i = 1; i <= m; i++) v[i] = ratios[s, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      printf "%-8d %11.3f %11.3f %12.3f %12.3f %9.3fx %9.3fx\n", s, rc[s], rw[s], pc[s], pw[s],
        rc[s] / pc[s], v[int((m + 1) / 2)]
    }
    # Each run of the 10-side job less the 1-side job of the same round, per
    # further side, against the chain of that round.
    m = n[10]; for (i = 1; i <= m; i++) v[i] = (road10[i] - road1[i]) / 9 / chain1[i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    printf "%-8s %11.3f %11s %12.3f %12s %9.3fx %9.3fx\n", "further", (rc[10] - rc[1]) / 9, "",
      pc[1], "", (rc[10] - rc[1]) / 9 / pc[1], v[int((m + 1) / 2)]
  }' "$work/pairs"
