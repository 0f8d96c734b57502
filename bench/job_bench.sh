#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Whole job through kvrasterpdl with the stand-in libraries: N pages of A4 at
# 600 dpi (4958 x 7016 RGB), colour into CMYK 2-bit, once on the direct path
# and once turned a quarter by the feed direction, beside cat moving the same
# raster bytes through a pipe. Prints seconds, pages per minute, peak memory
# and the ratios. Usage: sh bench/job_bench.sh [build dir] [pages]
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PAGES=${2:-10}
W=4958
H=7016
CALLER=$BUILD/platform/caller/kvcaller
MODULE=$BUILD/module/kvrasterpdl
export PPD=$PWD/tests/fixtures/module_job.ppd
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# run LABEL COMMAND...: seconds and peak resident kB of the slowest process.
run() {
    label=$1
    shift
    /usr/bin/time -f '%e %M' -o "$OUT/$label" "$@" >/dev/null
    read -r secs kb <"$OUT/$label"
    echo "$label $secs $kb"
}

# The direct path: no feed-direction entry for Letter. A4 is turned a quarter.
direct=$(run direct "$CALLER" -p "$MODULE" -o "PageSize=Letter KVColorMode=color" -T ${W}x$H -n "$PAGES" -b 128)
turned=$(run turned "$CALLER" -p "$MODULE" -o "PageSize=A4 KVColorMode=color" -T ${W}x$H -n "$PAGES" -b 128)
bytes=$((W * H * 3 * PAGES))
cat_run=$(run cat sh -c "head -c $bytes /dev/zero | cat")

echo "$direct
$turned
$cat_run" | awk -v pages="$PAGES" -v page_mb="$((W * H * 3 / 1048576))" '
    { secs[$1] = $2; kb[$1] = $3 }
    END {
        printf "%d pages A4 600 dpi colour -> CMYK 2-bit (one page buffer: %d MB)\n", pages, page_mb
        for (k in secs) if (k != "cat")
            printf "  %-7s %6.2f s  %6.1f pages/min  peak %5.0f MB\n", k, secs[k], pages * 60 / secs[k], kb[k] / 1024
        printf "  cat     %6.2f s  (same raster bytes through a pipe)\n", secs["cat"]
        printf "  turned / direct: %.2f x (goal <= 1.5)\n", secs["turned"] / secs["direct"]
        printf "  turned / cat:    %.2f x (goal <= 5)\n", secs["turned"] / secs["cat"]
    }'
