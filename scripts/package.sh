#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages printer-driver-kvdriver and kvdriver-standins
# from the source files (those git tracks or does not ignore, as they are in
# the working tree) into out/deb/, then checks them: lintian must report no
# error, and hardening-check must pass on every program and library in them.
# Run as root on Debian 12 (missing build tools are installed with apt-get).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh debhelper devscripts lintian fakeroot
ROOT=$PWD
VERSION=$(sed -n 's/^project(kvdriver VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
CHANGELOG=$(dpkg-parsechangelog -S Version)
if [ "$VERSION" != "$CHANGELOG" ]; then
    echo "debian/changelog is at $CHANGELOG, the project at $VERSION: add a changelog entry" >&2
    exit 1
fi

WORK=$ROOT/out/deb-build
OUT=$ROOT/out/deb
rm -rf "$WORK" "$OUT"
mkdir -p "$WORK/kvdriver-$VERSION" "$OUT"
git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf - | tar -xf - -C "$WORK/kvdriver-$VERSION"
# No separate debug-symbol packages: out/deb holds what an admin installs.
(cd "$WORK/kvdriver-$VERSION" &&
    DEB_BUILD_OPTIONS="noddebs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b -j"$(nproc)" \
        >"$WORK/build.log" 2>&1) || {
    tail -40 "$WORK/build.log"
    echo "dpkg-buildpackage failed; the whole log is $WORK/build.log" >&2
    exit 1
}

echo "lintian:"
lint=0
lintian --fail-on error "$WORK"/*.changes >"$WORK/lintian.txt" 2>&1 || lint=1
grep -v 'root privileges' "$WORK/lintian.txt" | sed 's/^/  /'
if [ "$lint" != 0 ]; then
    echo "lintian reports errors (or did not run)" >&2
    exit 1
fi
mv "$WORK"/*.deb "$OUT/"

# Every check must pass but two. Control-flow protection: Debian 12's C
# runtime start files carry no IBT/SHSTK property, so no program linked on
# it has the note hardening-check looks for (cupsd and pdftopdf neither).
# FORTIFY_SOURCE: a file in which the compiler proved every call of a checked
# function in bounds (or could not know a size) has no checked call, which
# hardening-check reports as "only unprotected functions".
echo "hardening-check:"
UNPACKED=$WORK/unpacked
for deb in "$OUT"/*.deb; do dpkg-deb -x "$deb" "$UNPACKED"; done
failed=0
for f in $(find "$UNPACKED" -type f | sort); do
    head -c 4 "$f" | grep -q 'ELF' || continue
    name=${f#"$UNPACKED"}
    if hardening-check --nocfprotection "$f" >"$WORK/hardening.txt"; then
        echo "  $name: all pass"
    elif grep -q "Fortify Source functions: no, only unprotected functions found" "$WORK/hardening.txt" &&
        hardening-check --nocfprotection --nofortify "$f" >/dev/null; then
        echo "  $name: all pass (no call needed a FORTIFY_SOURCE check)"
    else
        sed 's/^/  /' "$WORK/hardening.txt"
        failed=1
    fi
done
[ "$failed" = 0 ]
echo "Packages:"
ls -1 "$OUT" | sed 's/^/  out\/deb\//'
