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
# under Verilator -O3 and under Icarus Verilog, and as a netlist of ngspice's
# XSPICE digital models (d_dff, d_xor, d_and, stimulus from d_source tables).
# Every runner's counts are checked against the plain loop's.  The three
# peers also run their testbench with an empty design (outputs held low,
# checked to be all zero), so that their figures are given with and without
# what the testbench itself costs.
#
# Every timed run is pinned to one CPU (taskset), the same for all; the
# machine, the date and the load are printed before and after.
#
#   bench/compare.sh [BUILD_DIR]            (default build/default)
#
# Environment: RUNS wall-clock runs per runner (5); ICARUS_FULL=1 runs
# Icarus Verilog and ngspice at full size too (many minutes), otherwise
# Icarus at 1/10 (W1) and 1/20 (W2), ngspice at 1/100 and 1/20, still checked
# against the plain loop at that size; NO_VALGRIND=1 skips the instruction
# counts; PIN_CPU the CPU to pin to (default the last one).
# Needs: a built default preset (sdlm, the bench targets), valgrind,
# iverilog, verilator, ngspice and taskset (Debian packages iverilog,
# verilator, ngspice, valgrind, util-linux).
set -euo pipefail

. "$(dirname "$0")/support/script_paths.sh" compare "$@"
. "$(dirname "$0")/support/measuring.sh"
runs=${RUNS:-5}

library=$bin/libsys_digital_logic_models.so
floor=$bin/libsdlm_floor.so
for needed in "$bin/sdlm" "$bin/sdlm_minimal_host" "$bin/sdlm_plain_loop" "$library" "$floor"; do
    [ -e "$needed" ] || { echo "compare.sh: $needed is missing (build the default preset first)" >&2; exit 1; }
done
pin_cpu=${PIN_CPU:-$(($(nproc) - 1))}
for tool in iverilog vvp verilator ngspice taskset; do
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
iverilog -g2005 -o "$work/w1_empty.vvp" "$verilog/lfsr31_empty.v" "$verilog/w1_icarus.v"
iverilog -g2005 -o "$work/w2_empty.vvp" "$verilog/and_gates_empty.v" "$verilog/w2_icarus.v"
build_verilator() {  # name top verilog-file harness (the name also names the workload's harness)
    verilator --cc --exe --build -O3 --Mdir "$work/$1_obj" -o "$1_verilator" --top-module "$2" \
        -CFLAGS "-O3 -I$repo/bench" -MAKEFLAGS "OPT_FAST=-O3 OPT_SLOW=-O1" "$3" "$4" \
        > "$work/$1_verilator_build.log" 2>&1 ||
        { echo "compare.sh: Verilator build failed, see $work/$1_verilator_build.log" >&2; exit 1; }
}
build_verilator w1 lfsr31 "$verilog/lfsr31.v" "$verilog/w1_verilator.cpp"
build_verilator w2 and_gates "$verilog/and_gates.v" "$verilog/w2_verilator.cpp"
build_verilator w1_empty lfsr31 "$verilog/lfsr31_empty.v" "$verilog/w1_verilator.cpp"
build_verilator w2_empty and_gates "$verilog/and_gates_empty.v" "$verilog/w2_verilator.cpp"

