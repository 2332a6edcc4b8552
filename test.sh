#!/usr/bin/env bash
# Sets up everything, builds, and runs every test (CTest). Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$top/scripts/setup.sh"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)" "$@"
