#!/usr/bin/env bash
# Builds the engine with ThreadSanitizer and runs what has more than one thread: the DirectSound
# layer's mixer and outputs, sound loading and streaming, video sound, the HTTP worker (the
# test folders platform/dsound, snd and net) and a short headless run of the sample game.
# Any report in our code fails the run; tests/tsan.supp names the system libraries whose own
# reports are not ours.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIRE_SANITIZE=thread >/dev/null
cmake --build build/tsan -j"$(nproc)" --target fire test_platform_dsound test_snd test_net
export TSAN_OPTIONS="suppressions=$root/tests/tsan.supp halt_on_error=0 exitcode=66 second_deadlock_stack=1 history_size=4"
# The tests that run the whole sample game are left to the one run below.
(cd build/tsan && ctest --output-on-failure --no-label-summary -j"$(nproc)" -L '^(platform_dsound|snd|net)$' \
	-E 'SampleGame')

# The sample game, headless, on a copy of game/ with its own user folders.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r game "$tmp/game"
rm -f "$tmp/game/fire.log"
status=0
(cd "$tmp/game" && SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$tmp" XDG_CONFIG_HOME="$tmp/cfg" XDG_RUNTIME_DIR="$tmp" \
	timeout 600 "$root/build/tsan/fire" headless >"$tmp/out.txt" 2>&1) || status=$?
if [ "$status" != 0 ]; then
	echo "tsan: the sample game exited with $status"
	cat "$tmp/out.txt"
	exit 1
fi
echo "tsan: the sample game ran clean"
