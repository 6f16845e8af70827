#!/usr/bin/env bash
# Builds Varnix and starts it against a local web service on this machine.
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

if [ -x "$BIN/Varnix" ]; then
    "$BIN/Varnix" "$@"
else
    echo "The Varnix window is not built yet: this build has the platform layer, the archive engine, the engine"
    echo "bridge, the web-service client and the web service. Press Ctrl+C to stop the service."
    if [ -n "$SERVICE_PID" ]; then
        while kill -0 "$SERVICE_PID" 2>/dev/null; do
            sleep 1
        done
    fi
fi
