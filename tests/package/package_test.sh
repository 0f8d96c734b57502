#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The Debian packages as an admin uses them, on this machine: checks that
# kvdriver-standins refuses to replace a foreign /usr/bin/zqrendermodule,
# installs out/deb/*.deb (scripts/package.sh) with apt-get, finds the models with
# lpinfo -m on a private cupsd (own ServerRoot, Unix socket, FileDevice),
# adds a queue with lpadmin -m, prints the sample and reads the printer data
# with the packaged kvpreview, prints it again through the packaged
# kvprinterapp (ipptool, a file device), then purges the packages and checks that none
# of their files is left. It changes the system while it runs, so it leaves
# it as it found it: it does not start when a package or a file of ours is
# already there, and purges on every way out. Root only (CI).
# Usage: sh tests/package/package_test.sh [folder of the .deb files]
set -eu
cd "$(dirname "$0")/../.."
DEBS=$(cd "${1:-out/deb}" && pwd)
PKGS="printer-driver-kvdriver kvdriver-standins kvprinterapp"
DEADLINE=180

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
START=$(date +%s)
in_time() { [ $(($(date +%s) - START)) -lt $DEADLINE ]; }
[ "$(id -u)" = 0 ] || fail "installs packages: run as root"
ls "$DEBS"/*.deb >/dev/null 2>&1 || fail "no .deb in $DEBS (sh scripts/package.sh)"

for p in $PKGS; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case $status in "" | un*) ;; *) fail "$p is on this system already ($status); purge it first" ;; esac
done
for deb in "$DEBS"/*.deb; do
    dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'
done >"/tmp/kvdriver-package-files.$$"
while read -r f; do
    [ ! -e "$f" ] || fail "$f is there already (an install from source?); remove it first"
done <"/tmp/kvdriver-package-files.$$"

WORK=$(mktemp -d)
chmod 755 "$WORK"
mv "/tmp/kvdriver-package-files.$$" "$WORK/files"
CUPSD=
APP=
FAKE="the maker's own program"
cleanup() {
    if [ "$(cat /usr/bin/zqrendermodule 2>/dev/null)" = "$FAKE" ]; then rm -f /usr/bin/zqrendermodule; fi
    for pid in $CUPSD $APP; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    [ -z "${APPNAME:-}" ] || rm -f "/run/$APPNAME.sock"
    apt-get -o DPkg::Lock::Timeout=600 purge -y -qq $PKGS >/dev/null 2>&1 || true
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The stand-ins refuse to go over the printer maker's own module program.
echo "$FAKE" >/usr/bin/zqrendermodule
if dpkg -i "$DEBS"/kvdriver-standins_*.deb >"$WORK/refused.log" 2>&1; then
    rm -f /usr/bin/zqrendermodule
    fail "kvdriver-standins was installed over a foreign /usr/bin/zqrendermodule"
fi
kept=$(cat /usr/bin/zqrendermodule)
rm -f /usr/bin/zqrendermodule
[ "$kept" = "$FAKE" ] || fail "the foreign /usr/bin/zqrendermodule was changed"
grep -q "not a kvdriver stand-in" "$WORK/refused.log" || fail "no reason given: $(cat "$WORK/refused.log")"
dpkg --purge kvdriver-standins >/dev/null 2>&1 || true
echo "kvdriver-standins refuses a foreign /usr/bin/zqrendermodule"

echo "Installing $(ls "$DEBS" | tr '\n' ' ')"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$DEBS"/*.deb \
    >"$WORK/apt.log" 2>&1 || fail "apt-get install: $(tail -20 "$WORK/apt.log")"

# A private cupsd with the system's filters and model folders.
mkdir -p "$WORK/conf/ppd" "$WORK/spool/tmp" "$WORK/cache" "$WORK/state" "$WORK/log"
mkdir -m 777 "$WORK/out"
cat >"$WORK/conf/cups-files.conf" <<CONF
ServerRoot $WORK/conf
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
CacheDir $WORK/cache
StateDir $WORK/state
ErrorLog $WORK/log/error_log
AccessLog $WORK/log/access_log
PageLog $WORK/log/page_log
Printcap $WORK/conf/printcap
FileDevice Yes
SystemGroup root
CONF
cat >"$WORK/conf/cupsd.conf" <<CONF
Listen $WORK/cupsd.sock
LogLevel debug
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
/usr/sbin/cupsd -f -c "$WORK/conf/cupsd.conf" -s "$WORK/conf/cups-files.conf" &
CUPSD=$!
export CUPS_SERVER="$WORK/cupsd.sock"
until lpstat -r 2>/dev/null | grep -q "is running"; do
    kill -0 "$CUPSD" 2>/dev/null || fail "cupsd ended: $(tail -20 "$WORK/log/error_log")"
    in_time || fail "cupsd did not start"
    sleep 0.2
done

# The models as CUPS lists them: by name, by device ID, by language.
lpinfo -m >"$WORK/models"
for nick in "KVSample Color 600" "KVSample Mono 600" "KVSample Mono A3 600"; do
    grep -q " $nick, kvdriver " "$WORK/models" || fail "lpinfo -m does not list $nick"
done
MODEL=$(awk '/ KVSample Color 600, kvdriver / { print $1; exit }' "$WORK/models")
lpinfo -m --device-id "MFG:KVSample;MDL:Color 600;CMD:KVRASTER;" | grep -q "^$MODEL " ||
    fail "lpinfo --device-id does not find $MODEL"
for lang in de fr; do
    lpinfo -m --language "$lang" | grep -q "^$MODEL " || fail "$MODEL is not listed for $lang"
done
echo "lpinfo -m: $(grep -c ' KVSample ' "$WORK/models") models, $MODEL for MFG:KVSample;MDL:Color 600, de, fr"

lpadmin -p kv -E -v "file:$WORK/out/job.ras" -m "$MODEL" 2>"$WORK/lpadmin.log" ||
    fail "lpadmin: $(cat "$WORK/lpadmin.log")"
JOB=$(lp -d kv samples/sample.pdf | sed -n 's/^request id is \(kv-[0-9]*\).*/\1/p')
[ -n "$JOB" ] || fail "lp did not take the job"
until lpstat -W completed -o kv | grep -q "^$JOB "; do
    if lpstat -p kv | grep -q disabled; then fail "the queue stopped: $(grep -E 'E \[|ERROR' "$WORK/log/error_log" | tail -5)"; fi
    in_time || fail "$JOB did not complete: $(tail -20 "$WORK/log/error_log")"
    sleep 0.5
