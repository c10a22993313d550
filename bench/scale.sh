#!/usr/bin/env bash
# How sdlm scales with the size of a circuit and with threads: W2-like
# benches (independent dand gates on xorshift inputs, every output probed)
# of 10^3 to 10^6 gates, each run with 1 to 15 threads.  Every run does about
# the same number of gate-steps, so the time per gate-step is comparable
# across sizes.
#
# For each run: the step loop's time per gate-step (sdlm's own "seconds"),
# the rest of the process (parse, build, initialise, teardown: the whole
# run's wall clock less the loop), the peak resident memory and that memory
# per gate, and the speed-up over one thread, of the loop and of the whole
# process.  Then, for each size, the setup's phases timed apart and the heap
# that the built circuit holds per instance, host and library together, once
# the bench's statements are freed (sdlm_setup_phases).  Every run's counts (ones, checksum) are checked against the plain
# C++ loop of the same work, so a faster run cannot be a wrong one.
#
#   bench/scale.sh [BUILD_DIR]              (default build/default)
#
# Environment: GATES sizes ("1000 10000 100000 1000000"), THREADS thread
# counts ("1 2 4 8 15"), GATE_STEPS gate-steps per run (2*10^8), RUNS runs
# per point, of which the median is printed (3), FIRST_CPU the first CPU of
# the pinned set (0): a run of T threads is pinned to CPUs FIRST_CPU to
# FIRST_CPU + T - 1.  On a shared machine the thread figures are noisy;
# rerun on a quiet one for figures to quote.
# Needs: a built default preset, /usr/bin/time (Debian package time),
# taskset (util-linux).
set -euo pipefail

. "$(dirname "$0")/support/script_paths.sh" scale "$@"
. "$(dirname "$0")/support/measuring.sh"
sizes=${GATES:-1000 10000 100000 1000000}
thread_counts=${THREADS:-1 2 4 8 15}
gate_steps=${GATE_STEPS:-200000000}
runs=${RUNS:-3}
first_cpu=${FIRST_CPU:-0}
library=$bin/libsys_digital_logic_models.so

for needed in "$bin/sdlm" "$bin/sdlm_plain_loop" "$bin/sdlm_setup_phases" "$library" /usr/bin/time; do
    [ -e "$needed" ] || { echo "scale.sh: $needed is missing" >&2; exit 1; }
done
command -v taskset > /dev/null || { echo "scale.sh: taskset is not installed" >&2; exit 1; }


# One run: prints "loop_seconds whole_seconds peak_kib" after checking its counts.
run_once() {  # bench threads expected-counts
    local out=$work/run.out
    local cpus="$first_cpu-$((first_cpu + $2 - 1))"
    /usr/bin/time -f "%e %M" -o "$work/time.out" taskset -c "$cpus" \
        "$bin/sdlm" run "$1" --benchmark --threads "$2" --library "$library" > "$out"
    if [ "$(counts_of "$out")" != "$3" ]; then
        echo "scale.sh: $1 on $2 threads printed '$(counts_of "$out")', the plain loop '$3'" >&2
        exit 1
    fi
    echo "$(value_of seconds "$out") $(cat "$work/time.out")"
}

machine_line
moment start
echo "$gate_steps gate-steps a run, median of $runs; T threads pinned to CPUs $first_cpu..$first_cpu+T-1"
echo
printf '%9s %7s %7s %12s %10s %10s %11s %10s %9s %9s\n' gates steps threads "loop ns/g-s" "loop s" "rest s" \
    "peak MiB" "B/gate" "loop x1" "whole x1"
for gates in $sizes; do
    steps=$((gate_steps / gates))
    bench=$work/w2_${gates}x$steps.bench
    [ -e "$bench" ] || "$repo/bench/workloads/make_w2.sh" "$steps" "$gates" > "$bench"
    "$bin/sdlm_plain_loop" w2 "$steps" "$gates" > "$work/plain.out"
    expected=$(counts_of "$work/plain.out")
    one_loop="" one_whole=""
    for threads in $thread_counts; do
        loops="" wholes="" peaks=""
        for _ in $(seq "$runs"); do
            read -r loop whole peak < <(run_once "$bench" "$threads" "$expected")
            loops="$loops $loop"
            wholes="$wholes $whole"
            peaks="$peaks $peak"
        done
        loop=$(echo "$loops" | tr ' ' '\n' | grep . | median)
        whole=$(echo "$wholes" | tr ' ' '\n' | grep . | median)
        peak=$(echo "$peaks" | tr ' ' '\n' | grep . | median)
        if [ "$threads" = 1 ]; then one_loop=$loop; one_whole=$whole; fi
        awk -v g="$gates" -v s="$steps" -v t="$threads" -v l="$loop" -v w="$whole" -v p="$peak" \
            -v l1="$one_loop" -v w1="$one_whole" \
            'function ratio(a, b) { return b > 0 ? a / b : 0 }
             BEGIN { printf "%9d %7d %7d %12.2f %10.3f %10.3f %11.1f %10.0f %9.2f %9.2f\n", g, s, t,
                            l * 1e9 / (g * s), l, w - l, p / 1024, p * 1024 / g,
                            (l1 == "" ? 0 : ratio(l1, l)), (w1 == "" ? 0 : ratio(w1, w)) }'
    done
done
echo
echo "setup phases, one thread (seconds; heap: what the built circuit holds once the statements are freed):"
printf '%9s %9s %9s %9s %9s %9s %12s\n' gates parse build free teardown "ns/gate" "heap B/inst"
for gates in $sizes; do
    steps=$((gate_steps / gates))
    bench=$work/w2_${gates}x$steps.bench
    out=$work/phases.out
    taskset -c "$first_cpu" "$bin/sdlm_setup_phases" "$bench" "$library" 1 > "$out"
    awk -v g="$gates" '{ v[$1] = $2 }
        END { printf "%9d %9.3f %9.3f %9.3f %9.3f %9.0f %12.0f\n", g, v["parse"], v["build"], v["free_statements"],
                     v["teardown"], (v["parse"] + v["build"] + v["free_statements"] + v["teardown"]) * 1e9 / g,
                     v["heap_bytes_per_instance"] }' "$out"
done
echo
moment end
echo "loop: sdlm's step loop; rest: the whole process less the loop (parse, build, initialise, teardown);"
echo "peak: the process's peak resident set; B/gate: it over the gates (sources, nets and probes included);"
echo "x1: the time on 1 thread over this run's (0 when THREADS leaves out 1)"
