#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/:
# scripts/build.sh run installs only what running needs, scripts/build.sh [test] also what
# the tests need (see scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "${1:-test}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "${BUILD_JOBS:-$(nproc)}"