# ngspice netlists of any size, in a directory each; empty: the testbench alone.
xspice_directory() {  # workload size [empty]
    local directory=$work/xspice_$1_$2${3:+_empty}
    if [ ! -e "$directory/nodes" ]; then
        mkdir -p "$directory"
        if [ "$1" = w1 ]; then "$bin/sdlm_xspice_peer" netlist w1 "$2" "$directory" ${3:-} > "$directory/nodes"
        else "$bin/sdlm_xspice_peer" netlist w2 "$2" 1000 "$directory" ${3:-} > "$directory/nodes"; fi
    fi
    echo "$directory"
}
# The report of an ngspice run, from its dumps.
xspice_report() {  # workload size [empty]
    local directory steps instances
    directory=$(xspice_directory "$@")
    if [ "$1" = w1 ]; then steps=$((2 * $2)); instances=1; else steps=$2; instances=1000; fi
    "$bin/sdlm_xspice_peer" report "$steps" "$instances" "$directory" < "$directory/nodes"
}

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
        verilator_empty) echo "$work/${workload}_empty_obj/${workload}_empty_verilator $size" ;;
        icarus|icarus_empty)
                      local vvp=$work/$workload.vvp
                      [ "$runner" = icarus ] || vvp=$work/${workload}_empty.vvp
                      if [ "$workload" = w1 ]; then echo "vvp -n $vvp +edges=$size";
                      else echo "vvp -n $vvp +steps=$size"; fi ;;
        xspice)       echo "ngspice -b $(xspice_directory "$workload" "$size")/run.cir" ;;
        xspice_empty) echo "ngspice -b $(xspice_directory "$workload" "$size" empty)/run.cir" ;;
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
        xspice)       echo "ngspice XSPICE digital" ;;
        verilator_empty) echo "  Verilator, testbench alone" ;;
        icarus_empty) echo "  Icarus, testbench alone" ;;
        xspice_empty) echo "  ngspice, testbench alone" ;;
    esac
}

runners="floor minimal_host sdlm sdlm_floor plain verilator icarus xspice verilator_empty icarus_empty xspice_empty"
# The slow runners, run at a fraction of the full size.
slow_runner() { case $1 in icarus* | xspice*) return 0 ;; *) return 1 ;; esac; }

# Wall-clock seconds of one run, pinned to the CPU; its output goes to the
# file $2 (ngspice's is its log: its report is made from its dumps after).
timed_run() {
    local start end
    start=$(date +%s%N)
    taskset -c "$pin_cpu" $1 > "$2" 2>&1 || [[ $1 == ngspice* ]]  # ngspice -b answers 1 after a good run
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", (e - s) / 1e9 }'
}

instructions() {  # command (ngspice -b answers 1 after a good run, so the status is not looked at)
    { taskset -c "$pin_cpu" valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null $1 2>&1 >/dev/null ||
        true; } | sed -n 's/.*I *refs: *\([0-9,]*\).*/\1/p' | tr -d ,
}

machine() {
    local cpu
    cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
    echo "machine: $cpu, $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GiB," \
        "$(. /etc/os-release && echo "$PRETTY_NAME"), $(uname -r)"
    echo "tools: $(g++ --version | head -1); $(verilator --version); $(iverilog -V 2>&1 | head -1);" \
        "$(valgrind --version); $(ngspice --version 2>&1 | grep -o 'ngspice-[0-9]*' | head -1)"
}

