#!/usr/bin/env bash
# Cross-builds the program for Windows into build-windows/ with the libraries that
# scripts/windows-deps.sh built (or reuses) from Debian's source packages.
#
#   scripts/windows-build.sh [TARGET...]   the program, the control library and vorlan-server,
#                                          and any further targets (tests) named
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(bash scripts/windows-deps.sh)
cores=$(nproc)
jobs=${WINDOWS_BUILD_JOBS:-$((cores < 6 ? cores : 6))}
# pkg-config finds libpq and libxlsxwriter of the Windows prefix only.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:$prefix/share/pkgconfig
export PKG_CONFIG_PATH=
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/../toolchain.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix/qt;$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.dll.a" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="/usr/bin/env;VORLAN_WINDOWS_PREFIX=$prefix;$PWD/scripts/wine-run.sh" \
  -DVORLAN_WINDOWS_PREFIX="$prefix" >/dev/null
cmake --build build-windows --parallel "$jobs" --target Vorlan1 progres vorlan-server pristine_database "$@"
echo "$prefix"
