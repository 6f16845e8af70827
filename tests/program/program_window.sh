#!/usr/bin/env bash
# Starts Varnix the way ./run.sh does and closes its window as a person would, twice: a default start must print no
# debug line, a start with --verbose the program's own.
#   program_window.sh <program folder> <source folder>
# The program folder is copied, so the varnix.ini that the service start writes beside the program stays out of the
# build the other tests use. HOME, the runtime folder and the display are the run's own.
set -euo pipefail
BIN=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)

for tool in xvfb-run xauth xdotool; do
    if ! command -v "$tool" > /dev/null 2>&1; then
        echo "FAIL: $tool is missing (scripts/deps.sh installs it)"
        exit 1
    fi
done

WORK=$(mktemp -d)
SERVICE_PID=""
cleanup() {
    if [ -n "$SERVICE_PID" ]; then
        kill "$SERVICE_PID" 2> /dev/null || true
    fi
    # The file watcher outlives the program by design; this run ends it by its pid file.
    if [ -f "$WORK/bin/endWatch.sh" ]; then
        HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" sh "$WORK/bin/endWatch.sh" || true
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/bin" "$WORK/home/Desktop" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cp -a "$BIN/." "$WORK/bin/"
rm -f "$WORK/bin/varnix.ini"
echo "a file on the desktop" > "$WORK/home/Desktop/note.txt"

# Nothing of a test run's environment may steer the program.
unset VARNIX_PROGRAM_DIR VARNIX_SETTINGS VARNIX_DATA_DIR VARNIX_RUNTIME_DIR VARNIX_CONFIG_DIR QT_QPA_PLATFORM DISPLAY \
    WAYLAND_DISPLAY || true
export HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime"

# The service as ./run.sh starts it.
bash "$SRC/scripts/start-service.sh" "$WORK/bin" "$WORK/run"
SERVICE_PID=$(cat "$WORK/run/service.pid")

# Every line the program prints carries its type and category, so a debug line is told from a warning.
export QT_MESSAGE_PATTERN="%{type}|%{category}|%{message}"

# Inside the virtual display, twice: the program as ./run.sh starts it when a display is there, then with --verbose;
# each time a click on the title bar's close button (the right end of the 30 pixel high bar) ends it.
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -u
    run_once() {
        local log="$2/$3"
        shift 3
        "$BIN/Varnix" "$@" > "$log" 2>&1 &
        pid=$!
        window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Varnix-文件管控专家$" | head -n 1) || true
        if [ -z "$window" ]; then
            echo "FAIL: the main window did not appear"
            kill "$pid" 2> /dev/null
            cat "$log"
            exit 1
        fi
        eval "$(xdotool getwindowgeometry --shell "$window")"
        echo "main window $window: ${WIDTH}x${HEIGHT} at $X,$Y"
        # With --verbose, wait until the window has been painted once (the program logs it), then close it.
        if [ "$#" -gt 0 ]; then
            for _ in $(seq 1 300); do
                grep -q "main window shown after" "$log" && break
                sleep 0.1
            done
        fi
        xdotool mousemove --window "$window" $((WIDTH - 18)) 15 click 1
        for _ in $(seq 1 300); do
            kill -0 "$pid" 2> /dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2> /dev/null; then
            echo "FAIL: the program still runs 30 s after its close button was pressed"
            kill "$pid"
            cat "$log"
            exit 1
        fi
        wait "$pid"
        code=$?
        echo "Varnix $* ended with exit code $code"
        if [ "$code" -ne 0 ]; then
            cat "$log"
            exit 1
        fi
    }
    BIN=$1
    run_once "$BIN" "$2" varnix.log
    run_once "$BIN" "$2" verbose.log --verbose
' session "$WORK/bin" "$WORK"

# A default start prints no debug line; --verbose prints the program's own.
if grep -q "^debug|" "$WORK/varnix.log"; then
    echo "FAIL: a default start printed debug lines:"
    grep "^debug|" "$WORK/varnix.log"
    exit 1
fi
grep -q "^debug|varnix.startup|main window shown after" "$WORK/verbose.log" || {
    echo "FAIL: the main window was never painted, or --verbose printed no debug line"
    cat "$WORK/verbose.log"
    exit 1
}
grep -q "^debug|varnix.store|" "$WORK/verbose.log" || {
    echo "FAIL: --verbose did not print the store's debug lines"
    cat "$WORK/verbose.log"
    exit 1
}
echo "PASS"
