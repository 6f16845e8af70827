#!/usr/bin/env bash
# Installs the dependencies, checks the formatting of the C++ files, builds Varnix and runs every test; the engine
# tests run a second time with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
varnix_install_deps

scripts/check-format.sh

JOBS=$(varnix_jobs)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS"
ctest --test-dir build --output-on-failure -j "$JOBS" --timeout 600

# Sanitizer build: only the engine tests and those labelled "sanitize", and what they need.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNIX_SANITIZE=ON
mapfile -t SAN_TESTS < <(ctest --test-dir build-asan -N -L "sanitize|engine" | sed -n 's/^ *Test *#[0-9]*: *//p')
if [ ${#SAN_TESTS[@]} -gt 0 ]; then
    cmake --build build-asan -j "$JOBS" --target sanitizer_tests
    ctest --test-dir build-asan --output-on-failure -j "$JOBS" -L "sanitize|engine" --timeout 900
else
    echo "No tests for the sanitizer build."
fi
