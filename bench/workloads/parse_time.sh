#!/usr/bin/env bash
# Times reading W2 benches of 10^4, 10^5 and 10^6 gates (four statements a
# gate) with sdlm_parse_time from the build given (default build/default).
#   bench/workloads/parse_time.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build/default}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for gates in 10000 100000 1000000; do
    bash "$here/make_w2.sh" 100 "$gates" > "$work/w2_$gates.bench"
    files+=("$work/w2_$gates.bench")
done
"$build/bin/sdlm_parse_time" --runs "$runs" "${files[@]}"
