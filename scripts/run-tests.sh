#!/usr/bin/env bash
# Builds Dovra and runs every test twice: as released, and under
# AddressSanitizer and UndefinedBehaviorSanitizer. The real test servers are
# started first and stopped afterwards (unless they were already running).
# Then the fuzz targets run for a short, bounded time.
# Usage: scripts/run-tests.sh            (from anywhere; safe to run again)
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${DOVRA_JOBS:-$(nproc)}
FUZZ_SECONDS=${DOVRA_FUZZ_SECONDS:-20}

step() { printf '\n=== %s ===\n' "$*"; }

step "Installing what the build and the tests need"
bash scripts/install-deps.sh || { echo "run-tests: installing the packages failed" >&2; exit 1; }

step "Starting the test servers"
already=$(bash scripts/test-servers.sh status)
if ! bash scripts/test-servers.sh start; then
  echo "run-tests: the test servers did not start" >&2
  [ "${CI:-}" = "true" ] && exit 1
fi
if ! grep -q "nntp up" <<<"$already" || ! grep -q "smtp up" <<<"$already"; then
  trap 'step "Stopping the test servers"; bash "$ROOT/scripts/test-servers.sh" stop' EXIT
fi
# shellcheck disable=SC2046
export $(bash scripts/test-servers.sh env | xargs)

failed=0
run_suite() {
  local name=$1 dir=$2; shift 2
  step "Building ($name)"
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1; then
    cat "$dir.configure.log"; failed=1; return
  fi
  if ! cmake --build "$dir" -j "$JOBS"; then failed=1; return; fi
  step "Testing ($name)"
  (cd "$dir" && ctest -j "$JOBS" --output-on-failure --timeout 600) || failed=1
}

mkdir -p build
run_suite release build/release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suite "AddressSanitizer + UndefinedBehaviorSanitizer" build/asan \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOVRA_SANITIZE=ON -DDOVRA_BENCH=OFF

if [ -x scripts/run-fuzz.sh ] || [ -f scripts/run-fuzz.sh ]; then
  step "Fuzzing (${FUZZ_SECONDS}s per target)"
  bash scripts/run-fuzz.sh "$FUZZ_SECONDS" || failed=1
fi

if [ "$failed" -ne 0 ]; then
  step "FAILED"
  exit 1
fi
step "All tests passed"
