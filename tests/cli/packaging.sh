#!/usr/bin/env bash
# What an install and the Debian package hold, checked with the ecosystem's own tools:
# desktop-file-validate, appstreamcli, man, bash completion, cpack, dpkg-deb and lintian.
#   packaging.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$stage/usr" > /dev/null
share="$stage/usr/share"

desktop-file-validate "$share/applications/corvane.desktop" || fail "desktop entry"
grep -q '^Exec=corvane -- %F$' "$share/applications/corvane.desktop" || fail "the desktop entry takes no files"
appstreamcli validate --no-net "$share"/metainfo/*.metainfo.xml > "$stage/appstream.txt" \
    || { cat "$stage/appstream.txt"; fail "AppStream metadata"; }
for size in 16 22 24 32 48 64 128 256; do
    file "$share/icons/hicolor/${size}x${size}/apps/corvane.png" | grep -q "PNG image data, $size x $size" \
        || fail "icon ${size}x${size}"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/corvane.svg" || fail "scalable icon"

# The manuals render without a warning and say what the README says.
for page in corvane corvane-extract; do
    file="$share/man/man1/$page.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 > "$stage/$page.rendered") || fail "man $page"
    [ -z "$warnings" ] || fail "man $page warns: $warnings"
    tr -s ' \n' ' ' < "$stage/$page.rendered" > "$stage/$page.txt" # words, whatever the line breaks
done
for text in "--timeout" "EXIT STATUS" "CORVANE_EXIFTOOL" "TEMP" "is being written" "columns: a workbook, one row per file"; do
    grep -q -- "$text" "$stage/corvane-extract.txt" || fail "corvane-extract(1) lacks \"$text\""
done
for text in ".config/Varnholt/Corvane.conf" "Timeout" "Stop Extracting"; do
    grep -q -- "$text" "$stage/corvane.txt" || fail "corvane(1) lacks \"$text\""
done

# Completion offers the options, the formats, and folders after --output.
completion="$share/bash-completion/completions/corvane-extract"
# As bash calls it: with the program's name, here the installed one.
offered() {
    bash -c 'source "$1"; program=$2; shift 2; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); _corvane_extract "$program"; echo "${COMPREPLY[*]}"' \
        _ "$completion" "$stage/usr/bin/corvane-extract" "$@"
}
[ "$(offered corvane-extract --f)" = "--filter --format --files-from" ] || fail "options: $(offered corvane-extract --f)"
[ "$(offered corvane-extract --list-f)" = "--list-fields --list-files --list-formats" ] || fail "options: $(offered corvane-extract --list-f)"
[ "$(cd "$stage" && offered corvane-extract --files-from us)" = "usr" ] || fail "files after --files-from"
[ "$(offered corvane-extract --format "")" = "text rows columns jsonl csv sqlite" ] || fail "formats"
[ "$(cd "$stage" && offered corvane-extract --output us)" = "usr" ] || fail "folders after --output"
case " $(offered corvane-extract --) " in *" --per-file "*"--version"*) ;; *) fail "all options" ;; esac

# Both programs tell the one version.
[ "$("$stage/usr/bin/corvane-extract" --version | head -n 1)" = "corvane-extract $version" ] || fail "corvane-extract --version"
[ "$("$stage/usr/bin/corvane" --version)" = "corvane $version" ] || fail "corvane --version"
# Installed, the program finds its files through the link on PATH.
"$stage/usr/bin/corvane-extract" --output "$stage/out" "$stage/usr/lib/corvane/Samples" > /dev/null \
    || fail "the installed corvane-extract cannot read the installed samples"
grep -q "Lens Model" "$stage/out/extraction.txt" || fail "no metadata from the installed samples"

# The package holds every installed file, and lintian finds nothing to say of it.
(cd "$build" && rm -f corvane_*.deb && cpack -G DEB > /dev/null) || fail "cpack"
deb=$(ls "$build"/corvane_"$version"_*.deb)
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*//; s|^\./|/|; s|/$||' | grep -v '^$' | sort > "$stage/package.txt"
(cd "$stage" && find usr | sed 's|^|/|' | sort) > "$stage/installed.txt"
diff "$stage/installed.txt" "$stage/package.txt" || fail "the package's files differ from the install"
dpkg-deb -f "$deb" Depends | grep -q "libimage-exiftool-perl" || fail "no dependency on ExifTool"
dpkg-deb -f "$deb" Depends | grep -q "libqt6widgets6" || fail "library dependencies not computed"
dpkg-deb -f "$deb" Recommends | grep -q "bash-completion" || fail "bash-completion not recommended"
# Not a tag, pedantic and informational ones included (hardening among them).
lintian -I --pedantic --tag-display-limit 0 "$deb" 2>&1 | grep -v "running with root privileges" > "$stage/lintian.txt" || true
if [ -s "$stage/lintian.txt" ]; then cat "$stage/lintian.txt"; fail "lintian tags"; fi
echo "packaging: install, validators, manuals, completion and package agree"
