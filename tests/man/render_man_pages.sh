#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Renders each manual page given with groff and with man, as a reader would
# see it, and fails on any warning or a page without its NAME section.
set -u
export LC_ALL=C.UTF-8 MANWIDTH=80
status=0
for page in "$@"; do
    said=$(groff -man -ww -z -Tutf8 "$page" 2>&1)
    if [ -n "$said" ]; then
        echo "$page: groff warns: $said"
        status=1
    fi
    text=$(man --warnings=w -l "$page" 2>"$page.warnings")
    if [ -s "$page.warnings" ]; then
        echo "$page: man warns: $(cat "$page.warnings")"
        status=1
    fi
    rm -f "$page.warnings"
    case "$text" in
        *NAME*) ;;
        *) echo "$page: no NAME section rendered"; status=1 ;;
    esac
done
[ "$#" -gt 0 ] || { echo "no manual pages given"; status=1; }
exit $status
