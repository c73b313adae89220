#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the engine need.
# `scripts/deps.sh bench` also installs the benchmarks' anchors (LÖVE, Box2D, OpenAL Soft,
# giflib), which only the benchmarks compare against; ./run.sh and ./test.sh never ask for them.
# Idempotent: asks apt only for what is missing, and updates the lists only then.
set -euo pipefail

PACKAGES=(
	build-essential cmake pkg-config git clang-format python3
	libgtest-dev libgmock-dev libbenchmark-dev
	liblua5.1-0-dev zlib1g-dev libminizip-dev zip unzip
	libsdl2-dev libepoxy-dev libgl1-mesa-dri libgl-dev mesa-utils xvfb xauth x11-utils xdotool
	glslang-dev glslang-tools libspirv-cross-c-shared-dev
	libfreetype-dev fonts-dejavu-core
	libogg-dev libvorbis-dev libtheora-dev vorbis-tools ffmpeg sox
	libcurl4-openssl-dev
	libstb-dev libpng-dev imagemagick
	clang libclang-rt-14-dev
)

# The benchmarks' anchors: the programs and libraries ours is measured against.
BENCH_PACKAGES=(love libbox2d-dev libopenal-dev libgif-dev libmagickcore-6.q16-dev)

case "${1:-}" in
"") ;;
bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
*)
	echo "usage: $0 [bench]" >&2
	exit 2
	;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
	if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
		missing+=("$p")
	fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
