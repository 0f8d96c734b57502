#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages a purpose needs, when missing.
# Usage: sh scripts/setup.sh [tests] [PACKAGE...]
# Without "tests": what building the tree and printing with it need (the
# Quick start's run-sample.sh). With "tests": also what the test suite, the
# benchmarks and the fuzz targets need (scripts/test.sh, through build.sh).
# Other arguments are packages a script needs besides (the benchmarks and
# scripts/package.sh name theirs).
set -eu
# Building: compilers, libcups, PAPPL for kvprinterapp, ppdc for the PPDs.
PKGS="cmake g++ make pkg-config libcups2-dev libcupsimage2-dev cups-ppdc zlib1g-dev libpng-dev libpappl-dev libpam0g-dev"
# Printing: cupsfilter and cupsd, pdftopdf, the renderer.
PKGS="$PKGS cups cups-filters ghostscript"
for arg in "$@"; do
    case $arg in
    tests)
        PKGS="$PKGS libgtest-dev libgmock-dev libbenchmark-dev locales"
        PKGS="$PKGS groff-base man-db"           # the manual pages' test
        PKGS="$PKGS cups-ipp-utils curl systemd" # ipptool, curl and systemd-analyze, for kvprinterapp's tests
        PKGS="$PKGS chromium"                    # the printer application's web page test
        PKGS="$PKGS clang-14 libclang-rt-14-dev" # the fuzz targets
        ;;
    *) PKGS="$PKGS $arg" ;;
    esac
done
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    # Another apt or dpkg run holds the lock for a while: wait for it.
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq $missing >/dev/null
fi
