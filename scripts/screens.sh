#!/usr/bin/env bash
# Saves a picture of each window of the program built so far into
# build/screens/, named after the window: the program runs on the offscreen
# platform against the test servers, on a data folder made from the fixture
# tests/shell/fixtures/main (two servers on the test INN, three folders, the
# groups window and a folder window open; the groups window lists the
# test groups, and the folders window is opened for its picture).
# Usage: scripts/screens.sh [BUILD_DIR]   (default build/rel)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/rel}
# The pictures' tests run in their source folders: the build by its full path.
case $BUILD in /*) ;; *) BUILD=$PWD/$BUILD ;; esac
OUT=$ROOT/build/screens
EXE=$BUILD/dovra

if [ ! -x "$EXE" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j6 --target dovra
fi

bash "$ROOT/scripts/test-servers.sh" start >/dev/null

WORK=$(mktemp -d /tmp/dovra-screens-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/data" "$WORK/runtime"
chmod 700 "$WORK/runtime"
cp -r "$ROOT/tests/shell/fixtures/main/." "$WORK/data/"
# The first server's newsrc: the test groups INN lists (not the ones the
# tests make with a run number in their names), two of them subscribed, so
# that the groups window shows them with the counts it gets at start.
{
  exec 3<>/dev/tcp/127.0.0.1/119
  printf 'LIST ACTIVE dovra.test*\r\nQUIT\r\n' >&3
  tr -d '\r' <&3 | awk '/^[0-9][0-9][0-9] /{next} /^\.$/{exit} {print $1}' |
    grep -Ev '\.r[0-9]+x[0-9]+$' | sort |
    while read -r g; do
      case $g in
        dovra.test) printf '%s: \r\n' "$g" ;;
        dovra.test.smoke) printf '%s: 1-5\r\n' "$g" ;;
        *) printf '%s! \r\n' "$g" ;;
      esac
    done >"$WORK/data/local.newsrc"
  exec 3>&-
}
printf '[Misc]\r\nAutoGetMsgCounts=1\r\n' >>"$WORK/data/Dovra.ini"
rm -rf "$OUT"
mkdir -p "$OUT"

HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config XDG_DATA_HOME=$WORK/home/data \
XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
DOVRA_SCREENS_DIR=$OUT DOVRA_QUIT_AFTER_MS=2500 \
  "$EXE" "/d:$WORK/data" 2> >(grep -v 'propagateSizeHints' >&2)

# Pictures saved by offscreen tests when DOVRA_SCREENS_DIR is set:
# pictures_from TEST FILTER WHAT (the test runs in its own source folder)
pictures_from() {
  [ -x "$1" ] || return 0
  local dir=${1#"$BUILD/"}
  (cd "$ROOT/$(dirname "$dir")" && HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config \
     XDG_DATA_HOME=$WORK/home/data XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
     DOVRA_SOURCE_DIR=$ROOT DOVRA_SCREENS_DIR=$OUT "$1" --gtest_filter="$2" >/dev/null 2>&1) ||
    echo "screens: the pictures of $3 failed" >&2
}
# The settings dialog, each tab, from its offscreen test.
pictures_from "$BUILD/tests/dialogs/ui/dialogs_ui_ConfigFormTest" '*EachTabCanBeSavedAsAPicture' "the settings dialog"
# The articles window's dialogs.
pictures_from "$BUILD/tests/dialogs/ui/dialogs_ui_ArticleDialogsTest" '*' "the articles window's dialogs"
# The keyboard mapping, the kill-list editor and the search in folders, as
# the main window's commands open them.
pictures_from "$BUILD/tests/shell/shell_ToolCommandsTest" '*ToolDialogsCanBeSavedAsPictures' "the tool dialogs"
# The composer with a quoted reply, each tab.
pictures_from "$BUILD/tests/composer/ui/composer_ui_EditWindowTest" '*AQuotedReplyOnEachTab' "the composer"

# The articles window of a test group with threads, a multipart set and a
# killed poster (posted to INN by the test), inside the main window.
export $(bash "$ROOT/scripts/test-servers.sh" env | xargs)
pictures_from "$BUILD/tests/shell/shell_ArticlesWindowServerTest" '*OpenFilterCloseCommitAndReopenOffline' "the articles window"

# The articles window while its batch decodes a three-part binary from INN,
# the gauge counting the parts.
BATCH_TEST=$BUILD/tests/shell/shell_ArticlesWindowBatchServerTest
if [ -x "$BATCH_TEST" ]; then
  (cd "$ROOT/tests/shell" && HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config \
     XDG_DATA_HOME=$WORK/home/data XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
     DOVRA_SOURCE_DIR=$ROOT DOVRA_SCREENS_DIR=$OUT env $(bash "$ROOT/scripts/test-servers.sh" env | xargs) \
     "$BATCH_TEST" --gtest_filter='*AThreePartBinaryDecodesToTheOriginalBytes' >/dev/null 2>&1) ||
    echo "screens: the articles window's batch picture failed" >&2
fi

# The viewer showing a quoted reply with a signature and an attachment notice.
READING_TEST=$BUILD/tests/shell/shell_ArticlesWindowReadingServerTest
if [ -x "$READING_TEST" ]; then
  (cd "$ROOT/tests/shell" && HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/config \
     XDG_DATA_HOME=$WORK/home/data XDG_RUNTIME_DIR=$WORK/runtime QT_QPA_PLATFORM=offscreen \
     DOVRA_SOURCE_DIR=$ROOT DOVRA_SCREENS_DIR=$OUT env $(bash "$ROOT/scripts/test-servers.sh" env | xargs) \
     "$READING_TEST" --gtest_filter='*EnterReadsAMessageIdFetchesAndAMissingOneAsks' >/dev/null 2>&1) ||
    echo "screens: the viewer's picture failed" >&2
fi

ls -1 "$OUT"
