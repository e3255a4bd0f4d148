#!/usr/bin/env bash
# Sets up a Debian 12 machine for Corvane, builds it, and then either runs the program
# (run) or the whole test suite (test). Safe to run again.
#   run               the window where there is a display; without one, a demonstration:
#                     corvane-extract on the bundled samples into ./corvane-demo/
#   run --window      the window, under xvfb-run when there is no display
#   run -- PATH...    corvane-extract on your own files and folders
#   test              every test (CTest)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-run}
build="${CORVANE_BUILD_DIR:-$here/build}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# A second ExifTool release for the tests: the Perl ExifTool of the npm package, which
# runs with the system's Perl. The suite runs once with each, and compares Corvane with
# each ExifTool alone (exiftool_differential).
second_exiftool_package=exiftool-vendored.pl@13.64.0
install_second_exiftool() {
    local folder="$build/second-exiftool"
    if [ ! -x "$folder/node_modules/exiftool-vendored.pl/bin/exiftool" ]; then
        if ! command -v npm >/dev/null 2>&1; then
            echo "Installing: nodejs npm (for the second ExifTool release the tests use)"
            as_root apt-get update
            as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends nodejs npm
        fi
        mkdir -p "$folder"
        npm install --prefix "$folder" --no-save --no-audit --no-fund --loglevel=error "$second_exiftool_package" >/dev/null
    fi
    mkdir -p "$folder/bin"
    ln -sfn "$folder/node_modules/exiftool-vendored.pl/bin/exiftool" "$folder/bin/exiftool"
}

# The tests of the engine and the command line, which run again under the sanitizers.
sanitized_tests="tst_reportstore tst_paths tst_fileoperations tst_outputfile tst_localtext tst_textvalues tst_errors tst_folders tst_fieldfilter tst_sharemerge tst_tool tst_run tst_textwriter tst_workbookwriter tst_sqlitewriter tst_csvwriter tst_jsonlines tst_session tst_extractcommand tst_commandline"

# The tests build as the "ci" preset does: a warning is an error.
configure_and_build() {
    local strict=()
    [ "$mode" = test ] && strict=(-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${strict[@]}" >/dev/null
    cmake --build "$build" --parallel
}

# Shows what Corvane does where no window can be seen: the bundled samples go through
# corvane-extract into ./corvane-demo/, as one workbook by column with the JPG example's
# fields and as text, and a few lines of each are printed.
demo() {
    local extract="$build/bin/corvane-extract" samples="$build/bin/Samples" out
    out="$(pwd)/corvane-demo"
    mkdir -p "$out"
    echo "No display found: running corvane-extract on the bundled samples into $out/"
    echo
    echo "\$ corvane-extract --format columns --filter \"Megapixels,Image Size,Lens Model\" --output corvane-demo SAMPLES"
    "$extract" --format columns --filter "Megapixels,Image Size,Lens Model" --output "$out" "$samples"
    echo
    echo "\$ corvane-extract --output corvane-demo SAMPLES"
    "$extract" --output "$out" "$samples"
    echo
    echo "Written:"
    echo "  $out/extraction.xls   (a workbook: one row per file, one column per field)"
    echo "  $out/extraction.txt   (every field of every file)"
    echo
    echo "The workbook, as a spreadsheet program shows it:"
    /usr/bin/python3 - "$out/extraction.xls" <<'PY' || true
import sys
import xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(sheet.nrows):
    print("  " + " | ".join(str(sheet.cell_value(r, c)).strip() for c in range(sheet.ncols)))
PY
    echo
    echo "The start of the text output:"
    head -n 14 "$out/extraction.txt" | tr -d '\r' | sed 's/^/  /'
    echo "  ..."
    echo
    echo "Your own files: $here/tools/corvane.sh run -- PATH...  (files or folders; results in the current folder)"
}

has_display() {
    [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}

# CORVANE_SKIP_SETUP=1 uses the build as it is (the test of the run command).
if [ "${CORVANE_SKIP_SETUP:-}" != 1 ]; then
    install_packages
    [ "$mode" = test ] && install_second_exiftool
    configure_and_build
fi

case "$mode" in
run)
    shift || true
    if [ "${1:-}" = "--" ]; then
        shift
        exec "$build/bin/corvane-extract" "$@"
    fi
    if [ "${1:-}" = "--window" ]; then
        shift
        if has_display; then
            exec "$build/bin/corvane" "$@"
        fi
        echo "No display found: starting the window under xvfb-run (for screenshots)."
        exec xvfb-run -a "$build/bin/corvane" "$@"
    fi
    if has_display; then
        exec "$build/bin/corvane" "$@"
    fi
    demo
    ;;
test)
    # Tests run side by side, two per processor: many spend part of their time waiting
    # (for ExifTool to start, a window to show, a file to be two seconds old), and each
    # waits for the events it needs, so a busy machine slows them but does not fail them.
    jobs=$(( 2 * $(nproc) ))
    cd "$build"
    ctest --output-on-failure --timeout 600 --parallel "$jobs"
    # The whole suite again with the second release as the ExifTool on PATH: it passes
    # whichever release Debian ships (the comparison with each release ran above).
    echo
    echo "The suite with $("$build/second-exiftool/bin/exiftool" -ver 2>/dev/null || echo '(missing)') as the ExifTool on PATH:"
    PATH="$build/second-exiftool/bin:$PATH" ctest --output-on-failure --timeout 600 --parallel "$jobs" -E '^exiftool_differential$'
    # The engine's and the command line's tests once more, built with AddressSanitizer
    # and UBSan (the asan-ubsan preset, in build-asan/).
    echo
    echo "The engine's and the command line's tests under AddressSanitizer and UBSan:"
    sanitized="${CORVANE_ASAN_BUILD_DIR:-$here/build-asan}"
    cmake -S "$here" -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
    cmake --build "$sanitized" --parallel --target corvane-extract corvane fake_tool $sanitized_tests
    cd "$sanitized"
    exec env ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --output-on-failure --timeout 900 --parallel "$jobs" -R "^($(echo $sanitized_tests | tr ' ' '|'))\$"
    ;;
*)
    echo "usage: $0 run [--window | -- PATH...] | test" >&2
    exit 2
    ;;
esac
