#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# cupstestppd on the sample PPDs, in a root whose filter folder holds kvpdfdrv
# (cupstestppd fails a PPD whose cupsFilter2 program is missing).
# Usage: cupstestppd.sh KVPDFDRV PPD...
set -eu
kvpdfdrv=$1
shift
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
serverbin=$(cups-config --serverbin 2>/dev/null || echo /usr/lib/cups)
mkdir -p "$root$serverbin/filter"
cp "$kvpdfdrv" "$root$serverbin/filter/kvpdfdrv"
cupstestppd -R "$root" "$@"
