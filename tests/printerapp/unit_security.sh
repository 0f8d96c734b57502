#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The built kvprinterapp.service rates "OK" in systemd's security review: an
# exposure of 4.9 or less (threshold 49, in tenths). Usage: SYSTEMD-ANALYZE UNIT
set -eu
analyze=$1
unit=$2
"$analyze" security --offline=yes --threshold=49 "$unit" | tail -n 3
