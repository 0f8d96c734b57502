#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# cupstestppd -W all (every warning an error) on every generated PPD, in a
# root whose filter folder holds kvpdfdrv (cupstestppd fails a PPD whose
# cupsFilter2 program is missing).
# Usage: cupstestppd.sh KVPDFDRV PPD_DIR
set -eu
kvpdfdrv=$1
ppds=$(find "$2" -maxdepth 1 -name '*.ppd' | sort)
if [ -z "$ppds" ]; then
    echo "no PPD in $2" >&2
    exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
serverbin=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
mkdir -p "$root$serverbin/filter"
cp "$kvpdfdrv" "$root$serverbin/filter/kvpdfdrv"
# shellcheck disable=SC2086  # one argument per PPD; build paths hold no blanks
cupstestppd -W all -R "$root" $ppds
