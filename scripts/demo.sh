#!/usr/bin/env bash
# Builds the host and the packaging tool, packages examples/demo and shows
# what the packaged executable holds, then runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTESSALOOM_TESTS=OFF -DTESSALOOM_BENCH=OFF
cmake --build build -j"$(nproc)"
out=build/demo
rm -rf "$out" && mkdir -p "$out"
build/tools/pack/tessaloom-pack pack \
  --input examples/demo/app --config examples/demo/config.json \
  --output "$out/TessaloomDemo" --external 'data/*'
build/tools/pack/tessaloom-pack inspect "$out/TessaloomDemo"
"$out/TessaloomDemo"
