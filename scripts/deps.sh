#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the engine needs.
# Idempotent: asks apt only for what is missing, and updates the lists only then.
set -euo pipefail

PACKAGES=(
	build-essential cmake pkg-config git clang-format python3
	libgtest-dev libgmock-dev libbenchmark-dev
	liblua5.1-0-dev zlib1g-dev libminizip-dev zip unzip
	libsdl2-dev libepoxy-dev libgl1-mesa-dri libgl-dev mesa-utils xvfb xauth x11-utils xdotool
	glslang-dev glslang-tools libspirv-cross-c-shared-dev
	libfreetype-dev fonts-dejavu-core
	libogg-dev libvorbis-dev libtheora-dev vorbis-tools libopenal-dev ffmpeg
	libcurl4-openssl-dev
	libstb-dev libpng-dev imagemagick libmagickcore-6.q16-dev libgif-dev libbox2d-dev
	clang libclang-rt-14-dev
	love
)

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
