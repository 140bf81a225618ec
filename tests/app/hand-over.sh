#!/usr/bin/env bash
# A running Dovra takes the URL of a second start, which ends with 0; "/m"
# on the data folder in use is refused. Usage: hand-over.sh DOVRA HOME
set -uo pipefail
EXE=$1
HOME_DIR=$2
rm -rf "$HOME_DIR"
mkdir -p "$HOME_DIR/data" "$HOME_DIR/runtime"
chmod 700 "$HOME_DIR/runtime"
export HOME=$HOME_DIR XDG_RUNTIME_DIR=$HOME_DIR/runtime XDG_CONFIG_HOME=$HOME_DIR/config QT_QPA_PLATFORM=offscreen

DOVRA_QUIT_AFTER_MS=6000 "$EXE" "/d:$HOME_DIR/data" 2>/dev/null &
first=$!
for _ in $(seq 1 100); do [ -S "$HOME_DIR/runtime/dovra.sock" ] && break; sleep 0.05; done

# Without a quit timer: a second start that did not hand over would stay.
timeout 10 "$EXE" "/d:$HOME_DIR/data" /url=news:dovra.test 2>/dev/null
rc=$?
[ "$rc" -eq 0 ] || { echo "the hand-over ended with $rc"; kill $first; exit 1; }

DOVRA_QUIT_AFTER_MS=200 timeout 10 "$EXE" "/d:$HOME_DIR/data" /m 2>"$HOME_DIR/m.err"
rc=$?
[ "$rc" -eq 1 ] || { echo "/m on the folder in use ended with $rc"; kill $first; exit 1; }
grep -q "is in use by another Dovra" "$HOME_DIR/m.err" || { echo "no refusal shown"; kill $first; exit 1; }

kill -0 $first || { echo "the first instance is gone"; exit 1; }
kill $first
wait $first 2>/dev/null
exit 0
