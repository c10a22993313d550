#!/usr/bin/env bash
# Builds the library and the sdlm tool, then runs the demo bench: the 4-bit
# ripple counter, shown in the terminal and written to build/demo.vcd.  With
# arguments, runs sdlm with those instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target sdlm >/dev/null
if [ "$#" -eq 0 ]; then
    set -- run examples/ripple_counter.bench --vcd build/demo.vcd
fi
exec ./build/release/bin/sdlm "$@"
