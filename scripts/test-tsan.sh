#!/usr/bin/env bash
# Builds the platform and Brindle test programs with ThreadSanitizer (GCC, Debug at -O1, line
# tables only) into build-tsan/, JOBS compilers at once (all cores when unset), and runs their
# tests headless: a report fails its test. Qt itself is not built with the sanitizer, so it cannot
# see the locks inside Qt; tests/support/tsan.supp suppresses the reports that stem from them.
# Each test runs in a process of its own (as ctest runs them): the children QProcess starts are
# not followed by the sanitizer, and tests run after them in the same process report nonsense.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

tsan="-fsanitize=thread"
# The GCC and clang builds hold the code to its warnings; at -O1 GCC also warns of values it
# cannot follow through Qt's inline code (maybe-uninitialized), so warnings do not fail this one.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRINDLE_BUILD_BENCHMARKS=OFF -DBRINDLE_WERROR=OFF \
  -DCMAKE_C_FLAGS="$tsan" -DCMAKE_CXX_FLAGS="$tsan" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS="$tsan" -DCMAKE_SHARED_LINKER_FLAGS="$tsan" \
  -DCMAKE_MODULE_LINKER_FLAGS="$tsan" "$@" >/dev/null

# GCC 12's ThreadSanitizer cannot place its shadow memory beside the wider address randomization
# of newer kernels (vm.mmap_rnd_bits above 28) and aborts every program at start, so the test
# programs (listed as they are built, then run) go without it where this machine allows.
norandom=()
! setarch "$(uname -m)" -R true 2>/dev/null || norandom=(setarch "$(uname -m)" -R)
# The test programs list their tests as they are built, so the options hold for the build too.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp"
"${norandom[@]}" cmake --build build-tsan --parallel "${JOBS:-$(nproc)}" --target platform_tests brindle_tests

export QT_QPA_PLATFORM=offscreen
"${norandom[@]}" ctest --test-dir build-tsan --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 600 \
  --exclude-regex '^(install_|build_source_lists|ComAbiHeader\.)|_NOT_BUILT$'
