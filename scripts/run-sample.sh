#!/bin/sh
# Builds everything, then runs a sample job through kvrasterpdl, driven by
# kvcaller on a bundled fixture PPD, and says in plain words what happened.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
BUILD=${KV_BUILD_DIR:-build}
OUT="$BUILD/sample"
mkdir -p "$OUT"
export PPD="$PWD/tests/fixtures/module_job.ppd"
export ZU_TRACE="$OUT/trace.txt"

# run_job DESCRIPTION kvcaller-arguments...: one job, then its summary.
run_job() {
    what=$1
    shift
    rm -f "$ZU_TRACE"
    set +e
    "$BUILD/platform/caller/kvcaller" -p "$BUILD/module/kvrasterpdl" -o "KVJobAccount=sample" \
        -u sample -t "sample job" -c 1 "$@" >"$OUT/output.ras"
    status=$?
    set -e
    echo "Sample job ($what): kvrasterpdl exited with status $status."
    if [ -s "$ZU_TRACE" ]; then
        echo "  The stand-in libraries were called as follows (calls and counts):"
        grep -v '^param' "$ZU_TRACE" | cut -f1 | uniq -c | sed 's/^/   /'
        echo "  zuoefStartJob received $(grep -c '^param' "$ZU_TRACE") parameters."
    else
        echo "  The stand-in libraries were not called."
    fi
    echo "  Printer data written: $(wc -c <"$OUT/output.ras") bytes ($OUT/output.ras); trace: $ZU_TRACE"
    return "$status"
}

echo "Printer description: $PPD"
if run_job "start, a 200 x 300 colour and a grey test page in bands of 64 lines, end" \
    -T 200x300 -G 200x300 -b 64; then
    echo "The whole job went through: start of job, bands, end of job."
else
    echo "The band path did not complete; running start and end of job alone."
    run_job "start and end of job only"
fi
