#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and gives each a
# short smoke run from its seed inputs; any crash, sanitizer report, leak or
# timeout fails the script. fuzz/README.md says how to run a longer campaign.
# FUZZ_RUNS sets the number of inputs per target (20000 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
runs=${FUZZ_RUNS:-20000}
targets=(zip_reader exe_layout config_loader dispatcher variables_file)

CC=clang CXX=clang++ cmake -S . -B "$build" -DTESSALOOM_FUZZ=ON -DTESSALOOM_TESTS=OFF -DTESSALOOM_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for target in "${targets[@]}"; do
  echo "== fuzz_$target: $runs runs"
  # New inputs go to a scratch folder, never into the seeds; a crashing
  # input is kept in the build folder for reproduction.
  mkdir -p "$corpus/$target"
  "$build/fuzz/fuzz_$target" -runs="$runs" -seed=1 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz/crash-$target-" -print_final_stats=1 \
    "$corpus/$target" "fuzz/${target}_seeds"
done
echo "All fuzz targets survived $runs runs each."
