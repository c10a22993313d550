#!/usr/bin/env bash
# Builds the libFuzzer harness (fuzz preset, clang) and fuzzes the library's C
# surface for the given number of seconds (default 60), starting from a copy
# of fuzz/corpus/ so that the checked-in corpus stays as it is.  Fails on any
# finding: a crash, a sanitizer report, a contract violation, a leak, a
# timeout or running out of memory.
#
#   scripts/fuzz.sh [SECONDS]
#   FUZZ_FORK=N   run N fuzzing processes in parallel (libFuzzer -fork=N)
#   FUZZ_KEEP=DIR keep the grown corpus in DIR instead of a scratch folder
#
# Findings are written to build/fuzz/findings/; replay one with
#   build/fuzz/bin/sdlm_fuzz FILE   (SDLM_FUZZ_TRACE=1 prints each call).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target sdlm_fuzz >/dev/null

work="${FUZZ_KEEP:-build/fuzz/corpus-run}"
findings=build/fuzz/findings
if [ -z "${FUZZ_KEEP:-}" ]; then rm -rf "$work"; fi
rm -rf "$findings"
mkdir -p "$work" "$findings"
cp fuzz/corpus/* "$work/"

options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096
         -print_final_stats=1 -artifact_prefix="$findings/")
if [ -n "${FUZZ_FORK:-}" ]; then options+=(-fork="$FUZZ_FORK"); fi

echo "fuzzing for ${seconds} s from $(ls fuzz/corpus | wc -l) corpus files"
status=0
./build/fuzz/bin/sdlm_fuzz "${options[@]}" "$work" >build/fuzz/fuzz.log 2>&1 || status=$?
grep -E '^#[0-9]+ +(INITED|DONE)|stat::|Done [0-9]+ runs|cov: .* exec/s' build/fuzz/fuzz.log | tail -n 6 || true
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    tail -n 60 build/fuzz/fuzz.log
    echo "fuzz: FINDING (exit status $status); inputs in $findings:" >&2
    ls -l "$findings" >&2
    exit 1
fi
echo "fuzz: no finding in ${seconds} s"
