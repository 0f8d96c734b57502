#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Pages per minute of samples/sample.pdf (4 pages) through the whole chain
# under cupsfilter at 600 dpi, colour and mono, and the share of each stage in
# the CPU time of the chain (perf samples by process and library).
# Needs a test build (the staged kvpdfdrv of tests/e2e, built here) and perf;
# works whether or not the driver is also installed system-wide. As root:
#   KV_BUILD_DIR=build KV_BENCH_RUNS=3 sh scripts/bench-chain.sh
# bench/chain_bench.sh compares the chain's cost with the generic raster chain.
set -eu
cd "$(dirname "$0")/.."
BUILD=${KV_BUILD_DIR:-build}
RUNS=${KV_BENCH_RUNS:-3}
sh scripts/setup.sh linux-perf bc >/dev/null
. bench/chain_stage.sh
chain_stage_begin

run_chain() {  # model [perf args...]
    model=$1
    shift
    "$@" cupsfilter -c "$KV_CUPS_FILES" -p "$(dirname "$KV_PPD_COLOR")/kvsample-$model.ppd" -m printer/kv -e \
        samples/sample.pdf >/dev/null 2>"$WORK/log"
}

for model in color mono; do
    best=
    i=0
    while [ $i -lt "$RUNS" ]; do
        start=$(date +%s.%N)
        run_chain $model env
        end=$(date +%s.%N)
        t=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
        i=$((i + 1))
    done
    ppm=$(echo "scale=1; 4 * 60 / $best" | bc)
    run_chain $model perf record -q -F 499 -o "$WORK/perf.data" --
    echo "$model: best of $RUNS runs $best s for 4 pages = $ppm pages/min; CPU share by stage:"
    perf report -i "$WORK/perf.data" --stdio --sort comm,dso 2>/dev/null | awk '
        /^ *[0-9.]+%/ {
            pct = $1; sub("%", "", pct); comm = $2; dso = $3
            if (comm == "gs") s = "render (Ghostscript)"
            else if (comm == "pdftopdf") s = "pdftopdf (CUPS)"
            else if (comm == "kvpdfdrv") s = "filter pump (kvpdfdrv)"
            else if (comm == "zqrendermodule") s = "module protocol (rendering module: pages in, bands out)"
            else if (comm == "kvrasterpdl" && dso ~ /zutint/) s = "colour (colour library)"
            else if (comm == "kvrasterpdl" && dso ~ /tqd3filterr|libcups|libz/) s = "encode (encoder, raster, zlib)"
            else if (comm == "kvrasterpdl" && dso ~ /kernel/) s = "module protocol (kvrasterpdl: band reads, kernel)"
            else if (comm == "kvrasterpdl") s = "kvrasterpdl copies and fills (libc; colour and encode buffers, not split)"
            else s = "other (cupsfilter, shells)"
            share[s] += pct
        }
        END { for (s in share) printf "  %5.1f%%  %s\n", share[s], s }' | sort -rn
done
