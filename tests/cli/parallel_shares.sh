#!/usr/bin/env bash
# The recipe for many machines, on this one: four shares of a list read side by side
# under GNU Parallel, then merged, give every output byte for byte as one run does.
#   parallel_shares.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
extract=$2/bin/corvane-extract
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

# Files of several kinds, some named as users name them.
mkdir -p "collection/2024 trip" collection/scans
cp "$source_dir"/assets/Samples/* collection/
cp "$source_dir"/tests/data/* "collection/2024 trip/"
for i in $(seq 1 12); do
    cp "$source_dir/tests/data/lens.jpg" "collection/scans/scan $i.jpg"
done
cp "$source_dir/tests/data/nolens.jpg" "collection/scans/$(printf 'caf\xe9').jpg"
# Reading a file must not change what the next read reports: its access time stays
# once a read has set it later than its last change.
find collection -type f -exec cat {} + >/dev/null

parallel --halt now,fail=1 "$extract" --shard {}/4 --output shares collection ::: 1 2 3 4 >/dev/null
[ "$(ls shares | wc -l)" -eq 4 ] || fail "four shares were not written: $(ls shares)"

for format in text rows columns csv jsonl; do
    "$extract" --merge --format "$format" --output "merged-$format" shares/extraction.*-of-4.jsonl >/dev/null \
        || fail "the merge to $format failed"
    "$extract" --format "$format" --output "single-$format" collection >/dev/null || fail "the run to $format failed"
    diff -r "merged-$format" "single-$format" || fail "the merged $format output differs from one run's"
done
[ "$(grep -c '^File: ' merged-text/extraction.txt)" -eq "$(find collection -type f | wc -l)" ] \
    || fail "the merged text does not name every file"
echo "parallel shares: four shares merged give what one run gives, in every format"
