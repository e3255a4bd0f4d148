#!/usr/bin/env bash
# Times corvane-extract against ExifTool on a generated corpus of small JPEGs.
#   bench/bench_extract.sh [FILES] [BUILD_DIR]
# Side by side in one run: corvane-extract (text, one output file) and ExifTool
# reading the same files in one process (exiftool DIR > out). Prints seconds, the
# ratio and corvane-extract's peak memory.
set -euo pipefail
files=${1:-1000}
build=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build"}
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

corpus="$work/corpus"
mkdir -p "$corpus"
makers=("Canon:Canon EOS 5D" "NIKON CORPORATION:NIKON D750" "SONY:ILCE-7M3" "FUJIFILM:X-T3" "OLYMPUS:E-M1" "Corvane Optics:CV-1")
for ((i = 0; i < files; i++)); do
    cp "$source_dir/tests/data/nolens.jpg" "$corpus/IMG_$(printf %05d "$i").jpg"
done
# Tags vary by maker group, so the reports differ.
for ((m = 0; m < ${#makers[@]}; m++)); do
    IFS=: read -r make model <<<"${makers[$m]}"
    list=()
    for ((i = m; i < files; i += ${#makers[@]})); do list+=("$corpus/IMG_$(printf %05d "$i").jpg"); done
    exiftool -q -overwrite_original -Make="$make" -Model="$model" -ISO=$((100 * (m + 1))) \
        -LensModel="Lens $m" -FNumber=$((m + 2)) -Artist="Bench $m" "${list[@]}"
done

measure() { # name command...
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

cd "$work"
corvane=$(measure /usr/bin/time -f "%M" -o "$work/mem" "$build/bin/corvane-extract" --output "$work/out" "$corpus")
peak=$(cat "$work/mem")
exiftool_one=$(measure sh -c "exiftool '$corpus' > '$work/exiftool.txt'")
printf 'files: %d\n' "$files"
printf 'corvane-extract: %.2f s (%.1f ms a file), peak memory %d MB\n' "$corvane" "$(echo "$corvane * 1000 / $files" | bc -l)" $((peak / 1024))
printf 'exiftool, one process: %.2f s (%.1f ms a file)\n' "$exiftool_one" "$(echo "$exiftool_one * 1000 / $files" | bc -l)"
printf 'ratio corvane-extract / exiftool: %.2f\n' "$(echo "$corvane / $exiftool_one" | bc -l)"
