#!/usr/bin/env bash
# The window as a user meets it: under Xvfb with a window manager (openbox), on a
# 1366 x 768 screen, with real clicks by xdotool.
#   - at 96, 120 and 144 dpi, scaled by 1.5, and above a 60-pixel panel, the whole
#     window, its Start button included, lies in the screen's work area, and the screen
#     shows it pixel for pixel as the tests' model of it (tst_window on the offscreen
#     platform, which checks that every caption shows whole and the list's border shows);
#   - a click on the bottom button while "Choose Fields..." reads the files stops the
#     reading: no run starts and no output file appears;
#   - the field chooser works by keyboard alone: search, Return, Space, Return.
#   real_window.sh CORVANE FAKE_TOOL DATA_DIR TST_WINDOW
set -uo pipefail
# (-noreset: by default the X server starts afresh whenever its last client leaves, and
# a client connecting meanwhile, the window manager while a wait's xprop leaves, is
# turned away)
if [ -z "${CORVANE_IN_XVFB:-}" ]; then
    exec env CORVANE_IN_XVFB=1 xvfb-run -a -s "-noreset -screen 0 1366x768x24" dbus-run-session -- bash "$0" "$@"
fi
# A real window on the X server, whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb
corvane=$1
fake_tool=$2
data=$3
tst_window=$4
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

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
# (the window manager is up once it has claimed the root window; without it nothing
# below means anything)
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_until wm_up || { fail "the window manager did not start: $(cat "$work/openbox.log")"; exit 1; }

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
# manager has placed it (its frame's position stays the same twice running). (Searches
# by process and name say --all: by default xdotool takes a window that matches either.)
find_window() {
    local id _ last=
    for _ in $(seq 600); do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Corvane$' 2>/dev/null | head -1)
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

# What a failure tells: the windows a process shows, and the window with the focus.
windows_of() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null); do
        printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
    done
}
focused_window() {
    local id
    id=$(xdotool getwindowfocus 2>/dev/null)
    printf '%s "%s"' "$id" "$(xdotool getwindowname "$id" 2>/dev/null)"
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

# A panel at the bottom of the screen, 60 pixels high, which the window manager keeps
# out of the work area (xmessage standing in for the desktop's panel).
work_area_height() { xprop -root _NET_WORKAREA | awk -F'[=,]' '{ gsub(/ /, ""); print $5 }'; }
panel=
panel_up() {
    xmessage -geometry 1366x60+0+708 -name corvane-panel "panel" >/dev/null 2>&1 &
    panel=$!
    pids+=("$panel")
    panel_window() { [ -n "$(xdotool search --classname corvane-panel 2>/dev/null)" ]; }
    wait_until panel_window || { fail "the panel did not appear"; return 1; }
    local id
    for id in $(xdotool search --classname corvane-panel); do
        xprop -id "$id" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0,0,0,60"
        xprop -id "$id" -f _NET_WM_STRUT_PARTIAL 32c -set _NET_WM_STRUT_PARTIAL "0,0,0,60,0,0,0,0,0,0,0,1365"
    done
    area_708() { [ "$(work_area_height)" = 708 ]; }
    wait_until area_708 || { fail "the panel did not take its room: $(xprop -root _NET_WORKAREA)"; return 1; }
}

# The window's inside as the screen shows it equals the model's picture: both made
# again until they agree (the window may still be drawing), for a minute at most.
shows_as_model() {
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shown" 2>/dev/null || return 1
    [ "$(compare -metric AE "$shown" "$model" null: 2>&1)" = 0 ]
}

# NAME, the font setting in dpi, the scale, and whether a panel stands at the bottom.
while read -r name dpi scale with_panel; do
    if [ "$with_panel" = yes ] && [ -z "$panel" ]; then panel_up || continue; fi
    height=768
    [ "$with_panel" = yes ] && height=708
    home=$work/home-$name
    mkdir -p "$home/config"
    # The model: the window on the offscreen platform, on a screen the size of the work
    # area, with the same home folder (the output folder it shows).
    printf '{ "screens": [ { "name": "laptop", "x": 0, "y": 0, "width": 1366, "height": %d, "logicalDpi": %d, "logicalBaseDpi": 96, "dpr": 1 } ] }\n' \
        "$height" "$dpi" >"$work/$name.json"
    mkdir -p "$work/model-$name"
    if ! env HOME="$home" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM="offscreen:configfile=$work/$name.json" \
        QT_SCALE_FACTOR="$scale" CORVANE_SCREENSHOTS="$work/model-$name" "$tst_window" captionsShowWhole >"$work/model-$name.log" 2>&1; then
        fail "$name: the model does not hold: $(grep -E 'FAIL|Loc' "$work/model-$name.log" | head -4)"
        continue
    fi
    model=$(ls "$work/model-$name"/window-*.png)
    shown=$work/shown-$name.png
    env HOME="$home" XDG_CONFIG_HOME="$home/config" QT_FONT_DPI="$dpi" QT_SCALE_FACTOR="$scale" "$corvane" >"$home/log" 2>&1 &
    started=$!
    pids+=("$started")
    window=$(find_window "$started") || { fail "$name: no window appeared"; continue; }
    geometry "$window"
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1366 ] || [ $((Y + HEIGHT)) -gt "$height" ]; then
        fail "$name: the window, ${WIDTH}x${HEIGHT} at $X,$Y, reaches past the work area of 1366x$height"
    fi
    # (the pointer off the window: nothing shows as hovered)
    xdotool mousemove 0 0
    if ! wait_until shows_as_model; then
        fail "$name: the screen shows the window otherwise than the model: $(compare -metric AE "$shown" "$model" null: 2>&1) pixels differ, within $(convert "$shown" "$model" -compose difference -composite -threshold 0 -trim -format '%wx%h%X%Y' info: 2>&1)"
    fi
    # (CORVANE_SCREENSHOTS=DIR keeps the screen's picture and the model's)
    if [ -n "${CORVANE_SCREENSHOTS:-}" ]; then
        import -window root "$CORVANE_SCREENSHOTS/laptop-$name.png"
        cp "$model" "$CORVANE_SCREENSHOTS/model-$name.png"
    fi
    kill "$started"
    wait "$started" 2>/dev/null
