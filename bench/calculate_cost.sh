#!/usr/bin/env bash
# Instructions per calculate() of every model type beside the floor plug-in
# of the same port counts, counted by callgrind inside the step loop alone
# (hook, callbacks and the minimal host's loop included).
#
#   bench/calculate_cost.sh [BUILD_DIR] [STEPS]
set -euo pipefail
build_dir=${1:-build/default}
steps=${2:-100000}
bin=$build_dir/bin
for needed in "$bin/sdlm_calculate_cost" "$bin/libsys_digital_logic_models.so" "$bin/libsdlm_floor.so"; do
    [ -e "$needed" ] || { echo "calculate_cost.sh: $needed is missing (build the default preset first)" >&2; exit 1; }
done
command -v valgrind > /dev/null || { echo "calculate_cost.sh: valgrind is not installed" >&2; exit 1; }

# Instructions per step of one type of one plug-in.
per_step() {
    local collected
    collected=$(valgrind --tool=callgrind --toggle-collect=drive_steps --callgrind-out-file=/dev/null \
        "$bin/sdlm_calculate_cost" "$1" "$2" "$steps" 2>&1 | sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
    awk -v c="$collected" -v s="$steps" 'BEGIN { printf "%.1f", c / s }'
}

declare -A floor_cost model_cost
for floor in floor_1_1 floor_2_1 floor_3_1 floor_4_2 floor_5_2 floor_2_2 floor_divn floor_lfsr; do
    floor_cost[$floor]=$(per_step "$bin/libsdlm_floor.so" "$floor")
done

printf '%-8s %-6s %12s %12s %7s\n' type ports instr/step floor ratio
while read -r type floor; do
    ports=${floor#floor_}
    cost=$(per_step "$bin/libsys_digital_logic_models.so" "$type" < /dev/null)
    model_cost[$type]=$cost
    awk -v t="$type" -v p="${ports/_/x}" -v c="$cost" -v f="${floor_cost[$floor]}" \
        'BEGIN { printf "%-8s %-6s %12.1f %12.1f %7.3f\n", t, p, c, f, c / f }'
done < <("$bin/sdlm_calculate_cost" --types)
echo
echo "clocked one-port models beside a hand-written floor of their own logic:"
for type in divn lfsr; do
    awk -v t="$type" -v c="${model_cost[$type]}" -v f="${floor_cost[floor_$type]}" -v n="floor_$type" \
        'BEGIN { printf "%-8s %-10s %8.1f %8.1f %7.3f\n", t, n, c, f, c / f }'
done
