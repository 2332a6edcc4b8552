#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds
# the project in build/. Quiet and idempotent; used by test.sh and demo.sh.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libqt6sql6-ibase libgl-dev
    firebird3.0-server firebird3.0-utils firebird-dev
    libcurl4-openssl-dev libzint-dev libxlsxwriter-dev libzip-dev libshp-dev
    libbenchmark-dev
    python3 python3-pyftpdlib fonts-dejavu-core zbar-tools poppler-utils
    python3-openpyxl python3-odf python3-dbfread
    xvfb xdotool x11-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    # The package may start the system's own server; ours runs privately and
    # needs nothing from it.
fi

launcher=()
# A compiler cache, when the machine has one, makes rebuilds of a fresh clone quick.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$top/build" -- -j"$(nproc)"
