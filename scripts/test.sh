#!/usr/bin/env bash
# Builds everything and runs every test; with --sanitize, the tests of the
# display-free code under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
flags=(-DTESSALOOM_TESTS=ON)
# CI also builds the benchmarks, so that they keep compiling, and refuses
# warnings.
if [ "${CI:-}" = "true" ]; then
  flags+=(-DTESSALOOM_BENCH=ON -DTESSALOOM_WERROR=ON)
fi
select=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DTESSALOOM_TESTS=ON -DTESSALOOM_SANITIZE=ON -DTESSALOOM_BENCH=OFF "-DTESSALOOM_WERROR=${CI:-false}")
  # The browser engine is not built for the sanitizers: its end-to-end tests
  # run in the plain build only.
  select=(-LE e2e)
fi
cmake -S . -B "$build" "${flags[@]}"
cmake --build "$build" -j"$(nproc)"
# The end-to-end tests start the host's real window: give them an X display.
run=(ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" "${select[@]}")
if [ -z "${DISPLAY:-}" ]; then
  run=(xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}")
fi
"${run[@]}"
