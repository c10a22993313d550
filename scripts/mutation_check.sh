#!/usr/bin/env bash
# Applies deliberate faults to the library's source one at a time, builds and
# runs the test suite for each, and prints which tests catch it.  A fault no
# test catches is a hole in the suite.
#
#   scripts/mutation_check.sh [report-file [revision]]
#
# Works on a scratch checkout of the revision (default HEAD; a detached git
# worktree at $MUTATION_DIR, default /tmp/sdlm-mutation-<user>), so the
# working tree is never touched.  The faults are this copy's, whatever the
# revision, so that two revisions can be held to the same faults.  JOBS
# (default 4) sets the build's and ctest's parallelism.  A run takes about
# ten minutes on this project's machine.
set -euo pipefail

source_root=$(cd "$(dirname "$0")/.." && pwd)
report=${1:-/dev/stdout}
revision=$(git -C "$source_root" rev-parse --short "${2:-HEAD}")
jobs=${JOBS:-4}
scratch=${MUTATION_DIR:-/tmp/sdlm-mutation-$(id -un)}
build=$scratch/build
library=model_libraries/sys_digital_logic_models

# name | file under the library | sed script (each must change the file)
faults=(
    "level threshold >= 0.5 becomes > 0.5|framework/numeric.hpp|s/return value >= 0.5;/return value > 0.5;/"
    "Q-bar low when clear and preset are both low|parameters/flip_flop.hpp|s/q == 0 || (!clear \&\& !preset)/q == 0/"
    "edge detection: any high clock counts as an edge|parameters/clock_state.hpp|s/return (clk_status == 0) \& clock;/return clock;/"
    "edge detection: an unset clock state counts as low|parameters/clock_state.hpp|s/return (clk_status == 0) \& clock;/return (clk_status != 1) \& clock;/"
    "divn threshold: high while the counter is at most floor(N/2)|models/divn.cpp|s/counter_) < high_below_/counter_) <= high_below_/"
    "divn threshold rounds N/2 up|models/divn.cpp|s/std::floor(N_ \* 0.5)/std::ceil(N_ * 0.5)/"
    "shared text buffers: range and string hooks share one buffer|plugin/hooks.cpp|/^const char\* get_string_parameter_hook/i std::string\& shared_text() { thread_local std::string text; return text; }
s/thread_local std::string result;/std::string\& result = shared_text();/"
    "text buffers shared between threads|plugin/hooks.cpp|s/thread_local std::string result;/static std::string result;/"
    "pin names with a leading zero accepted|parameters/model_skeleton.hpp|s/ || name\[prefix\] == '0'//"
    "pin names numbered from zero|parameters/pins.cpp|s/static_cast<long long>(index) + 1/static_cast<long long>(index)/"
    "open upper bound admits its end|parameters/bounds.hpp|s/return value < limit;/return value <= limit;/"
    "multiplexer select inverted|models/tbmux.cpp|s/(select \& d1) | (!select \& d0)/(!select \& d1) | (select \& d0)/"
    "xor gate computes or|models/dxor.cpp|s/write_level(0, a != b);/write_level(0, a || b);/"
    "nor gate computes nand|models/nor.cpp|s/write_level(0, !(a || b));/write_level(0, !(a \&\& b));/"
    "demultiplexer's unselected output rests low|models/tbdmux.cpp|s/write_level(0, data || select);/write_level(0, data \&\& !select);/"
    "jkff 11 holds in place of toggling|models/jkff.cpp|s/clocked_q = clocked_q == 0 ? 1 : 0;/clocked_q = clocked_q == 0 ? 0 : 1;/"
    "latch forgets while enable is low|models/latch.cpp|s/enable ? data : out_status_/enable ? data : 0/"
    "state saturation: 2^31 is not saturated|framework/numeric.hpp|s/if (value >= 2147483648.0) return/if (value > 2147483648.0) return/"
    "state conversion: NaN gives 1|framework/numeric.hpp|0,/if (!(value == value)) return 0;/s//if (!(value == value)) return 1;/"
    "closed lower bound accepts values below it|parameters/bounds.hpp|s/return value >= limit;/return value >= limit - 1;/"
    "lfsr feedback enters one stage low|models/lfsr.cpp|s/ << stages_);/ << (stages_ - 1));/"
    "fixed point round-half-up becomes round-half-even|framework/fixed_point.cpp|s/return std::floor(s + 0.5);/return std::nearbyint(s);/"
)

prepare_scratch() {
    if [ -d "$scratch" ]; then git -C "$source_root" worktree remove --force "$scratch" 2>/dev/null || rm -rf "$scratch"; fi
    git -C "$source_root" worktree prune
    git -C "$source_root" worktree add --detach "$scratch" "$revision" >/dev/null
    cmake -S "$scratch" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSDLM_BUILD_BENCHMARKS=OFF >/dev/null
}

build_and_test() {
    cmake --build "$build" -j "$jobs" >"$scratch/build.log" 2>&1 || return 2
    (cd "$build" && ctest -j "$jobs" --timeout 300 >"$scratch/ctest.log" 2>&1) && return 0
    return 1
}

# The names ctest lists under "The following tests FAILED:" (a
# parameterised case's name is followed by its value, then the outcome).
failed_tests() {
    sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9][0-9]* - \([^ ]*\).*/\1/p' "$scratch/ctest.log"
}

# The suites of the failing tests, each once: "models.Dff" for
# "models.Dff.ClockThresholds", "library.black_box.EveryType/ParameterProtocol"
# for each of its cases; a name of two parts stays whole.
suites() {
    awk -F. 'NF >= 3 { sub(/\.[^.]*$/, "") } !seen[$0]++'
}

run_fault() {
    local name=$1 file=$2 script=$3
    local path=$scratch/$library/$file
    cp "$path" "$path.orig"
    sed -i -e "$script" "$path"
    if cmp -s "$path" "$path.orig"; then
        echo "| $name | NOT APPLIED (pattern not found in $file) | |"
        mv "$path.orig" "$path"
        return
    fi
    local outcome
    if build_and_test; then outcome=0; else outcome=$?; fi
    # The restored file must be newer than the objects built from the fault.
    mv "$path.orig" "$path"
    touch "$path"
    case $outcome in
        0) echo "| $name | MISSED | |" ;;
        2) echo "| $name | caught by the build | $(grep -m1 'error' "$scratch/build.log" | cut -c1-100) |" ;;
        *) local caught
           caught=$(failed_tests)
           echo "| $name | caught by $(echo "$caught" | grep -c .) | $(echo "$caught" | suites | paste -sd' ' -) |" ;;
    esac
}

main() {
    prepare_scratch
    if ! build_and_test; then
        echo "the unmutated suite fails; see $scratch/ctest.log" >&2
        exit 1
    fi
    {
        echo "Mutation check of $(git -C "$source_root" rev-parse --short "$revision")"
        echo
        echo "| fault | result | suites of the failing tests |"
        echo "|---|---|---|"
        for entry in "${faults[@]}"; do
            local name=${entry%%|*} rest=${entry#*|}
            run_fault "$name" "${rest%%|*}" "${rest#*|}"
        done
    } >"$report"
    build_and_test || true
    git -C "$source_root" worktree remove --force "$scratch"
}

main
