#!/bin/bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each target from its
# seed corpus in fuzz/corpus/<Name>/ for a bounded time, a few at a time.
#
#   scripts/run-fuzz.sh [SECONDS-PER-TARGET]     (default 30)
#
# FUZZ_PARALLEL sets how many targets run at once (default 4). Exits
# non-zero when a target crashes, leaks, hangs or a sanitizer reports;
# inputs that fail are kept in build/fuzz/artifacts/.
set -uo pipefail

seconds=${1:-30}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [seconds-per-target]" >&2
    exit 2
fi
. "$(dirname "$0")/fuzz-lib.sh"
fuzz_build || exit 1
parallel=${FUZZ_PARALLEL:-4}
echo "== every target for $seconds s, $parallel at a time"
if ! fuzz_run_all "$seconds" "$parallel"; then
    exit 1
fi
echo "fuzzing passed"
