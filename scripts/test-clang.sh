#!/usr/bin/env bash
# Builds the programs and their tests with clang into build-clang/ (no debug information, to keep
# the build short; assertions on) and runs the tests headless, JOBS at once (all cores when
# unset). The packages are built with GCC, so the install checks run in the GCC build only:
# clang 14 writes the source folder into the names of lambdas that the toolkit's type names
# carry, which -ffile-prefix-map does not reach.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DBRINDLE_BUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build build-clang --parallel "${JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-clang --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 300 \
  --exclude-regex '^install_'
