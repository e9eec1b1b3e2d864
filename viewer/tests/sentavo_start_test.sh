#!/usr/bin/env bash
# The built viewer: started offscreen it is still running after 3 s; without a display it says
# how to run it and exits 1. Usage: sentavo_start_test.sh PATH-TO-SENTAVO
set -u
sentavo=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home QT_QPA_PLATFORM=offscreen QPX_SIM_SENSORS="QPX-W83:101:Power A,QPX-W30:7" \
    timeout --signal=TERM 3 "$sentavo" >"$home/out" 2>&1
rc=$?
if [ "$rc" -ne 124 ]; then
    echo "sentavo ended by itself within 3 s (exit $rc):"; cat "$home/out"; exit 1
fi

HOME=$home env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$sentavo" >"$home/out" 2>&1
rc=$?
if [ "$rc" -ne 1 ]; then
    echo "without a display sentavo exited $rc, not 1:"; cat "$home/out"; exit 1
fi
if [ "$(wc -l <"$home/out")" -ne 1 ] || ! grep -q "xvfb-run ./run-viewer" "$home/out"; then
    echo "without a display sentavo did not print one line naming xvfb-run ./run-viewer:"; cat "$home/out"; exit 1
fi
echo "sentavo starts, keeps running, and reports a missing display"
