#!/usr/bin/env bash
# Builds the host and the packaging tool, packages examples/demo, shows what
# the packaged executable holds and opens it. Without a display it runs under
# Xvfb for a few seconds and lists the files the page was served.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DTESSALOOM_TESTS=OFF -DTESSALOOM_BENCH=OFF
cmake --build build-demo -j"$(nproc)"
out=build-demo/demo
rm -rf "$out" && mkdir -p "$out"
build-demo/tools/pack/tessaloom-pack pack \
  --input examples/demo/app --config examples/demo/config.json \
  --output "$out/TessaloomDemo" --external 'data/*'
build-demo/tools/pack/tessaloom-pack inspect "$out/TessaloomDemo"
if [ -n "${DISPLAY:-}" ]; then
  exec "$out/TessaloomDemo"
fi
echo "No display: running the demo under Xvfb for 10 seconds, showing what it serves."
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
TESSALOOM_DEBUG=1 timeout 10 xvfb-run -a -s "-screen 0 1280x800x24" "$out/TessaloomDemo" 2>&1 \
  | grep -E '^(SUCCESS|ERROR)' || true