done
kvpreview -o "$WORK/preview" "$WORK/out/job.ras" >"$WORK/pages" || fail "kvpreview cannot read the printer data"
[ "$(grep -c '^page ' "$WORK/pages")" = 4 ] || fail "4 pages expected: $(cat "$WORK/pages")"
grep -q CMYK "$WORK/pages" || fail "colour pages expected: $(cat "$WORK/pages")"
echo "printed samples/sample.pdf through $MODEL:"
sed 's/^/  /' "$WORK/pages"

# The packaged Printer Application on the packaged models: a server under a
# name of its own (so its control socket is not the service's), a printer
# with a file device, the sample through ipptool, monochrome on A5.
APPNAME=kvpa-pkgtest$$
ln -s /usr/sbin/kvprinterapp "$WORK/$APPNAME"
"$WORK/$APPNAME" drivers >"$WORK/drivers" 2>&1 || fail "kvprinterapp drivers: $(cat "$WORK/drivers")"
[ "$(grep -c '^kvsample-' "$WORK/drivers")" = 3 ] || fail "3 models expected: $(cat "$WORK/drivers")"
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$WORK/app/out/kv"
"$WORK/$APPNAME" server -o server-port="$PORT" -o state-directory="$WORK/app" \
    -o spool-directory="$WORK/app/spool" -o file-device-directory="$WORK/app/out" \
    -o log-file="$WORK/app/log" -o log-level=debug >"$WORK/app/server.out" 2>&1 &
APP=$!
# A sub-command that finds no server at the control socket starts one of its
# own: add the printer only once the server listens there.
until [ -S "/run/$APPNAME.sock" ]; do
    kill -0 "$APP" 2>/dev/null || fail "kvprinterapp server ended: $(cat "$WORK/app/server.out")"
    in_time || fail "kvprinterapp server did not start"
    sleep 0.2
done
"$WORK/$APPNAME" add -d kv -m kvsample-color -v "file://$WORK/app/out/kv" >"$WORK/add.log" 2>&1 ||
    fail "kvprinterapp add: $(cat "$WORK/add.log")"
URI=ipp://localhost:$PORT/ipp/print/kv
ipptool -T 30 -t -f samples/sample.pdf -d filetype=application/pdf -d job_name=pkg \
    -d color_mode=monochrome -d media=iso_a5_148x210mm "$URI" tests/printerapp/ipp/print-file.test \
    >"$WORK/ipptool.log" 2>&1 || fail "Print-Job: $(cat "$WORK/ipptool.log")"
job_state() {
    ipptool -T 10 -tv -d job=1 -d attr=job-state "$URI" tests/printerapp/ipp/job-attribute.test 2>/dev/null |
        sed -n 's/.*job-state (enum) = \([a-z-]*\).*/\1/p' | tail -1
}
until [ "$(job_state)" = completed ]; do
    case $(job_state) in aborted | canceled) fail "the job ended $(job_state): $(tail -20 "$WORK/app/log")" ;; esac
    in_time || fail "the kvprinterapp job did not complete: $(tail -20 "$WORK/app/log")"
    sleep 0.5
done
kvpreview -o "$WORK/preview-app" "$WORK/app/out/kv/1-pkg.prn" >"$WORK/app-pages" || fail "kvpreview cannot read the kvprinterapp printer data"
[ "$(grep -c '^page ' "$WORK/app-pages")" = 4 ] || fail "4 pages expected: $(cat "$WORK/app-pages")"
grep -q CMYK "$WORK/app-pages" && fail "monochrome pages expected: $(cat "$WORK/app-pages")"
echo "printed samples/sample.pdf through the packaged kvprinterapp (monochrome, A5):"
sed 's/^/  /' "$WORK/app-pages"
kill "$APP"
wait "$APP" 2>/dev/null || true
APP=

kill "$CUPSD"
wait "$CUPSD" 2>/dev/null || true
CUPSD=
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq $PKGS \
    >"$WORK/apt.log" 2>&1 || fail "apt-get purge: $(tail -20 "$WORK/apt.log")"
for p in $PKGS; do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null || true)
    case $status in "" | un*) ;; *) fail "$p is still known to dpkg ($status)" ;; esac
done
while read -r f; do
    [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after the purge"
done <"$WORK/files"
for d in /usr/share/ppd/kvdriver /usr/share/doc/printer-driver-kvdriver /usr/share/doc/kvdriver-standins \
    /usr/share/doc/kvprinterapp; do
    [ ! -e "$d" ] || fail "$d is left after the purge"
done
echo "purged: none of the packages' $(wc -l <"$WORK/files") files is left"
echo "package test: PASS"
