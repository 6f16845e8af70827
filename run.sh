#!/usr/bin/env bash
# Builds Varnix and starts it against a local web service on this machine: the service on a free loopback port, and
# varnix.ini beside the program pointing Varnix at it. Arguments go to Varnix (a path and "decompress" or
# "doubleclick", as the desktop's entries pass them).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varnix_install_deps

JOBS=$(varnix_jobs)
# A build of its own without the tests, so it does not disturb the test build.
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNIX_BUILD_TESTS=OFF
cmake --build build-run -j "$JOBS"

BIN=build-run/bin
RUN_DIR=build-run/run
mkdir -p "$RUN_DIR"

SERVICE_PID=""
cleanup() {
    if [ -n "$SERVICE_PID" ]; then
        kill "$SERVICE_PID" 2>/dev/null || true
    fi
}
trap cleanup EXIT INT TERM

if [ -x "$BIN/varnix-service" ]; then
    bash scripts/start-service.sh "$BIN" "$RUN_DIR"
    SERVICE_PID=$(cat "$RUN_DIR/service.pid")
else
    echo "The web service is not built yet."
fi

if [ ! -x "$BIN/Varnix" ]; then
    echo "Varnix was not built."
    exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$BIN/Varnix" "$@"
elif command -v xvfb-run > /dev/null 2>&1; then
    echo "No display: Varnix runs in a virtual display (xvfb-run), where its window cannot be seen."
    echo "Press Ctrl+C to stop it and the service."
    xvfb-run -a "$BIN/Varnix" "$@"
else
    echo "No display: Varnix needs a graphical session (DISPLAY or WAYLAND_DISPLAY is not set) to show its window."
    echo "Start ./run.sh from a desktop session, or install xvfb to run it in a virtual display."
    if [ -n "$SERVICE_PID" ]; then
        echo "The web service keeps running until you press Ctrl+C."
        while kill -0 "$SERVICE_PID" 2>/dev/null; do
            sleep 1
        done
    fi
fi
