#!/usr/bin/env bash
# Writes the W2 bench to standard output: GATES independent dand gates over
# STEPS steps, input a of gate g from a random net seeded 2g + 1 and input b
# from one seeded 2g + 2, every output probed.
#   bench/workloads/make_w2.sh [STEPS] [GATES] > w2.bench
set -euo pipefail
steps=${1:-10000}
gates=${2:-1000}
awk -v steps="$steps" -v gates="$gates" 'BEGIN {
    print "# W2: " gates " independent dand gates on xorshift inputs, every output probed."
    print "steps " steps
    for (g = 0; g < gates; g++) {
        print "random a" g " seed=" 2 * g + 1
        print "random b" g " seed=" 2 * g + 2
    }
    for (g = 0; g < gates; g++) print "inst gate" g " dand a" g " b" g " -> y" g
    for (g = 0; g < gates; g++) print "probe y" g
}'
