# Shared by run-fuzz.sh and fuzz-long.sh: builds the libFuzzer targets of
# fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build/fuzz, and runs them a few at a time.
#   fuzz_build                       configure and build every target
#   fuzz_run_all SECONDS PARALLEL    run every target (or those in $FUZZ_TARGETS);
#                                    new inputs kept in $FUZZ_KEEP_CORPUS/<Name> when set
# Each target's output goes to build/fuzz/logs/<Name>.log; inputs that fail
# are kept in build/fuzz/artifacts/. fuzz_run_all prints one summary line per
# target (executions, coverage, corpus, the finding) and fails when any
# target crashed, leaked, hung or a sanitizer reported.

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build_dir=$fuzz_root/build/fuzz

fuzz_build() {
    local jobs=${FUZZ_BUILD_JOBS:-8}
    cmake -S "$fuzz_root" -B "$fuzz_build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
        -DDOVRA_FUZZ=ON -DDOVRA_SANITIZE=ON -DDOVRA_TESTS=OFF -DDOVRA_BENCH=OFF >/dev/null || return 1
    cmake --build "$fuzz_build_dir" -j"$jobs" --target fuzzers || return 1
}

# One target; its exit code. $3 = where new inputs go (kept by the caller).
fuzz_run_one() {
    local exe=$1 seconds=$2 work=$3
    local name
    name=$(basename "$exe" Fuzz)
    local seeds=$fuzz_root/fuzz/corpus/$name
    local log=$fuzz_build_dir/logs/$name.log
    # -rss_limit_mb: the 100 MB line and the big indexes must stay far below it.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$fuzz_build_dir/artifacts/$name-" \
        "$work" "$seeds" >"$log" 2>&1
}

# The summary line of one finished target from its log.
fuzz_summary() {
    local name=$1 rc=$2
    local log=$fuzz_build_dir/logs/$name.log
    local execs cov corp found
    # Logs may hold raw input bytes: read them as text (-a).
    execs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -n1)
    [ -n "$execs" ] || execs=$(grep -aoE '^#[0-9]+' "$log" | tail -n1 | tr -d '#')
    cov=$(grep -aoE 'cov: [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+')
    corp=$(grep -aoE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' "$log" | tail -n1 | cut -d' ' -f2)
    if [ "$rc" -eq 0 ]; then
        found="nothing"
    else
        found=$(grep -a -m1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY:' "$log" | cut -c1-150)
        [ -n "$found" ] || found="exit $rc"
    fi
    printf '%-18s %12s execs  cov %-6s corpus %-12s found: %s\n' "$name" "${execs:-?}" "${cov:-?}" "${corp:-?}" "$found"
}

fuzz_run_all() {
    local seconds=$1 parallel=$2
    mkdir -p "$fuzz_build_dir/artifacts" "$fuzz_build_dir/logs"
    local exes=() exe name
    for exe in "$fuzz_build_dir"/fuzz/*Fuzz; do
        [ -x "$exe" ] || continue
        name=$(basename "$exe" Fuzz)
        if [ -n "${FUZZ_TARGETS:-}" ] && ! grep -qw "$name" <<<"$FUZZ_TARGETS"; then
            continue
        fi
        exes+=("$exe")
    done
    local -A pids=() works=()
    local failed=() i=0 running pid
    wait_one() {
        # Waits for any one target and reports it. Each target leaves its exit
        # code in a file: `wait -n` loses the status of children that end
        # together, and then names no pid at all.
        local p n rc rcf reported=0
        while :; do
            for p in "${!pids[@]}"; do
                n=${pids[$p]}
                rcf=$fuzz_build_dir/logs/$n.rc
                [ -f "$rcf" ] || continue
                rc=$(cat "$rcf")
                wait "$p" 2>/dev/null
                unset "pids[$p]"
                [ -n "${FUZZ_KEEP_CORPUS:-}" ] || rm -rf "${works[$n]}"
                fuzz_summary "$n" "$rc"
                [ "$rc" -eq 0 ] || failed+=("$n")
                reported=1
            done
            [ "$reported" -eq 0 ] || return 0
            wait -n 2>/dev/null || sleep 0.5
        done
    }
    for exe in "${exes[@]}"; do
        name=$(basename "$exe" Fuzz)
        while [ ${#pids[@]} -ge "$parallel" ]; do wait_one; done
        # New inputs go to a scratch folder (or one kept from run to run); the
        # seed corpus in the tree stays as it is.
        if [ -n "${FUZZ_KEEP_CORPUS:-}" ]; then
            works[$name]=$FUZZ_KEEP_CORPUS/$name
            mkdir -p "${works[$name]}"
        else
            works[$name]=$(mktemp -d "$fuzz_build_dir/corpus-$name.XXXXXX")
        fi
        rm -f "$fuzz_build_dir/logs/$name.rc"
        (
            fuzz_run_one "$exe" "$seconds" "${works[$name]}"
            echo $? >"$fuzz_build_dir/logs/$name.rc.tmp" && mv "$fuzz_build_dir/logs/$name.rc.tmp" "$fuzz_build_dir/logs/$name.rc"
        ) &
        pids[$!]=$name
    done
    while [ ${#pids[@]} -gt 0 ]; do wait_one; done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "fuzzing failed: ${failed[*]} (logs in $fuzz_build_dir/logs, inputs in $fuzz_build_dir/artifacts)" >&2
        return 1
    fi
    return 0
}
