#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The whole chain against the generic raster chain and the floor, on the same
# documents at A4 600 dpi, colour and mono:
#   this     cupsfilter -e: pdftopdf, kvpdfdrv, the rendering module
#            (Ghostscript), kvrasterpdl and the stand-in libraries (sample
#            colour printer, KVColorMode color or mono)
#   generic  cupsfilter -e: pdftopdf, gstoraster to PWG raster (pwgrast.ppd
#            made with ppdc from cups-filters' cupsfilters.drv; Rgb_8 or SGray_8)
#   floor    Ghostscript rendering the document to ppmraw (pgmraw in mono)
#            piped through one cat
# Documents: samples/sample.pdf, 20 pages of text (licence texts of the
# system set with texttopdf) and 10 full-page photos (generated JPEGs).
#
# A first untimed round writes each chain's output to files and checks that
# both chains put out every page. Each timed round then runs every case, the
# three chains of a case one after another in an order that rotates from
# round to round, output to /dev/null. CPU is user + system time of every
# process of the chain (the chain's parent reaps them all); context switches
# are voluntary + involuntary of the same processes. The table gives the
# median of the rounds per page and the ratios of those medians; the figures
# of every run are left in <build>/bench/chain_bench_results.txt.
#   sh bench/chain_bench.sh [rounds]        (KV_BUILD_DIR: a test build, default build)
#   KV_BENCH_DOCS=text KV_BENCH_MODES=color sh bench/chain_bench.sh 5
set -eu
cd "$(dirname "$0")/.."
DPI=600

# run_case CHAIN DOC MODE OUT: one chain on one document, its output to OUT.
run_case() {
    doc=$WORK/docs/$2.pdf
    case $1 in
        this)
            cupsfilter -c "$KV_CUPS_FILES" -p "$KV_PPD_COLOR" -m printer/kv -e -o PageSize=A4 \
                -o Resolution=${DPI}dpi -o KVColorMode="$3" "$doc" >"$4"
            ;;
        generic)
            type=Rgb_8
            [ "$3" = mono ] && type=SGray_8
            cupsfilter -c "$KV_CUPS_FILES" -p "$GENERIC_PPD" -m printer/generic -e \
                -o PageSize=A4 -o Resolution=${DPI}dpi -o PwgRasterDocumentType=$type \
                "$doc" >"$4"
            ;;
        floor)
            device=ppmraw
            [ "$3" = mono ] && device=pgmraw
            # The pipeline's status is cat's; Ghostscript's is kept aside.
            rm -f "$WORK/gs-failed"
            { gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=$device -r$DPI -sOutputFile=- "$doc" ||
                echo "$?" >"$WORK/gs-failed"; } | cat >"$4"
            [ ! -f "$WORK/gs-failed" ]
            ;;
    esac
}

# A timed case runs in a shell of its own under time(1).
if [ "${1:-}" = --case ]; then
    shift
    run_case "$@"
    exit
fi

SELF=$PWD/bench/chain_bench.sh
BUILD=${KV_BUILD_DIR:-build}
ROUNDS=${1:-3}
DOCS=${KV_BENCH_DOCS:-sample text photo}
MODES=${KV_BENCH_MODES:-color mono}
CHAINS="this generic floor"
sh scripts/setup.sh cups-ppdc time >/dev/null
. bench/chain_stage.sh
chain_stage_begin
export WORK KV_CUPS_FILES KV_PPD_COLOR

# The generic printer.
ppdc -d "$WORK/generic" "$(cups-config --datadir)/drv/cupsfilters.drv" 2>/dev/null
GENERIC_PPD=$WORK/generic/pwgrast.ppd
[ -f "$GENERIC_PPD" ] || { echo "ppdc made no pwgrast.ppd" >&2; exit 1; }
export GENERIC_PPD

# make_docs DIR: the three documents.
make_docs() {
    cp samples/sample.pdf "$1/sample.pdf"
    cat /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/GFDL-1.3 \
        /usr/share/common-licenses/LGPL-2.1 >"$1/text.txt"
    cupsfilter -c "$KV_CUPS_FILES" -m application/vnd.cups-pdf -o PageSize=A4 \
        -o page-ranges=1-20 "$1/text.txt" >"$1/text.pdf" 2>"$1/log"
    # Photos of 200 dpi over the whole A4 page.
    list=
    for i in 1 2 3 4 5 6 7 8 9 10; do
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=jpeg -dJPEGQ=85 -r200 -g1653x2339 \
            -dFIXEDMEDIA -dseed=$i -sOutputFile="$1/photo$i.jpg" bench/chain_docs/photo_page.ps
        list="$list ($1/photo$i.jpg)"
    done
    gs -q -dSAFER --permit-file-read="$1/" -dBATCH -dNOPAUSE -sDEVICE=pdfwrite \
        -sOutputFile="$1/photo.pdf" -c "/photos [$list] def /pw 1653 def /ph 2339 def" \
        -f bench/chain_docs/jpeg_pages.ps
}
mkdir "$WORK/docs" "$WORK/out"
make_docs "$WORK/docs"

# timed CHAIN DOC MODE OUT: leaves "wall user system voluntary involuntary"
# of the case in $WORK/time; a failing case ends the benchmark with its log.
timed() {
    if ! /usr/bin/time -f '%e %U %S %w %c' -o "$WORK/time" sh "$SELF" --case "$@" \
        2>"$WORK/log"; then
        echo "$1 chain failed on $2 ($3):" >&2
        tail -n 20 "$WORK/log" >&2
        exit 1
    fi
}

# Untimed round: every chain puts out every page, the same count in both.
# pages CHAIN DOC MODE: the pages of the chain's output, counted as it streams.
pages() {
    rm -f "$WORK/out/pipe"
    mkfifo "$WORK/out/pipe"
    "$KV_PAGE_COUNT" <"$WORK/out/pipe" >"$WORK/out/count" &
    timed "$@" "$WORK/out/pipe"
    wait $! || { echo "the $1 chain's output on $2 ($3) breaks off" >&2; exit 1; }
    cat "$WORK/out/count"
}
echo "checking the chains' output" >&2
for doc in $DOCS; do
    for mode in $MODES; do
        this=$(pages this $doc $mode)
        generic=$(pages generic $doc $mode)
        timed floor $doc $mode /dev/null
        if [ "$this" != "$generic" ] || [ "$this" = 0 ]; then
            echo "$doc ($mode): this chain put out $this pages, the generic chain $generic" >&2
            exit 1
        fi
        echo "pages $doc $this" >>"$WORK/results"
    done
done

round=1
while [ $round -le "$ROUNDS" ]; do
    echo "round $round of $ROUNDS" >&2
    for doc in $DOCS; do
        for mode in $MODES; do
            # The chains' order rotates with the round.
            set -- $CHAINS
            shift_by=$(((round - 1) % 3))
            while [ "$shift_by" -gt 0 ]; do
                set -- "$2" "$3" "$1"
                shift_by=$((shift_by - 1))
            done
            for chain in "$@"; do
                timed $chain $doc $mode /dev/null
                echo "run $doc $mode $chain $(tail -n 1 "$WORK/time")" >>"$WORK/results"
            done
        done
    done
    round=$((round + 1))
done

# The raw figures stay in the build tree for a closer look.
cp "$WORK/results" "$BUILD/bench/chain_bench_results.txt"
awk -v rounds="$ROUNDS" -v docs="$DOCS" -v modes="$MODES" -f bench/median.awk \
    -f bench/chain_table.awk "$WORK/results"
