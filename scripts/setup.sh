#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian packages the build and the tests need, when missing;
# packages named as arguments too (the benchmarks and scripts/package.sh
# name theirs).
set -eu
PKGS="cmake g++ make libcups2-dev libcupsimage2-dev cups cups-filters cups-ppdc ghostscript libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libpng-dev locales"
PKGS="$PKGS clang-14 libclang-rt-14-dev"  # the fuzz targets
PKGS="$PKGS groff-base man-db"  # the manual pages' test
PKGS="$PKGS libpappl-dev libpam0g-dev pkg-config cups-ipp-utils"  # kvprinterapp and its ipptool tests
PKGS="$PKGS chromium"  # the printer application's web page test
PKGS="$PKGS $*"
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
