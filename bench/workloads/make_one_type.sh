#!/usr/bin/env bash
# Writes to standard output a bench of COUNT independent instances of one
# model type over STEPS steps: every input of every instance from a random
# net of its own (seeded 1, 2, 3, ... in bench order), every output probed.
# The type's port counts come from `sdlm describe`.
#   bench/workloads/make_one_type.sh TYPE [STEPS] [COUNT] [SDLM] > type.bench
set -euo pipefail
type=${1:?usage: make_one_type.sh TYPE [STEPS] [COUNT] [SDLM]}
steps=${2:-10000}
count=${3:-1000}
sdlm=${4:-$(dirname "$0")/../../build/default/bin/sdlm}
# "dff: 4 inputs, 2 outputs" (or "1 input, 1 output")
read -r inputs outputs < <("$sdlm" describe "$type" | awk 'NR == 1 { print $2, $4 }')
awk -v type="$type" -v steps="$steps" -v count="$count" -v inputs="$inputs" -v outputs="$outputs" 'BEGIN {
    print "# " count " independent " type " instances on xorshift inputs, every output probed."
    print "steps " steps
    seed = 0
    for (i = 0; i < count; i++) {
        for (p = 0; p < inputs; p++) print "random i" i "_" p " seed=" ++seed
    }
    for (i = 0; i < count; i++) {
        line = "inst u" i " " type
        for (p = 0; p < inputs; p++) line = line " i" i "_" p
        line = line " ->"
        for (p = 0; p < outputs; p++) line = line " o" i "_" p
        print line
    }
    for (i = 0; i < count; i++) {
        for (p = 0; p < outputs; p++) print "probe o" i "_" p
    }
}'
