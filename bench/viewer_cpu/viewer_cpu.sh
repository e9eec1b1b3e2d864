#!/usr/bin/env bash
# CPU share of the viewer while it measures simulated sensors and while it is stopped.
#
#   bench/viewer_cpu/viewer_cpu.sh BINARY [BINARY...]
#
# Each binary (e.g. a build of main and one of this tree) runs with 2 and with 8 simulated
# sensors on a private Xvfb display (VIEWER_CPU_DISPLAY, default :19; openbox): Start is
# clicked, CPU time (utime+stime from /proc/PID/stat) is taken over MEASURE_S seconds of
# measuring, Stop is clicked, and again over STOPPED_S seconds stopped. A second, shorter run
# with the DEBUG trace counts the cycles (initiate lines) for the cycle rate; the trace costs
# CPU, so it is not part of the CPU figures. Prints CPU time / wall time (1.00 = one core) and
# cycles per second.
# First comes the reference: TICKER (default: the release build's bench_ticker, made by the
# target of that name), a Qt program that only wakes every 1 ms, measured the same way on the
# same display. On a loaded machine compare the fractions, not absolute times.
set -euo pipefail

MEASURE_S=${MEASURE_S:-20}
STOPPED_S=${STOPPED_S:-10}
RATE_S=${RATE_S:-10}
DISPLAY_NO=${VIEWER_CPU_DISPLAY:-:19}
TICKER=${TICKER:-$(cd "$(dirname "$0")/../.." && pwd)/build/release/bench/viewer_cpu/bench_ticker}
# The buttons' centres in the main window (client pixels), as the window's design places them.
START_XY=(41 24)
STOP_XY=(113 24)

[ $# -ge 1 ] || { echo "usage: $0 BINARY [BINARY...]" >&2; exit 2; }
for tool in Xvfb openbox xdotool; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/viewer_cpu.XXXXXX)
mkdir -m 700 "$WORK/xdg"
export XDG_RUNTIME_DIR="$WORK/xdg" DISPLAY=$DISPLAY_NO QT_QPA_PLATFORM=xcb
XVFB_PID= OPENBOX_PID= VIEWER_PID= TICKER_PID=
cleanup() {
    for pid in $TICKER_PID $VIEWER_PID $OPENBOX_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb $DISPLAY_NO -screen 0 1280x1024x24 >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
sleep 2
openbox >"$WORK/openbox.log" 2>&1 &
OPENBOX_PID=$!
sleep 1

TICKS=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

SENSORS_2="QPX-W83:101:A,QPX-W67:7:B"
SENSORS_8="QPX-W83:101:A,QPX-W67:7:B,QPX-W83:102:C,QPX-W67:8:D,QPX-W83:103:E,QPX-W67:9:F,QPX-W83:104:G,QPX-W67:10:H"

# start_viewer BINARY SENSORS [ARGS...]: sets VIEWER_PID and WINDOW
start_viewer() {
    local bin=$1 sensors=$2
    shift 2
    rm -rf "$WORK/home" "$WORK/app" && mkdir -p "$WORK/home"
    # A private copy of the program's folder: settings stored beside the program (averaging,
    # aperture) set the measuring time, so every run starts without them.
    cp -r "$(dirname "$bin")" "$WORK/app"
    rm -f "$WORK/app/Sentavo.INI"
    HOME="$WORK/home" QPX_SIM_SENSORS="$sensors" "$WORK/app/$(basename "$bin")" "$@" >"$WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    WINDOW=
    for _ in $(seq 100); do
        WINDOW=$(xdotool search --onlyvisible --pid "$VIEWER_PID" --name "Sentavo" 2>/dev/null | head -1 || true)
        [ -n "$WINDOW" ] && break
        sleep 0.2
    done
    [ -n "$WINDOW" ] || { echo "no viewer window for $bin" >&2; cat "$WORK/viewer.log" >&2; exit 1; }
    sleep 3  # let the start-up and the first sensor search settle
}

stop_viewer() {
    kill "$VIEWER_PID" 2>/dev/null || true
    wait "$VIEWER_PID" 2>/dev/null || true
    VIEWER_PID=
}

click() {
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$WINDOW" | grep -v '^WINDOW=')"
    xdotool mousemove $((X + $1)) $((Y + $2)) click 1
}

# fraction PID SECONDS: CPU time / wall time over SECONDS
fraction() {
    local c0 c1 t0 t1
    c0=$(cpu_ticks "$1"); t0=$(now_ns)
    sleep "$2"
    c1=$(cpu_ticks "$1"); t1=$(now_ns)
    awk -v c="$((c1 - c0))" -v hz="$TICKS" -v ns="$((t1 - t0))" 'BEGIN { printf "%.3f", (c / hz) / (ns / 1e9) }'
}

# cycle_rate: cycles per second between the first and last initiate of the trace (time stamps
# are seconds of the day with three decimals, before the first colon)
cycle_rate() {
    local file
    file=$(find "$WORK/home" -iname 'DebugSentavo.txt' | head -1)
    [ -n "$file" ] || { echo "n/a"; return; }
    tr -d '\r' <"$file" | grep 'tvqpxz_chans_initiate( ' | cut -d: -f1 | tr -d ',' |
        awk 'NR == 1 { first = $1 } { last = $1; n++ } END { if (n > 1 && last > first) printf "%.2f", (n - 1) / (last - first); else print "n/a" }'
}

printf '%-44s %7s %10s %10s %12s\n' "binary" "sensors" "measuring" "stopped" "cycles/s"
if [ -x "$TICKER" ]; then
    "$TICKER" >"$WORK/ticker.log" 2>&1 &
    TICKER_PID=$!
    sleep 1
    ticking=$(fraction "$TICKER_PID" "$MEASURE_S")
    kill "$TICKER_PID" 2>/dev/null || true
    wait "$TICKER_PID" 2>/dev/null || true
    TICKER_PID=
    printf '%-44s %7s %10s %10s %12s\n' "1 ms ticker ($(basename "$TICKER"))" "-" "$ticking" "-" "-"
else
    echo "no ticker at $TICKER (build the bench_ticker target or set TICKER)" >&2
fi
for bin in "$@"; do
    for count in 2 8; do
        sensors_var=SENSORS_$count
        start_viewer "$bin" "${!sensors_var}"
        click "${START_XY[@]}"
        sleep 1
        measuring=$(fraction "$VIEWER_PID" "$MEASURE_S")
        click "${STOP_XY[@]}"
        sleep 1
        stopped=$(fraction "$VIEWER_PID" "$STOPPED_S")
        stop_viewer

        start_viewer "$bin" "${!sensors_var}" DEBUG
        click "${START_XY[@]}"
        sleep "$RATE_S"
        click "${STOP_XY[@]}"
        sleep 1
        rate=$(cycle_rate)
        stop_viewer
        printf '%-44s %7s %10s %10s %12s\n' "$bin" "$count" "$measuring" "$stopped" "$rate"
    done
done
