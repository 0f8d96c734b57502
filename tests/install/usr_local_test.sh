#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# A default-prefix install as an admin runs it: `cmake --install` and the
# stand-ins component into /usr/local, as root, into the live system; then
# kvrasterpdl must start from /usr/local/bin with the stand-in libraries of
# /usr/local/lib (the dynamic linker finds those through its cache only, so
# the install must have run ldconfig), and uninstall must take them out of
# the cache again. It runs in a private mount namespace, so nothing outside
# changes: /usr/local is an empty tmpfs, /etc holds a copy of the dynamic
# linker's configuration and cache, and the CUPS folders and the module
# folder the install writes to are private copies.
# Usage: usr_local_test.sh CMAKE BUILD PREFIX FILTERDIR PPDDIR MODULEDIR PPD
# Exit 77 (skipped) when the build is not for /usr/local or not root.
set -eu
CMAKE=$1 BUILD=$2 PREFIX=$3 FILTERDIR=$4 PPDDIR=$5 MODULEDIR=$6 PPD=$7
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$PREFIX" = /usr/local ] || skip "this build installs into $PREFIX"
[ "$(id -u)" = 0 ] || skip "installs into the live system's folders: needs root"
[ -d "$FILTERDIR" ] && [ -d "$(dirname "$PPDDIR")" ] || skip "CUPS is not installed"
unshare -m true 2>/dev/null || skip "no mount namespaces here"

if [ "${KV_IN_NAMESPACE:-}" != 1 ]; then
    WORK=$(mktemp -d)
    # The record of a real install from this build folder (what its
    # uninstall would remove) is put aside and back.
    mkdir "$WORK/record"
    for f in "$BUILD"/install_manifest*.txt "$BUILD/install_dirs.txt"; do
        [ ! -e "$f" ] || mv "$f" "$WORK/record/"
    done
    status=0
    KV_IN_NAMESPACE=1 WORK=$WORK unshare -m --propagation private sh "$0" "$@" || status=$?
    rm -f "$BUILD"/install_manifest*.txt "$BUILD/install_dirs.txt"
    for f in "$WORK"/record/*; do [ ! -e "$f" ] || mv "$f" "$BUILD/"; done
    rm -rf "$WORK"
    exit $status
fi

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mount -t tmpfs kvtest /usr/local
mkdir "$WORK/etc"
cp -a /etc/ld.so.conf /etc/ld.so.conf.d /etc/ld.so.cache "$WORK/etc/"
mount --bind "$WORK/etc" /etc
n=0
for dir in "$FILTERDIR" "$(dirname "$PPDDIR")" "$MODULEDIR"; do
    n=$((n + 1))
    cp -a "$dir" "$WORK/copy$n"
    mount --bind "$WORK/copy$n" "$dir"
done

"$CMAKE" --install "$BUILD" >"$WORK/install.log" 2>&1 || fail "install: $(cat "$WORK/install.log")"
"$CMAKE" --install "$BUILD" --component standins >"$WORK/standins.log" 2>&1 ||
    fail "stand-ins: $(cat "$WORK/standins.log")"
for lib in libtqd3filterr.so.1 libzutinttqd3.so.1; do
    ldd /usr/local/bin/kvrasterpdl | grep -q "$lib => /usr/local/lib/$lib " ||
        fail "kvrasterpdl does not find /usr/local/lib/$lib: $(ldd /usr/local/bin/kvrasterpdl)"
done
PPD=$PPD /usr/local/bin/kvcaller -p /usr/local/bin/kvrasterpdl -o 'PageSize=A4' -T 496x702 \
    >"$WORK/page.ras" 2>"$WORK/caller.log" || fail "kvrasterpdl from /usr/local: $(cat "$WORK/caller.log")"
[ -s "$WORK/page.ras" ] || fail "kvrasterpdl from /usr/local wrote no printer data"

"$CMAKE" --build "$BUILD" --target uninstall >"$WORK/uninstall.log" 2>&1 ||
    fail "uninstall: $(cat "$WORK/uninstall.log")"
if ldconfig -p | grep -q ' => /usr/local/lib/lib\(tqd3filterr\|zutinttqd3\)'; then
    fail "the removed libraries are still in the dynamic linker's cache"
fi
echo "install into /usr/local: PASS"
