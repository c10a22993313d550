#!/usr/bin/env bash
# Builds and runs every test: the optimised build (with the install tree, the
# C host and the SystemC modules built against it), the AddressSanitizer +
# UndefinedBehaviorSanitizer build, the ThreadSanitizer threading tests, a
# short fuzzing run and the Debian package installed and removed.
#
# Each suite's output goes to build/logs/; the run prints one line per suite
# (and what failed), then ends with one line over every test of every suite:
#   N passed, M failed
# It exits non-zero when anything failed.  JOBS sets the parallelism
# (default: the number of processors); FUZZ_SECONDS the fuzzing time.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-test-deps.sh || { echo "0 passed, 1 failed"; exit 1; }
jobs="${JOBS:-$(nproc)}"
logs=build/logs
mkdir -p "$logs"
passed=0
failed=0

tally() {  # suite passed failed
    passed=$((passed + $2))
    failed=$((failed + $3))
    printf '%-8s %5d passed, %d failed\n' "$1" "$2" "$3"
}

# A CTest preset: configure, build, run; its tests count one by one.
ctest_suite() {
    local preset="$1" log="$logs/$1.log"
    if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$jobs"; } >"$log.build" 2>&1; then
        tail -n 40 "$log.build"
        echo "$preset: the build failed ($log.build)"
        tally "$preset" 0 1
        return
    fi
    ctest --preset "$preset" -j "$jobs" >"$log" 2>&1
    local summary
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    if [ -z "$summary" ]; then
        tail -n 40 "$log"
        echo "$preset: ctest gave no summary ($log)"
        tally "$preset" 0 1
        return
    fi
    local total="${summary##* out of }"
    local failures
    failures=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
    if [ "$failures" -ne 0 ]; then sed -n '/The following tests FAILED/,$p' "$log"; fi
    tally "$preset" $((total - failures)) "$failures"
}

# A script that passes or fails as a whole.
script_suite() {
    local name="$1" log="$logs/$1.log"
    shift
    if "$@" >"$log" 2>&1; then
        tally "$name" 1 0
    else
        tail -n 40 "$log"
        echo "$name: failed ($log)"
        tally "$name" 0 1
    fi
}

ctest_suite default
ctest_suite asan
ctest_suite tsan
script_suite fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
script_suite deb bash scripts/deb-test.sh

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
