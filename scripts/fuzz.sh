#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset, clang) and fuzzes the
# library's C surface for the given number of seconds (default 60), then each
# harness of the host's inputs for FUZZ_HOST_SECONDS (default 20): the bench
# reader, the whole host (a bench built and run in order and level by level)
# and, where the build has it, the netlist import.  Each starts from a copy of
# its seeds, so that the checked-in corpora stay as they are.  Fails on any
# finding: a crash, a sanitizer report, a contract violation, a leak, a
# timeout or running out of memory.
#
#   scripts/fuzz.sh [SECONDS]
#   FUZZ_HOST_SECONDS=N  seconds for each host harness (0 leaves them out)
#   FUZZ_FORK=N          run N fuzzing processes in parallel (libFuzzer -fork=N)
#   FUZZ_KEEP=DIR        keep the C surface's grown corpus in DIR instead of a scratch folder
#
# Findings are written to build/fuzz/findings/, named after their harness;
# replay one with build/fuzz/bin/HARNESS FILE (for sdlm_fuzz,
# SDLM_FUZZ_TRACE=1 prints each call).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
host_seconds="${FUZZ_HOST_SECONDS:-20}"

cmake --preset fuzz >/dev/null
harnesses=(sdlm_fuzz sdlm_bench_parser_fuzz sdlm_circuit_fuzz)
targets=$(cmake --build --preset fuzz --target help)
if [[ "$targets" == *sdlm_netlist_import_fuzz* ]]; then
    harnesses+=(sdlm_netlist_import_fuzz)
fi
cmake --build --preset fuzz -j "$(nproc)" --target "${harnesses[@]}" >/dev/null

findings=build/fuzz/findings
rm -rf "$findings"
mkdir -p "$findings"

# Fuzzes harness for some seconds with inputs of at most max_len bytes, from
# a copy of the seed files given, in work (emptied first unless kept).
fuzz() {
    local harness=$1 seconds=$2 max_len=$3 work=$4 kept=$5
    shift 5
    if [ "$kept" = no ]; then rm -rf "$work"; fi
    mkdir -p "$work"
    cp "$@" "$work/"
    local log=build/fuzz/$harness.log
    local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
                   -print_final_stats=1 -artifact_prefix="$findings/$harness-")
    if [ -n "${FUZZ_FORK:-}" ]; then options+=(-fork="$FUZZ_FORK"); fi

    echo "$harness: fuzzing for ${seconds} s from $# seed files"
    local status=0
    "./build/fuzz/bin/$harness" "${options[@]}" "$work" >"$log" 2>&1 || status=$?
    grep -E '^#[0-9]+ +(INITED|DONE)|stat::|Done [0-9]+ runs|cov: .* exec/s' "$log" | tail -n 6 || true
    if [ "$status" -ne 0 ] || ls "$findings" | grep -q "^$harness-"; then
        tail -n 60 "$log"
        echo "$harness: FINDING (exit status $status); inputs in $findings:" >&2
        ls -l "$findings" >&2
        return 1
    fi
    echo "$harness: no finding in ${seconds} s"
}

if [ -n "${FUZZ_KEEP:-}" ]; then
    fuzz sdlm_fuzz "$seconds" 4096 "$FUZZ_KEEP" yes fuzz/corpus/*
else
    fuzz sdlm_fuzz "$seconds" 4096 build/fuzz/corpus-run no fuzz/corpus/*
fi
if [ "$host_seconds" -gt 0 ]; then
    fuzz sdlm_bench_parser_fuzz "$host_seconds" 4096 build/fuzz/corpus-bench no examples/*.bench
    fuzz sdlm_circuit_fuzz "$host_seconds" 4096 build/fuzz/corpus-circuit no examples/*.bench \
        fuzz/circuit_corpus/*.bench
    if [[ " ${harnesses[*]} " == *" sdlm_netlist_import_fuzz "* ]]; then
        fuzz sdlm_netlist_import_fuzz "$host_seconds" 40000 build/fuzz/corpus-netlist no fuzz/netlist_corpus/*.json
    fi
fi
