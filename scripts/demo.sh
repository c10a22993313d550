#!/usr/bin/env bash
# Builds the library and the sdlm tool, then runs the demo bench.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target sdlm >/dev/null
./build/default/bin/sdlm "$@"
