#!/usr/bin/env bash
# W3: a real design at its gate level.  The multiply-accumulate unit of the
# netlist tests (tests/netlist/designs/mac.v: 20-bit operands, 48-bit
# accumulator, about 2800 cells) synthesised by sdlm synth and run by sdlm;
# the same gate-level netlist (yosys write_verilog) and the RTL under Icarus
# Verilog and Verilator -O3.  Every runner gets the same stimulus (xorshift
# inputs, see bench/verilog/w3_icarus.v) and probes all 48 bits of acc at
# every step; the table gives each one's time per step and whether its
# counts (ones, checksum) agree with sdlm's.
#
#   bench/workloads/w3_mac.sh [BUILD_DIR]     (default build/default)
#
# Environment: W3_STEPS steps of the fast runners (200000), W3_ICARUS_STEPS
# of Icarus Verilog (20000; agreement is checked at that size too), RUNS
# wall-clock runs per runner (5, median).  Needs yosys, iverilog, verilator.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=$(cd "${1:-$repo/build/default}" && pwd)
bin=$build_dir/bin
work=$build_dir/compare/w3
steps=${W3_STEPS:-200000}
icarus_steps=${W3_ICARUS_STEPS:-20000}
runs=${RUNS:-5}
mkdir -p "$work"
. "$repo/bench/support/measuring.sh"
for tool in yosys iverilog vvp verilator; do
    command -v "$tool" > /dev/null || { echo "w3_mac.sh: $tool is not installed" >&2; exit 1; }
done
[ -x "$bin/sdlm" ] || { echo "w3_mac.sh: $bin/sdlm is missing (build the default preset first)" >&2; exit 1; }

design=$repo/tests/netlist/designs/mac.v
verilog=$repo/bench/verilog
echo "building W3 in $work ..." >&2
"$bin/sdlm" synth "$design" --top mac --clock clk -o "$work/mac.bench" --json "$work/mac.json" 2> /dev/null
yosys -q -p "read_json $work/mac.json; write_verilog -noattr $work/mac_gates.v"

# The bench with W3's stimulus in place of the imported sources.
w3_bench() {
    local file=$work/w3_$1.bench
    [ -e "$file" ] || awk -v steps="$1" '
        /^steps / { print "steps " steps; next }
        $1 == "bits" && $2 == "rst_n" { print "pattern rst_n 0 0 1"; next }
        $1 == "bits" && $2 == "clear" { print "random clear seed=41 p=0.0625"; next }
        $1 == "bits" && match($2, /^[ab]\[[0-9]+\]$/) {
            bit = substr($2, 3, length($2) - 3) + 0
            print "random " $2 " seed=" (substr($2, 1, 1) == "a" ? bit + 1 : bit + 21); next
        }
        { print }' "$work/mac.bench" > "$file"
    echo "$file"
}

iverilog -g2005 -o "$work/w3_rtl.vvp" "$design" "$verilog/w3_icarus.v"
iverilog -g2005 -o "$work/w3_gates.vvp" "$work/mac_gates.v" "$verilog/w3_icarus.v"
build_verilator() {  # name verilog-file
    verilator --cc --exe --build -O3 --Mdir "$work/$1_obj" -o "w3_$1" --top-module mac -Wno-fatal \
        -CFLAGS "-O3 -I$repo/bench" -MAKEFLAGS "OPT_FAST=-O3 OPT_SLOW=-O1" "$2" "$verilog/w3_verilator.cpp" \
        > "$work/$1_verilator_build.log" 2>&1 ||
        { echo "w3_mac.sh: Verilator build failed, see $work/$1_verilator_build.log" >&2; exit 1; }
}
build_verilator rtl "$design"
build_verilator gates "$work/mac_gates.v"

command_of() {  # runner steps
    case $1 in
        sdlm)              echo "$bin/sdlm run $(w3_bench "$2") --benchmark" ;;
        icarus_gates)      echo "vvp -n $work/w3_gates.vvp +steps=$2" ;;
        icarus_rtl)        echo "vvp -n $work/w3_rtl.vvp +steps=$2" ;;
        verilator_gates)   echo "$work/gates_obj/w3_gates $2" ;;
        verilator_rtl)     echo "$work/rtl_obj/w3_rtl $2" ;;
    esac
}
label_of() {
    case $1 in
        sdlm)            echo "sdlm + library (gate level)" ;;
        icarus_gates)    echo "Icarus Verilog, gate level" ;;
        icarus_rtl)      echo "Icarus Verilog, RTL" ;;
        verilator_gates) echo "Verilator -O3, gate level" ;;
        verilator_rtl)   echo "Verilator -O3, RTL" ;;
    esac
}
ones_and_checksum_of() { grep -E '^(ones|checksum) ' "$1" | tr '\n' ' '; }
timed_run() {  # command output-file: wall seconds
    local start end
    start=$(date +%s%N)
    $1 > "$2"
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", (e - s) / 1e9 }'
}

# The reference counts: sdlm at both sizes.
$(command_of sdlm "$steps") > "$work/sdlm_$steps.out"
$(command_of sdlm "$icarus_steps") > "$work/sdlm_$icarus_steps.out"
instances=$(grep -c '^inst ' "$work/mac.bench")
echo
echo "W3: multiply-accumulate, $(grep -c '"type": "[$]_' "$work/mac.json") cells as $instances instances;" \
    "acc (48 bits) probed every step; wall ms: median of $runs runs of the whole process"
printf '%-32s %9s %12s %12s  %s\n' runner steps "wall ms" "us/step" "counts"
agree=yes
for runner in sdlm verilator_rtl verilator_gates icarus_rtl icarus_gates; do
    size=$steps
    count=$runs
    case $runner in icarus_*) size=$icarus_steps; count=1 ;; esac
    times=""
    for _ in $(seq "$count"); do
        times="$times $(timed_run "$(command_of "$runner" "$size")" "$work/$runner.out")"
    done
    seconds=$(echo "$times" | tr ' ' '\n' | grep . | median)
    verdict="agree with sdlm"
    [ "$runner" = sdlm ] && verdict="(the reference)"
    if [ "$(ones_and_checksum_of "$work/$runner.out")" != "$(ones_and_checksum_of "$work/sdlm_$size.out")" ]; then
        verdict="DIFFER: $(ones_and_checksum_of "$work/$runner.out")vs sdlm $(ones_and_checksum_of "$work/sdlm_$size.out")"
        agree=no
    fi
    awk -v l="$(label_of "$runner")" -v n="$size" -v t="$seconds" -v v="$verdict" \
        'BEGIN { printf "%-32s %9d %12.1f %12.3f  %s\n", l, n, t * 1000, t * 1e6 / n, v }'
done
[ "$agree" = yes ] || { echo "w3_mac.sh: the runners' outputs differ" >&2; exit 1; }