done <<'SETTINGS'
96dpi 96 1 no
120dpi 120 1 no
144dpi 144 1 no
scale-1.5 96 1.5 no
144dpi-panel 144 1 yes
scale-1.5-panel 96 1.5 yes
SETTINGS
if [ -n "$panel" ]; then
    kill "$panel"
    area_768() { [ "$(work_area_height)" = 768 ]; }
    wait_until area_768 || fail "the panel's room was not given back"
fi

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
    windows=$(xdotool search --all --onlyvisible --pid "$started" --name '.' 2>/dev/null | wc -l)
    [ "$windows" -eq 1 ] || fail "$windows windows are open after the reading was stopped"
else
    fail "no window appeared"
fi
# (gone before the next starts, or the next one's clicks could land on it)
kill "$started"
wait "$started" 2>/dev/null
# The field chooser by keyboard alone: search, move to the rows, tick, OK. The filter
# box (kept in the settings at once) then names the field ticked.
start keys QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$corvane" "$data/lens.jpg" "$data/nolens.jpg"
home=$work/home-keys
if window=$(find_window "$started"); then
    geometry "$window"
    click $((360 + 1800)) $((5820 + 202))  # "Choose Fields..."
    chooser=
    chooser_focused() {
        chooser=$(xdotool search --all --onlyvisible --pid "$started" --name '^Choose Fields$' 2>/dev/null | head -1)
        [ -n "$chooser" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$chooser" ]
    }
    if ! wait_until chooser_focused; then
        if [ -z "$chooser" ]; then
            fail "the field chooser did not open; the program's windows: $(windows_of "$started"); its messages: $(tail -5 "$home/log")"
        else
            fail "the field chooser opened without the keyboard focus, which is on: $(focused_window)"
        fi
    elif ! /usr/bin/python3 "$(dirname "$0")/wait_focused.py" "Search fields"; then
        fail "the field chooser's search box never had the focus as the accessibility bus tells it"
    else
        xdotool type --delay 50 "lens model"
        xdotool key Return space Return
        filter_kept() { grep -qx 'Text2=Lens Model' "$home/config/Varnholt/Corvane.conf"; }
        wait_until filter_kept \
            || fail "the chooser by keyboard left the filter as: $(grep Text2 "$home/config/Varnholt/Corvane.conf")"
    fi
else
    fail "no window appeared"
fi
exit "$failed"
