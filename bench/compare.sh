#!/usr/bin/env bash
# Runs the two whole-host workloads on every runner, checks that all print
# the same counts, and prints a table of per-step cost: instructions (from
# valgrind, which repeat exactly) next to the median of several wall-clock
# runs.
#
#   W1  a 31-stage lfsr (taps 0x48000000, initial content 1) clocked for
#       10^7 rising edges: 2 * 10^7 steps, one instance
#   W2  1000 independent dand gates on xorshift inputs over 10^4 steps:
#       10^7 gate-steps
#
# Runners: the interface floor (the minimal host driving the floor plug-in),
# the minimal host driving the library, sdlm driving the library, sdlm
# driving the floor plug-in, a plain C++ loop, the same work in Verilog
# under Verilator -O3 and under Icarus Verilog.
#
#   bench/compare.sh [BUILD_DIR]            (default build/default)
#
# Environment: RUNS wall-clock runs per runner (5); ICARUS_FULL=1 runs
# Icarus Verilog at full size too (minutes), otherwise at 1/10 (W1) and
# 1/20 (W2), still checked against the plain loop at that size;
# NO_VALGRIND=1 skips the instruction counts.
# Needs: a built default preset (sdlm, the bench targets), valgrind,
# iverilog and verilator (Debian packages iverilog, verilator, valgrind).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$repo/build/default}" && pwd)
bin=$build_dir/bin
runs=${RUNS:-5}
work=$build_dir/compare
mkdir -p "$work"

library=$bin/libsys_digital_logic_models.so
floor=$bin/libsdlm_floor.so
for needed in "$bin/sdlm" "$bin/sdlm_minimal_host" "$bin/sdlm_plain_loop" "$library" "$floor"; do
    [ -e "$needed" ] || { echo "compare.sh: $needed is missing (build the default preset first)" >&2; exit 1; }
done
for tool in iverilog vvp verilator; do
    command -v "$tool" > /dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 1; }
done
if [ -z "${NO_VALGRIND:-}" ] && ! command -v valgrind > /dev/null; then
    echo "compare.sh: valgrind is not installed (or set NO_VALGRIND=1)" >&2
    exit 1
fi
if ! "$bin/sdlm" run --help 2>&1 | grep -q -- --benchmark; then
    echo "compare.sh: $bin/sdlm has no 'run BENCH --benchmark'" >&2
    exit 1
fi

# ---------------------------------------------------------------- set-up
verilog=$repo/bench/verilog
echo "building the Verilog models in $work ..." >&2
iverilog -g2005 -o "$work/w1.vvp" "$verilog/lfsr31.v" "$verilog/w1_icarus.v"
iverilog -g2005 -o "$work/w2.vvp" "$verilog/and_gates.v" "$verilog/w2_icarus.v"
build_verilator() {  # name top verilog-file harness
    verilator --cc --exe --build -O3 --Mdir "$work/$1_obj" -o "$1_verilator" --top-module "$2" \
        -CFLAGS "-O3 -I$repo/bench" -MAKEFLAGS "OPT_FAST=-O3 OPT_SLOW=-O1" "$3" "$4" \
        > "$work/$1_verilator_build.log" 2>&1 ||
        { echo "compare.sh: Verilator build failed, see $work/$1_verilator_build.log" >&2; exit 1; }
}
build_verilator w1 lfsr31 "$verilog/lfsr31.v" "$verilog/w1_verilator.cpp"
build_verilator w2 and_gates "$verilog/and_gates.v" "$verilog/w2_verilator.cpp"

# Bench files of any size: W1 by its edges, W2 by its steps.
w1_bench() {
    local file=$work/w1_$1.bench
    [ -e "$file" ] || sed "s/^steps .*/steps $((2 * $1))/" "$repo/bench/workloads/w1_lfsr.bench" > "$file"
    echo "$file"
}
w2_bench() {
    local file=$work/w2_$1.bench
    [ -e "$file" ] || "$repo/bench/workloads/make_w2.sh" "$1" 1000 > "$file"
    echo "$file"
}

# The command of a runner for a workload of a size (W1: edges, W2: steps).
command_of() {
    local runner=$1 workload=$2 size=$3 bench
    if [ "$workload" = w1 ]; then bench=$(w1_bench "$size"); else bench=$(w2_bench "$size"); fi
    case $runner in
        floor)        echo "$bin/sdlm_minimal_host $floor $workload $size" ;;
        minimal_host) echo "$bin/sdlm_minimal_host $library $workload $size" ;;
        sdlm)         echo "$bin/sdlm run $bench --benchmark --library $library" ;;
        sdlm_floor)   echo "$bin/sdlm run $bench --benchmark --library $floor" ;;
        plain)        echo "$bin/sdlm_plain_loop $workload $size" ;;
        verilator)    echo "$work/${workload}_obj/${workload}_verilator $size" ;;
        icarus)       if [ "$workload" = w1 ]; then echo "vvp -n $work/w1.vvp +edges=$size";
                      else echo "vvp -n $work/w2.vvp +steps=$size"; fi ;;
    esac
}

