#!/usr/bin/env bash
# Builds the test programs in Debug (assertions on) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/, JOBS compilers at once (all cores when unset),
# and runs them headless: any report fails its test. The install checks and the header check
# have nothing to sanitize and run in the normal build only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

sanitize="-fsanitize=address,undefined"
# Line tables are enough for the reports' stack traces and keep the build small.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS="$sanitize -fno-omit-frame-pointer" -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >/dev/null

# The test programs list their tests as they are built, so the options hold for the build too.
# No leak check: it stops every thread at exit, and a thread the tests leave waiting on purpose on
# a file system that never answers cannot be stopped, so the check would hang. Calls through a
# component's interface pointers carry no type information this program shares; the
# suppressions file names those vptr reports alone.
export ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/support/ubsan.supp"
cmake --build build-sanitize --parallel "${JOBS:-$(nproc)}" --target platform_tests brindle_tests quillet_tests

export QT_QPA_PLATFORM=offscreen
ctest --test-dir build-sanitize --output-on-failure --parallel "${JOBS:-$(nproc)}" --timeout 600 \
  --exclude-regex '^(install_|ComAbiHeader\.)'
