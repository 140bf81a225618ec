#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each target from its
# seed corpus in fuzz/corpus/<Name>/ for a bounded time.
#
#   scripts/run-fuzz.sh [SECONDS-PER-TARGET]     (default 30)
#
# Exits non-zero when a target crashes, leaks, hangs or a sanitizer reports.
# Inputs that fail are kept in build/fuzz/artifacts/.
set -uo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [seconds-per-target]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
jobs=${FUZZ_BUILD_JOBS:-8}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DDOVRA_FUZZ=ON -DDOVRA_SANITIZE=ON -DDOVRA_TESTS=OFF -DDOVRA_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j"$jobs" --target fuzzers || exit 1

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

mkdir -p "$build/artifacts"
failed=()
for exe in "$build"/fuzz/*Fuzz; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe" Fuzz)
    seeds=$root/fuzz/corpus/$name
    work=$(mktemp -d "$build/corpus-$name.XXXXXX")
    echo "== $name: $seconds s"
    # New inputs go to a scratch folder; the seed corpus in the tree stays as it is.
    "$exe" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
        "$work" "$seeds" 2>&1 | tail -n 40
    rc=${PIPESTATUS[0]}
    rm -rf "$work"
    if [ "$rc" -ne 0 ]; then
        echo "== $name FAILED (exit $rc)"
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed"
