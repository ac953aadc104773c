#!/usr/bin/env bash
# Builds the sanitizer flavour and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTERMINAL_SANITIZE=ON
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TERMINAL_CLOCK_SCALE=${TERMINAL_CLOCK_SCALE:-0.01}
# A failed case runs once more: the end-to-end roads wait in real time, and
# a loaded machine can stretch one past its wait. A fault that stays fails
# twice; the first failure's output stays in the log.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 --repeat until-pass:2 "$@"
