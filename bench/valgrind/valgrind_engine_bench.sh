#!/bin/bash
# Times whole runs of the x87 loop: native, under valgrind --tool=none, with
# opcensus-run's two engines and under callgrind, and prints the ratios side
# by side.  The ptrace engine runs a much smaller loop; its time for the full
# loop is scaled per iteration from it.  Run it inside a private store
# (tests/private_store.sh): opcensus-run adds what it counts to the store.
#
#   valgrind_engine_bench.sh OPCENSUS_RUN X87_LOOP [ITERATIONS [PTRACE_ITERATIONS]]
set -eu
run=$1
loop=$2
n=${3:-100000000}
small=${4:-20000}
repeats=3

valgrind=$(command -v valgrind)
[ -x "$(dirname "$(readlink -f "$valgrind")")/valgrind.bin" ] && valgrind=$(dirname "$(readlink -f "$valgrind")")/valgrind.bin
common=(-q --vgdb=no --trace-children=yes)

# The best of a few runs, in seconds.
best() {
    local best_time=""
    for _ in $(seq "$repeats"); do
        local start end took
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        took=$(echo "$end - $start" | bc -l)
        if [ -z "$best_time" ] || [ "$(echo "$took < $best_time" | bc -l)" = 1 ]; then best_time=$took; fi
    done
    echo "$best_time"
}

native=$(best "$loop" "$n")
none=$(best "$valgrind" --tool=none "${common[@]}" "$loop" "$n")
ours=$(best "$run" --engine valgrind "$loop" "$n")
callgrind=$(best "$valgrind" --tool=callgrind "${common[@]}" --dump-instr=yes --callgrind-out-file=/dev/null "$loop" "$n")
repeats=1
ptrace_empty=$(best "$run" --engine ptrace "$loop" 0)
ptrace_small=$(best "$run" --engine ptrace "$loop" "$small")
ptrace=$(echo "$ptrace_empty + ($ptrace_small - $ptrace_empty) * $n / $small" | bc -l)

row() { printf '%-40s %10.2f %10.2f %12.2f\n' "$1" "$2" "$(echo "$2 / $native" | bc -l)" "$(echo "$2 / $none" | bc -l)"; }
echo "x87 loop (32-bit): $n iterations of a long double divide and add"
printf '%-40s %10s %10s %12s\n' "run" "seconds" "x native" "x tool=none"
row "native" "$native"
row "valgrind --tool=none" "$none"
row "opcensus-run --engine valgrind" "$ours"
row "callgrind --dump-instr=yes" "$callgrind"
row "opcensus-run --engine ptrace (scaled)" "$ptrace"
printf 'ptrace measured on %s iterations: %.2f s, %.2f s with none\n' "$small" "$ptrace_small" "$ptrace_empty"
goal() { if [ "$(echo "$1" | bc -l)" = 1 ]; then echo "met"; else echo "MISSED"; fi; }
echo "goal: valgrind engine <= 2 x native: $(goal "$ours <= 2 * $native")"
echo "goal: valgrind engine <= 1.15 x tool=none: $(goal "$ours <= 1.15 * $none")"
