#!/usr/bin/env bash
# Builds the engine and every test under AddressSanitizer and runs them all through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIRE_SANITIZE=address >/dev/null
cmake --build build/test -j"$(nproc)"
# Mesa and SDL keep some allocations to exit; leaks are not what these runs look for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
cd build/test
ctest --output-on-failure --no-label-summary -j"$(nproc)" "$@"
