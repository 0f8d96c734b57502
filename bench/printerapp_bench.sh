#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Pages per minute of the sample (4 pages on A4 at 600 dpi) through
# kvprinterapp as PWG raster (straight to kvrasterpdl as bands) beside the
# CUPS path for the same pages (cupsfilter: PDF -> pdftopdf -> kvpdfdrv ->
# rendering module with Ghostscript -> kvrasterpdl), colour and mono, in one
# run of this script: the median of ROUNDS rounds, the two paths one after the
# other in each round; and the peak memory of a job on each path. The printer
# data goes to /dev/null. The server runs under a name of its own on a free
# loopback port and leaves nothing behind.
#   sh bench/printerapp_bench.sh [rounds]      (KV_BUILD_DIR: a test build, default build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${KV_BUILD_DIR:-build}
ROUNDS=${1:-3}
. bench/chain_stage.sh
chain_stage_build
cmake --build "$BUILD" -j2 --target kvprinterapp >/dev/null
case "$BUILD" in /*) build_abs=$BUILD ;; *) build_abs=$PWD/$BUILD ;; esac

WORK=$(mktemp -d)
chmod 755 "$WORK"  # filters may run as another user
NAME=kvprinterapp-bench$$
SERVER=
cleanup() {
    if [ -n "$SERVER" ]; then
        kill "$SERVER" 2>/dev/null || true
        wait "$SERVER" 2>/dev/null || true
    fi
    rm -f "/run/$NAME.sock" "${TMPDIR:-/tmp}/$NAME$(id -u).sock"
    rm -rf "$WORK"
}
trap cleanup EXIT
chain_stage_filters "$WORK"
MODELS=$(cd "$(dirname "$KV_PPD_COLOR")" && pwd)
ln -s "$build_abs/printerapp/kvprinterapp" "$WORK/$NAME"
mkdir "$WORK/state" "$WORK/spool"

# kvrasterpdl under GNU time: the peak memory of each job's kvrasterpdl.
cat >"$WORK/kvrasterpdl" <<WRAP
#!/bin/sh
exec /usr/bin/time -f "raster_kb %M" -a -o "$WORK/runs" "$build_abs/module/kvrasterpdl" "\$@"
WRAP
chmod 755 "$WORK/kvrasterpdl"

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' 2>/dev/null ||
    echo $((20000 + $$ % 20000)))
KVPRINTERAPP_MODEL_DIR=$MODELS KVPRINTERAPP_FILTER=$build_abs/tests/e2e/bin/kvpdfdrv \
    KVPRINTERAPP_RASTERPDL=$WORK/kvrasterpdl \
    "$WORK/$NAME" server -o server-port="$PORT" -o state-directory="$WORK/state" \
    -o spool-directory="$WORK/spool" -o log-file="$WORK/log" -o log-level=warn &
SERVER=$!
# A sub-command that finds no server at the control socket starts one of its
# own: wait for the socket first.
if [ "$(id -u)" = 0 ]; then sock=/run/$NAME.sock; else sock=${TMPDIR:-/tmp}/$NAME$(id -u).sock; fi
i=0
until [ -S "$sock" ]; do
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "the server did not start:"; cat "$WORK/log"; exit 1; }
    sleep 0.1
done
"$WORK/$NAME" add -d kvc -m kvsample-color -v file:///dev/null
"$WORK/$NAME" add -d kvm -m kvsample-mono -v file:///dev/null

# The same four pages as PWG raster, as a client renders them for the job.
for mode in color mono; do
    space=19
    [ $mode = mono ] && space=18
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r600 -sPAPERSIZE=a4 -dFIXEDMEDIA \
        -dPDFFitPage -dcupsBitsPerColor=8 -dcupsColorSpace=$space -o "$WORK/$mode.pwg" \
        samples/sample.pdf 2>/dev/null
done

# timed LABEL COMMAND...: one run; "LABEL seconds" goes to the runs file.
timed() {
    label=$1
    shift
    start=$(date +%s.%N)
    if ! "$@" >/dev/null 2>>"$WORK/errors"; then
        echo "$label failed:" >&2
        tail "$WORK/errors" >&2
        exit 1
    fi
    echo "$label $(echo "$(date +%s.%N) - $start" | bc)" >>"$WORK/runs"
}
# Print-Job answers once a streamed raster job has printed.
print_pwg() { # PRINTER FILE MODE
    ipptool -T 600 -f "$2" -d filetype=image/pwg-raster -d job_name=bench -d color_mode="$3" \
        "ipp://localhost:$PORT/ipp/print/$1" tests/printerapp/ipp/print-file.test
}
cups_path() { # PPD
    /usr/bin/time -f "cups_kb %M" -a -o "$WORK/runs" \
        cupsfilter -c "$KV_CUPS_FILES" -p "$1" -m printer/kv -e samples/sample.pdf
}

: >"$WORK/runs"
round=0
while [ $round -lt "$ROUNDS" ]; do
    for mode in color mono; do
        if [ $mode = color ]; then printer=kvc ipp=color; else printer=kvm ipp=monochrome; fi
        ppd=${KV_PPD_COLOR%color.ppd}$mode.ppd
        echo "mode $mode" >>"$WORK/runs"
        timed "raster" print_pwg $printer "$WORK/$mode.pwg" $ipp
        timed "cups" cups_path "$ppd"
    done
    round=$((round + 1))
done
server_kb=$(awk '/VmHWM/ { print $2 }' "/proc/$SERVER/status")
awk -v rounds="$ROUNDS" -v server_kb="$server_kb" -f bench/median.awk -f bench/printerapp_table.awk \
    "$WORK/runs"
