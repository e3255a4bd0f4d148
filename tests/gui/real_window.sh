#!/usr/bin/env bash
# The window as a user meets it: under Xvfb with a window manager (openbox), on a
# 1366 x 768 screen, with real clicks by xdotool.
#   - at 96, 120 and 144 dpi the whole window, its Start button included, lies on the
#     screen;
#   - a click on the bottom button while "Choose Fields..." reads the files stops the
#     reading: no run starts and no output file appears;
#   - the field chooser works by keyboard alone: search, Return, Space, Return.
#   real_window.sh CORVANE FAKE_TOOL DATA_DIR
set -uo pipefail
if [ -z "${CORVANE_IN_XVFB:-}" ]; then
    exec env CORVANE_IN_XVFB=1 xvfb-run -a -s "-screen 0 1366x768x24" bash "$0" "$@"
fi
corvane=$1
fake_tool=$2
data=$3
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# Where the window's inside lies on the screen, and its size: X, Y, WIDTH, HEIGHT.
# (xdotool's own answer counts the title bar twice under a reparenting manager.)
geometry() {
    local info
    info=$(xwininfo -id "$1")
    X=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    WIDTH=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
    HEIGHT=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
}

# The program's window (not its hidden leader), once it is mapped.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --pid "$1" --name '^Corvane$' 2>/dev/null | head -1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts the program with a settings folder of its own; the output folder is set.
start() {
    local home=$work/home-$1
    shift
    mkdir -p "$home/config/Varnholt" "$home/out"
    printf '[Corvane]\nText3=%s/\n' "$home/out" >"$home/config/Varnholt/Corvane.conf"
    env HOME="$home" XDG_CONFIG_HOME="$home/config" "$@" >"$home/log" 2>&1 &
    started=$!
    pids+=("$started")
}

for dpi in 96 120 144; do
    start "dpi$dpi" QT_FONT_DPI=$dpi "$corvane"
    window=$(find_window "$started") || { fail "at $dpi dpi no window appeared"; continue; }
    sleep 0.5
    geometry "$window"
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1366 ] || [ $((Y + HEIGHT)) -gt 768 ]; then
        fail "at $dpi dpi the window, ${WIDTH}x${HEIGHT} at $X,$Y, reaches past the 1366x768 screen"
    fi
    # (CORVANE_SCREENSHOTS=DIR keeps a picture of the screen, with ImageMagick's import)
    if [ -n "${CORVANE_SCREENSHOTS:-}" ]; then
        import -window root "$CORVANE_SCREENSHOTS/laptop-${dpi}dpi.png"
    fi
    kill "$started"
done

# At 96 dpi the window is as designed: the button centres in twips, 15 to the pixel.
click() {
    xdotool mousemove $((X + $1 / 15)) $((Y + $2 / 15)) click 1
}
start stop CORVANE_EXIFTOOL="$fake_tool" FAKE_TOOL_HANG=nolens "$corvane" "$data/lens.jpg" "$data/nolens.jpg"
home=$work/home-stop
if window=$(find_window "$started"); then
    sleep 0.5
    geometry "$window"
    click $((360 + 1800)) $((5820 + 202))  # "Choose Fields..."
    sleep 1.5
    click $((120 + 3900)) $((8955 + 202))  # the bottom button, "Stop Extracting" meanwhile
    sleep 2
    kill -0 "$started" 2>/dev/null || fail "the program ended"
    [ -z "$(ls -A "$home/out")" ] || fail "a click on \"Stop Extracting\" while the fields were read wrote: $(ls -A "$home/out")"
    # The window is left as it was: one window, no message, no chooser.
    windows=$(xdotool search --onlyvisible --pid "$started" --name '.' 2>/dev/null | wc -l)
    [ "$windows" -eq 1 ] || fail "$windows windows are open after the reading was stopped"
else
    fail "no window appeared"
fi
# The field chooser by keyboard alone: search, move to the rows, tick, OK. The filter
# box (kept in the settings at once) then names the field ticked.
start keys "$corvane" "$data/lens.jpg" "$data/nolens.jpg"
home=$work/home-keys
if window=$(find_window "$started"); then
    sleep 0.5
    geometry "$window"
    click $((360 + 1800)) $((5820 + 202))  # "Choose Fields..."
    chooser=
    for _ in $(seq 100); do
        chooser=$(xdotool search --onlyvisible --pid "$started" --name '^Choose Fields$' 2>/dev/null | head -1)
        [ -n "$chooser" ] && break
        sleep 0.1
    done
    if [ -n "$chooser" ]; then
        sleep 0.5
        xdotool type --delay 50 "lens model"
        xdotool key Return space Return
        sleep 1
        grep -qx 'Text2=Lens Model' "$home/config/Varnholt/Corvane.conf" \
            || fail "the chooser by keyboard left the filter as: $(grep Text2 "$home/config/Varnholt/Corvane.conf")"
    else
        fail "the field chooser did not open"
    fi
else
    fail "no window appeared"
fi
exit "$failed"
