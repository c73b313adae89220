#!/usr/bin/env bash
# Builds the engine and runs the sample game in game/.
# Without a display the game runs headless and quits by itself.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFIRE_SANITIZE= >/dev/null
cmake --build build/release --target fire -j"$(nproc)"
args=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
	args+=(headless)
fi
cd game
exec ../build/release/fire "${args[@]}" "$@"
