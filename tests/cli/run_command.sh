#!/usr/bin/env bash
# The README's run command on a machine without a display: it ends by itself, having
# written the demonstration outputs into ./corvane-demo/ and said where they are.
#   run_command.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
export CORVANE_BUILD_DIR=$2 CORVANE_SKIP_SETUP=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
output=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$source_dir/tools/corvane.sh" run)
fail() { echo "FAIL: $*"; echo "$output"; exit 1; }
grep -q "corvane-demo/extraction.xls" <<<"$output" || fail "the workbook's path is not printed"
grep -q "corvane-demo/extraction.txt" <<<"$output" || fail "the text output's path is not printed"
grep -q "Mountain Lake.jpg | 160x120 | 0.019 | Corvane 35mm F2" <<<"$output" || fail "the workbook's rows are not shown"
grep -q "Lens Model                      : Corvane 35mm F2" corvane-demo/extraction.txt || fail "no metadata in the text output"
grep -q "Genre                           : " corvane-demo/extraction.txt || fail "the MP3 sample is missing"
grep -q "run -- PATH" <<<"$output" || fail "no word on running it on your own files"
echo "run command: demonstration written and shown"