label_of() {
    case $1 in
        floor)        echo "interface floor (minimal host + floor)" ;;
        minimal_host) echo "minimal host + library" ;;
        sdlm)         echo "sdlm + library" ;;
        sdlm_floor)   echo "sdlm + floor plug-in" ;;
        plain)        echo "plain C++ loop" ;;
        verilator)    echo "Verilator -O3" ;;
        icarus)       echo "Icarus Verilog" ;;
    esac
}

runners="floor minimal_host sdlm sdlm_floor plain verilator icarus"

# Wall-clock seconds of one run; its report goes to the file $2.
timed_run() {
    local start end
    start=$(date +%s%N)
    $1 > "$2"
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", (e - s) / 1e9 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

counts_of() { grep -E '^(steps|ones|checksum) ' "$1" | tr '\n' ' '; }

instructions() {  # command
    valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null $1 2>&1 >/dev/null |
        sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d ,
}

machine() {
    local cpu
    cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
    echo "machine: $cpu, $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB," \
        "$(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r)"
    echo "tools: $(g++ --version | head -1); $(verilator --version); $(iverilog -V 2>&1 | head -1);" \
        "$(valgrind --version)"
}

# ---------------------------------------------------------------- one workload
# workload, full size, units of work per size step (W1: 2 steps per edge; W2:
# 1000 gate-steps per step), unit name, small sizes for the instruction
# counts (fast runners, then Icarus), Icarus wall-clock size.
run_workload() {
    local workload=$1 full=$2 units=$3 unit=$4 small1=$5 small2=$6 icarus1=$7 icarus2=$8 icarus_size=$9
    local reference=$work/${workload}_plain_$full.out
    "$bin/sdlm_plain_loop" "$workload" "$full" > "$reference"
    local expected
    expected=$(counts_of "$reference")
    declare -A seconds instr
    local runner size out result count
    for runner in $runners; do
        size=$full
        count=$runs
        if [ "$runner" = icarus ]; then
            size=$icarus_size
            count=1
            [ "$size" = "$full" ] || {
                "$bin/sdlm_plain_loop" "$workload" "$size" > "$work/${workload}_plain_$size.out"
            }
        fi
        local want
        want=$(counts_of "$work/${workload}_plain_$size.out")
        local times=""
        for _ in $(seq "$count"); do
            out=$work/${workload}_${runner}.out
            times="$times $(timed_run "$(command_of "$runner" "$workload" "$size")" "$out")"
            if [ "$(counts_of "$out")" != "$want" ]; then
                echo "compare.sh: $(label_of "$runner") printed '$(counts_of "$out")' for $workload," \
                    "the plain loop '$want'" >&2
                exit 1
            fi
        done
        seconds[$runner]=$(echo "$times" | tr ' ' '\n' | grep . | median)
        seconds[$runner]=$(awk -v t="${seconds[$runner]}" -v s="$size" -v f="$full" 'BEGIN { print t * f / s }')
        if [ -z "${NO_VALGRIND:-}" ]; then
            local a=$small1 b=$small2
            if [ "$runner" = icarus ]; then a=$icarus1; b=$icarus2; fi
            local ia ib
            ia=$(instructions "$(command_of "$runner" "$workload" "$a")")
            ib=$(instructions "$(command_of "$runner" "$workload" "$b")")
            instr[$runner]=$(awk -v x="$ia" -v y="$ib" -v a="$a" -v b="$b" -v u="$units" \
                'BEGIN { printf "%.1f", (y - x) / ((b - a) * u) }')
        else
            instr[$runner]=0
        fi
    done

    echo
    echo "$workload: counts $expected(all runners agree)"
    printf '%-40s %12s %9s %12s %10s %11s\n' runner "instr/$unit" "x floor" "wall ms" "ns/$unit" "x Verilator"
    for runner in $runners; do
        local note=""
        [ "$runner" = icarus ] && [ "$icarus_size" != "$full" ] && note=" (scaled from 1/$((full / icarus_size)))"
        awk -v l="$(label_of "$runner")" -v i="${instr[$runner]}" -v f="${instr[floor]}" \
            -v t="${seconds[$runner]}" -v v="${seconds[verilator]}" -v n="$((full * units))" -v note="$note" \
            'BEGIN { printf "%-40s %12.1f %9.2f %12.1f %10.2f %11.2f%s\n", l, i, (f > 0 ? i / f : 0),
                     t * 1000, t * 1e9 / n, t / v, note }'
    done
    awk -v s="${seconds[sdlm]}" -v i="${seconds[icarus]}" -v si="${instr[sdlm]}" -v ii="${instr[icarus]}" \
        'BEGIN { printf "Icarus / sdlm: %.0fx wall clock, %.0fx instructions\n", i / s, (si > 0 ? ii / si : 0) }'
}

machine
echo "wall ms: median of $runs runs of the whole process; instructions: difference of two sizes under valgrind"
icarus_w1=1000000
icarus_w2=500
if [ -n "${ICARUS_FULL:-}" ]; then icarus_w1=10000000; icarus_w2=10000; fi
run_workload w1 10000000 2 step 100000 300000 10000 30000 "$icarus_w1"
run_workload w2 10000 1000 gate-step 100 300 5 15 "$icarus_w2"

# W3: a synthesised design at its gate level, beside Icarus Verilog and Verilator.
bash "$repo/bench/workloads/w3_mac.sh" "$build_dir"