conditions() {  # when
    echo "$1: $(date -u '+%Y-%m-%d %H:%M:%S UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg)," \
        "timed runs pinned to CPU $pin_cpu"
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
        if slow_runner "$runner"; then
            size=$icarus_size
            [[ $runner == xspice* ]] && size=$xspice_size
            count=1
            [ "$size" = "$full" ] || {
                "$bin/sdlm_plain_loop" "$workload" "$size" > "$work/${workload}_plain_$size.out"
            }
        fi
        local want
        want=$(counts_of "$work/${workload}_plain_$size.out")
        # An empty design holds its outputs low: no ones, and the checksum
        # of as many zeros, which the plain loop's own counts do not give.
        [[ $runner == *_empty ]] && want=$(echo "$want" | sed 's/ones [0-9]*/ones 0/; s/ checksum [0-9a-f]*//')
        local times=""
        for _ in $(seq "$count"); do
            out=$work/${workload}_${runner}.out
            times="$times $(timed_run "$(command_of "$runner" "$workload" "$size")" "$out")"
            case $runner in
                xspice) xspice_report "$workload" "$size" > "$out" ;;
                xspice_empty) xspice_report "$workload" "$size" empty > "$out" ;;
            esac
            local got
            got=$(counts_of "$out")
            [[ $runner == *_empty ]] && got=$(echo "$got" | sed 's/ checksum [0-9a-f]*//')
            if [ "$got" != "$want" ]; then
                echo "compare.sh: $(label_of "$runner") printed '$(counts_of "$out")' for $workload," \
                    "the plain loop '$want'" >&2
                exit 1
            fi
        done
        seconds[$runner]=$(echo "$times" | tr ' ' '\n' | grep . | median)
        seconds[$runner]=$(awk -v t="${seconds[$runner]}" -v s="$size" -v f="$full" 'BEGIN { print t * f / s }')
        if [ -z "${NO_VALGRIND:-}" ]; then
            local a=$small1 b=$small2
            if slow_runner "$runner"; then a=$icarus1; b=$icarus2; fi
            if [[ $runner == xspice* ]]; then a=$((icarus1 / xspice_fewer)); b=$((icarus2 / xspice_fewer)); fi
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
        local note="" fraction=$icarus_size
        [[ $runner == xspice* ]] && fraction=$xspice_size
        slow_runner "$runner" && [ "$fraction" != "$full" ] && note=" (scaled from 1/$((full / fraction)))"
        awk -v l="$(label_of "$runner")" -v i="${instr[$runner]}" -v f="${instr[floor]}" \
            -v t="${seconds[$runner]}" -v v="${seconds[verilator]}" -v n="$((full * units))" -v note="$note" \
            'BEGIN { printf "%-40s %12.1f %9.2f %12.1f %10.2f %11.2f%s\n", l, i, (f > 0 ? i / f : 0),
                     t * 1000, t * 1e9 / n, t / v, note }'
    done
    echo "peer / sdlm, with the testbench and without it (the run less the empty design's run):"
    local peer
    for peer in verilator icarus xspice; do
        awk -v l="$(label_of "$peer")" -v s="${seconds[sdlm]}" -v p="${seconds[$peer]}" -v e="${seconds[${peer}_empty]}" \
            -v si="${instr[sdlm]}" -v pi="${instr[$peer]}" -v ei="${instr[${peer}_empty]}" \
            'function ratio(a, b) { return b > 0 ? a / b : 0 }
             # A design that costs less than the testbench run to run varies by: no figure.
             function apart(a, b) { return a > 0 ? sprintf("%9.2fx", ratio(a, b)) : "    noise" }
             BEGIN { printf "  %-24s wall %9.2fx, without testbench %s; instructions %9.2fx, without %s" \
                            " (testbench alone: %.0f %% of the wall clock)\n",
                     l, ratio(p, s), apart(p - e, s), ratio(pi, si), apart(pi - ei, si), 100 * ratio(e, p) }'
    done
}

machine
conditions start
echo "wall ms: median of $runs runs of the whole process; instructions: difference of two sizes under valgrind"
icarus_w1=1000000
icarus_w2=500
if [ -n "${ICARUS_FULL:-}" ]; then icarus_w1=10000000; icarus_w2=10000; fi
xspice_w1=100000
xspice_w2=500
if [ -n "${ICARUS_FULL:-}" ]; then icarus_w1=10000000; icarus_w2=10000; xspice_w1=10000000; xspice_w2=10000; fi
xspice_size=$xspice_w1
xspice_fewer=10  # ngspice under valgrind: W1 at a tenth of Icarus's sizes
run_workload w1 10000000 2 step 100000 300000 10000 30000 "$icarus_w1"
xspice_size=$xspice_w2
xspice_fewer=1
run_workload w2 10000 1000 gate-step 100 300 5 15 "$icarus_w2"

# W3: a synthesised design at its gate level, beside Icarus Verilog and Verilator.
bash "$repo/bench/workloads/w3_mac.sh" "$build_dir"
echo
conditions end
