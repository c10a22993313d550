#!/usr/bin/env bash
# The heap that a built circuit holds per instance, host and library
# together, for a bench of each model type alone: COUNT independent
# instances, every input from a random source of its own, every output
# probed (workloads/make_one_type.sh), measured by sdlm_setup_phases once
# the bench's statements are freed.  The sources and nets of each instance
# are counted with it.
#
#   bench/memory_per_type.sh [BUILD_DIR]     (default build/default)
#
# Environment: COUNT instances a bench (20000).
set -euo pipefail

. "$(dirname "$0")/support/script_paths.sh" memory_per_type "$@"
count=${COUNT:-20000}

echo "date: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), $count instances a type"
printf '%-8s %6s %7s %12s\n' type inputs outputs "heap B/inst"
# "    0  dand           2        1" after the header line of sdlm list
"$bin/sdlm" list | awk '$1 ~ /^[0-9]+$/ { print $2, $3, $4 }' | while read -r type inputs outputs; do
    bench=$work/$type.bench
    "$repo/bench/workloads/make_one_type.sh" "$type" 10 "$count" "$bin/sdlm" > "$bench"
    bytes=$("$bin/sdlm_setup_phases" "$bench" "$bin/libsys_digital_logic_models.so" 0 1 |
        awk '$1 == "heap_bytes_per_instance" { print $2 }')
    printf '%-8s %6s %7s %12s\n' "$type" "$inputs" "$outputs" "$bytes"
done
