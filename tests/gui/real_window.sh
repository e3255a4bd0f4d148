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
    exec env CORVANE_IN_XVFB=1 xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- bash "$0" "$@"
fi
# A real window on the X server, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb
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

# Waits, up to a minute, until the command succeeds: every wait is for an event (a
# window mapped, a process started or gone, a file written), never a fixed time.
wait_until() {
    local _
    for _ in $(seq 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

openbox >/dev/null 2>&1 &
pids+=($!)
# (the window manager is up once it has claimed the root window)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_until wm_up || fail "the window manager did not start"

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

# The program's window (not its hidden leader), once it is mapped and the window
# manager has placed it (its frame's position stays the same twice running).
find_window() {
    local id _ last=
    for _ in $(seq 600); do
        id=$(xdotool search --onlyvisible --pid "$1" --name '^Corvane$' 2>/dev/null | head -1)
        if [ -n "$id" ] && xwininfo -id "$id" | grep -q 'IsViewable'; then
            local now
            now=$(xwininfo -id "$id" | grep -E 'Absolute upper-left|Width:|Height:' | tr -d ' \n')
            if [ "$now" = "$last" ]; then
                echo "$id"
                return 0
            fi
            last=$now
        fi
        sleep 0.1
    done
    return 1
}

# The program's child, ExifTool's stand-in that hangs on a file, once one runs (and
# gone, once not).
hanging_tool() { pgrep -P "$started" >/dev/null; }
no_hanging_tool() { ! pgrep -P "$started" >/dev/null; }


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
    geometry "$window"
    click $((360 + 1800)) $((5820 + 202))  # "Choose Fields..."
    wait_until hanging_tool || fail "the fields were not read"
    click $((120 + 3900)) $((8955 + 202))  # the bottom button, "Stop Extracting" meanwhile
    wait_until no_hanging_tool || fail "the reading was not stopped"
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
start keys QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$corvane" "$data/lens.jpg" "$data/nolens.jpg"
home=$work/home-keys
if window=$(find_window "$started"); then
    geometry "$window"
    click $((360 + 1800)) $((5820 + 202))  # "Choose Fields..."
    chooser=
    chooser_focused() {
        chooser=$(xdotool search --onlyvisible --pid "$started" --name '^Choose Fields$' 2>/dev/null | head -1)
        [ -n "$chooser" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$chooser" ]
    }
    if wait_until chooser_focused && /usr/bin/python3 "$(dirname "$0")/wait_focused.py" "Search fields"; then
        xdotool type --delay 50 "lens model"
        xdotool key Return space Return
        filter_kept() { grep -qx 'Text2=Lens Model' "$home/config/Varnholt/Corvane.conf"; }
        wait_until filter_kept \
            || fail "the chooser by keyboard left the filter as: $(grep Text2 "$home/config/Varnholt/Corvane.conf")"
    else
        fail "the field chooser did not open"
    fi
else
    fail "no window appeared"
fi
exit "$failed"
