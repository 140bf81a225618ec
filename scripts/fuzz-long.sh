#!/bin/bash
# The long fuzzing run, outside CI: every target of fuzz/ for a long time
# (ten minutes each by default), as many at once as the machine allows, its
# new inputs kept in build/fuzz/long-corpus/<Name>/ for the next run. Prints,
# per target, the executions done and what it found.
#
#   scripts/fuzz-long.sh [SECONDS-PER-TARGET]    (default 600)
#
# FUZZ_PARALLEL sets how many run at once (default: half the cores);
# FUZZ_TARGETS="NNTPReply Newsrc" runs only those.
set -uo pipefail

seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
    echo "usage: $0 [seconds-per-target]" >&2
    exit 2
fi
. "$(dirname "$0")/fuzz-lib.sh"
fuzz_build || exit 1
parallel=${FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
echo "== every target for $seconds s, $parallel at a time"
# The corpus grows from run to run.
export FUZZ_KEEP_CORPUS=$fuzz_build_dir/long-corpus
start=$(date +%s)
fuzz_run_all "$seconds" "$parallel"
rc=$?
echo "== done in $(( $(date +%s) - start )) s"
exit $rc
