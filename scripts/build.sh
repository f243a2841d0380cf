#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/, running JOBS
# compilers at once (all cores when unset). Arguments go to the configure step
# (-DCMAKE_INSTALL_PREFIX=/usr, say).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build build --parallel "${JOBS:-$(nproc)}"
