#!/usr/bin/env bash
# Builds the engine and every test under AddressSanitizer and runs them all through CTest;
# before them, builds the fuzz targets with clang and runs each for a short bounded time, then
# runs the threaded parts (mixer, sound streaming, video sound, HTTP worker, a short run of the
# sample game) under ThreadSanitizer. FIRE_FUZZ_SECONDS sets the fuzz time per target (0 skips
# the fuzz targets); FIRE_TSAN=0 skips the ThreadSanitizer run.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
# Mesa and SDL keep some allocations to exit; leaks are not what these runs look for.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
fuzz_seconds="${FIRE_FUZZ_SECONDS:-15}"
if [ "$fuzz_seconds" != 0 ]; then
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DFIRE_SANITIZE=fuzzer -DFIRE_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
	cmake --build build/fuzz -j"$(nproc)"
	(cd build/fuzz && ctest --output-on-failure --no-label-summary -j"$(nproc)")
fi
if [ "${FIRE_TSAN:-1}" != 0 ]; then
	./scripts/tsan_run.sh
fi
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIRE_SANITIZE=address >/dev/null
cmake --build build/test -j"$(nproc)"
cd build/test
ctest --output-on-failure --no-label-summary -j"$(nproc)" "$@"
