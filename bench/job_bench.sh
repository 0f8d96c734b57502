#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Whole job through kvrasterpdl with the stand-in libraries: N pages of A4 at
# 600 dpi (4958 x 7016 RGB), colour into CMYK 2-bit, once on the direct path
# and once turned a quarter by the feed direction, beside cat moving the same
# raster bytes through a pipe. Each round runs the three in an order that
# rotates from round to round; printed are the medians of the rounds: the
# job's wall time (kvcaller, which generates the pages, and kvrasterpdl),
# kvrasterpdl's own CPU time (user + system, which the goal is about), pages
# per minute, peak memory, and the ratios.
#   sh bench/job_bench.sh [build dir] [pages] [rounds]     (defaults: build 10 3)
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh time >/dev/null
BUILD=${1:-build}
PAGES=${2:-10}
ROUNDS=${3:-3}
W=4958
H=7016
CALLER=$BUILD/tools/caller/kvcaller
MODULE=$PWD/$BUILD/module/kvrasterpdl
case "$BUILD" in /*) MODULE=$BUILD/module/kvrasterpdl ;; esac
MODULE=${KV_BENCH_MODULE:-$MODULE}  # another kvrasterpdl to compare
export PPD=$PWD/tests/fixtures/module_job.ppd
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
# kvrasterpdl runs under time(1) so that its own CPU is known.
cat >"$OUT/module.sh" <<EOF
#!/bin/sh
exec /usr/bin/time -f '%U %S %M' -o "$OUT/module" "$MODULE" "\$@"
EOF
chmod +x "$OUT/module.sh"

# run LABEL: one run; prints "LABEL wall user system peak_kB" (of kvrasterpdl,
# or of head and cat).
run() {
    case $1 in
        direct) size=Letter ;;  # no feed-direction entry: the direct path
        turned) size=A4 ;;      # turned a quarter by the feed direction
        cat)
            /usr/bin/time -f '%e %U %S %M' -o "$OUT/job" \
                sh -c "head -c $((W * H * 3 * PAGES)) /dev/zero | cat" >/dev/null
            echo "cat $(tail -n 1 "$OUT/job")"
            return
            ;;
    esac
    /usr/bin/time -f '%e' -o "$OUT/job" "$CALLER" -p "$OUT/module.sh" \
        -o "PageSize=$size KVColorMode=color" -T ${W}x$H -n "$PAGES" -b 128 >/dev/null
    echo "$1 $(tail -n 1 "$OUT/job") $(tail -n 1 "$OUT/module")"
}

round=1
while [ $round -le "$ROUNDS" ]; do
    case $((round % 3)) in
        1) order="direct turned cat" ;;
        2) order="turned cat direct" ;;
        0) order="cat direct turned" ;;
    esac
    for label in $order; do run "$label"; done
    round=$((round + 1))
done | awk -v pages="$PAGES" -v rounds="$ROUNDS" -v page_mb="$((W * H * 3 / 1048576))" \
    -f bench/median.awk -f bench/job_table.awk
