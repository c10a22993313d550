#!/usr/bin/env bash
# Two builds of sdlm timed in turn on one bench: a before-and-after figure
# that holds on a machine whose speed drifts from minute to minute (the
# quiet and the slowed machine differ about twofold), since every round runs
# the old build and then the new one at each thread count.  Prints the
# median wall clock of the whole process (sdlm run --benchmark, start to
# exit) of each build at each thread count, and each build's speed-up from
# its first thread count to each other one.  The two builds must print the
# same counts (steps, ones, checksum) at every thread count.
#
#   bench/builds_in_turn.sh OLD_SDLM NEW_SDLM BENCH [BUILD_DIR]
#
# Environment: THREADS thread counts ("1 8"), RUNS rounds (5), CPUS the
# pinned set (0-7), LIBRARY the library both load (BUILD_DIR's), OLD_ENV
# and NEW_ENV assignments (NAME=VALUE, space-separated) in the environment
# of each build's runs alone: one build twice, with and without a setting,
# e.g. NEW_ENV=GLIBC_TUNABLES=glibc.malloc.hugetlb=1.
# Needs: /usr/bin/time (Debian package time), taskset (util-linux).
set -euo pipefail

[ $# -ge 3 ] || { echo "usage: builds_in_turn.sh OLD_SDLM NEW_SDLM BENCH [BUILD_DIR]" >&2; exit 2; }
old=$1
new=$2
bench=$3
shift 3
. "$(dirname "$0")/support/script_paths.sh" builds_in_turn "$@"
. "$(dirname "$0")/support/measuring.sh"
thread_counts=${THREADS:-1 8}
runs=${RUNS:-5}
cpus=${CPUS:-0-7}
library=${LIBRARY:-$bin/libsys_digital_logic_models.so}
for needed in "$old" "$new" "$bench" "$library" /usr/bin/time; do
    [ -e "$needed" ] || { echo "builds_in_turn.sh: $needed is missing" >&2; exit 1; }
done
command -v taskset > /dev/null || { echo "builds_in_turn.sh: taskset is not installed" >&2; exit 1; }

# One run of build (old or new) on threads threads: appends its wall clock
# to its list, after checking its counts against the first run's.
run_once() {  # build threads
    local sdlm=$old settings=${OLD_ENV:-}
    [ "$1" = new ] && sdlm=$new settings=${NEW_ENV:-}
    # shellcheck disable=SC2086  # settings: words of NAME=VALUE
    /usr/bin/time -f "%e" -o "$work/time.out" env $settings taskset -c "$cpus" \
        "$sdlm" run "$bench" --benchmark --threads "$2" --library "$library" > "$work/run.out"
    local counts
    counts=$(counts_of "$work/run.out")
    [ -e "$work/counts_$2" ] || echo "$counts" > "$work/counts_$2"
    if [ "$counts" != "$(cat "$work/counts_$2")" ]; then
        echo "builds_in_turn.sh: $1 on $2 threads printed '$counts', the first run '$(cat "$work/counts_$2")'" >&2
        exit 1
    fi
    cat "$work/time.out" >> "$work/$1_$2"
}

rm -f "$work"/counts_* "$work"/old_* "$work"/new_*
machine_line
moment start
echo "bench: $bench; rounds: $runs, each the old build then the new at every thread count; pinned to CPUs $cpus"
echo "old: $old${OLD_ENV:+ ($OLD_ENV)}"
echo "new: $new${NEW_ENV:+ ($NEW_ENV)}"
for _ in $(seq "$runs"); do
    for threads in $thread_counts; do
        run_once old "$threads"
        run_once new "$threads"
    done
done
first=${thread_counts%% *}
printf '\n%8s %10s %10s %10s %10s\n' threads "old s" "new s" "old x$first" "new x$first"
for threads in $thread_counts; do
    printf '%8s' "$threads"
    for build in old new; do printf ' %10.2f' "$(median < "$work/${build}_$threads")"; done
    for build in old new; do
        printf ' %10.2f' "$(awk -v a="$(median < "$work/${build}_$first")" -v b="$(median < "$work/${build}_$threads")" \
            'BEGIN { print a / b }')"
    done
    echo
done
echo
moment end
echo "s: the median wall clock of the whole process; x$first: the time with --threads $first over the time with this one"
