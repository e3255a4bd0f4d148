#!/usr/bin/python3
"""The window as a screen reader meets it: Corvane under Xvfb with a window manager, the
accessibility bus of a D-Bus session on, read and driven through AT-SPI with pyatspi (the
library the Orca screen reader is built on).

  1. Every control of the window has the role, the name and the states of one table,
     and a hint as its description where it has one.
  2. A whole job through AT-SPI alone: the output folder typed, the samples loaded (the
     question that follows answered No), "Use Filter:" ticked, two fields ticked in
     "Choose Fields..." by their action (their state-changed:checked events heard), OK,
     "by column", Start; "Done." read from the message, and the workbook read back.
  3. A disabled filter box cannot be changed through AT-SPI; Return presses the focused
     push button.

Usage: accessibility.py CORVANE [SCREENSHOT_FOLDER]
"""
import os
import subprocess
import sys
import tempfile
import time

if not os.environ.get("CORVANE_IN_SESSION"):
    os.environ["CORVANE_IN_SESSION"] = "1"
    # (-noreset: a client connecting while the server starts afresh after its last
    # client left is turned away)
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-noreset -screen 0 1366x768x24", "dbus-run-session", "--",
                           sys.executable, *sys.argv])

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

CORVANE = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    sys.stdout.flush()
    if not condition:
        failures.append(what)
    return condition


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(find, limit=60):
    """Waits for `find` to give something, as long as `limit` seconds: for an event, never
    for a fixed time."""
    end = time.monotonic() + limit
    while True:
        pump()
        try:
            found = find()
        except Exception:  # a node that went away while it was looked at
            found = None
        if found or time.monotonic() > end:
            return found
        time.sleep(0.05)


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def walk(node, depth=0):
    yield node
    if depth < 12:
        for child in node:
            if child is not None:
                yield from walk(child, depth + 1)


def find(root, role, name=None, contains=None):
    for node in walk(root):
        if node.getRoleName() != role:
            continue
        if name is not None and node.name != name:
            continue
        if contains is not None and contains not in (node.name or ""):
            continue
        return node
    return None


def act(node, action):
    actions = node.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) == action:
            return actions.doAction(i)
    raise AssertionError("%s %r has no action %s" % (node.getRoleName(), node.name, action))


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "corvane":
            return app
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def dump_tree(node, out, depth=0, rows=None):
    """One line a node: role, name, description and the states that matter."""
    shown = sorted(states(node) & {"enabled", "focusable", "checked", "editable", "focused"})
    out.write("%s- %s \"%s\"%s%s\n" % ("  " * depth, node.getRoleName(), node.name,
                                          " (%s)" % node.description if node.description else "",
                                          " [%s]" % ", ".join(shown) if shown else ""))
    children = [c for c in node if c is not None]
    for k, child in enumerate(children):
        if rows is not None and child.getRoleName() == "check box" and k >= rows:
            out.write("%s- ... and %d more rows\n" % ("  " * (depth + 1), len(children) - rows))
            break
        dump_tree(child, out, depth + 1, rows)


# Every control: its role, its name, the states it must have, whether it has a description.
CONTROLS = [
    ("frame", "Corvane", {"enabled"}, False),
    ("tree", "File(s) to read", {"enabled", "focusable"}, True),
    ("progress bar", "Progress Bar", {"enabled"}, False),
    ("push button", "Start Extracting", {"enabled", "focusable"}, False),
    ("push button", "Add File(s)", {"enabled", "focusable"}, False),
    ("push button", "Add All File(s) In Folder", {"enabled", "focusable"}, False),
    ("push button", "Clear List", {"enabled", "focusable"}, False),
    ("push button", "Load Sample/Example Files", {"enabled", "focusable"}, False),
    ("text", "Save Results To This Folder", {"enabled", "editable", "focusable"}, False),
    ("push button", "Choose output folder", {"enabled", "focusable"}, False),
    ("radio button", "Save metadata for each file to it's own individual file", {"enabled"}, False),
    ("radio button", "Save metadata for all files to one output file", {"enabled", "checked"}, False),
    ("text", "Filter fields, separated by commas", set(), False),
    ("push button", "Show MP3 Example", {"enabled", "focusable"}, False),
    ("push button", "Show JPG Example", {"enabled", "focusable"}, False),
    ("push button", "Choose Fields...", {"enabled", "focusable"}, False),
    ("push button", "Clear", {"enabled", "focusable"}, False),
    ("check box", "Use Filter:", {"enabled"}, False),
    ("radio button", "Save results as text file", {"enabled", "checked"}, False),
    ("radio button", "Save results as Excel file data by row", {"enabled"}, False),
    ("radio button", "Save results as Excel file data by column", {"enabled"}, False),
]


def row_focus(events):
    """The names of the rows (check boxes) that took the focus, in the order heard."""
    return [name for gained, role, name in events if gained == 1 and role == "check box"]


def heard_focus_of(node, focused):
    """Waits until `node` is heard taking the focus: every event sent before it has come."""
    role, name = node.getRoleName(), node.name
    return wait_for(lambda: any(gained == 1 and (r, n) == (role, name) for gained, r, n in focused))


def check_row_focus(fields, search, focused):
    """Down three times in the list is heard as three focus events naming the rows that took
    the focus, and typing in the search box as none on a row."""
    rows = [row for row in fields if row is not None]
    fields.queryComponent().grabFocus()
    check(wait_for(lambda: row_focus(focused)), "the list's focus is heard on its current row: %s" % row_focus(focused))
    start = row_focus(focused)[-1] if row_focus(focused) else None
    at = [r.name for r in rows].index(start) if start in [r.name for r in rows] else 0
    focused.clear()
    for k in range(3):
        subprocess.run(["xdotool", "key", "Down"], check=False)
        wait_for(lambda: len(row_focus(focused)) > k)
    # (the search box's focus, heard after every event the keys made)
    search.queryComponent().grabFocus()
    heard_focus_of(search, focused)
    wanted = [r.name for r in rows[at + 1:at + 4]]
    check(row_focus(focused) == wanted, "Down three times is heard as three focus events on %s: %s"
          % (wanted, row_focus(focused)))
    focused.clear()
    subprocess.run(["xdotool", "type", "--delay", "50", "size"], check=False)
    check(wait_for(lambda: text_of(search) == "size"), "typing reaches the search box: %r" % text_of(search))
    # (the search box losing the focus to the list, heard after every event the typing made)
    left = (0, search.getRoleName(), search.name)
    fields.queryComponent().grabFocus()
    wait_for(lambda: left in focused)
    typed = focused[:focused.index(left)] if left in focused else focused
    check(left in focused and row_focus(typed) == [], "typing in the search box is heard as no focus on a row: %s"
          % row_focus(typed))
    search.queryEditableText().setTextContents("")
    check(wait_for(lambda: text_of(search) == ""), "the search box is emptied again")


def main():
    work = tempfile.mkdtemp(prefix="corvane-a11y-")
    home = os.path.join(work, "home")
    out = os.path.join(work, "out")
    os.makedirs(os.path.join(home, "config"))
    os.makedirs(out)
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb")
    program = subprocess.Popen([CORVANE], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    heard = []
    pyatspi.Registry.registerEventListener(lambda event: heard.append(event), "object:state-changed:checked")
    focused = []

    def heard_focus(event):
        # (what the event names, read as it comes: its source may be gone later)
        try:
            focused.append((event.detail1, event.source.getRoleName(), event.source.name))
        except Exception:
            focused.append((event.detail1, None, None))
    pyatspi.Registry.registerEventListener(heard_focus, "object:state-changed:focused")
    try:
        app = wait_for(application)
        if not check(app is not None, "the window registers on the accessibility bus"):
            return
        window = wait_for(lambda: find(app, "frame", "Corvane"))
        check(window is not None, "the main window is a frame named Corvane")
        window = window or app

        # (CORVANE_A11Y_DUMP=FILE writes the tree as a screen reader meets it)
        if os.environ.get("CORVANE_A11Y_DUMP"):
            with open(os.environ["CORVANE_A11Y_DUMP"], "a") as dump:
                dump_tree(window, dump)

        # 1. The table of controls.
        for role, name, wanted, described in CONTROLS:
            node = find(app, role, name)
            if not check(node is not None, "%s %r is there" % (role, name)):
                continue
            check(wanted <= states(node), "%s %r: %s (has %s)" % (role, name, sorted(wanted), sorted(states(node) & {
                "enabled", "focusable", "checkable", "checked", "editable"})))
            if described:
                check(bool(node.description), "%s %r is described by its hint: %r" % (role, name, node.description))
        filter_box = find(app, "text", "Filter fields, separated by commas")
        check("enabled" not in states(filter_box), "the filter box is disabled while \"Use Filter:\" is not ticked")

        # 3a. A disabled control cannot be changed through AT-SPI either.
        before = text_of(filter_box)
        try:
            filter_box.queryEditableText().setTextContents("Changed Behind Its Back")
        except Exception:
            pass
        pump()
        check(text_of(filter_box) == before, "the disabled filter box keeps its text (%r)" % text_of(filter_box))

        # 2. A whole job through AT-SPI alone.
        folder = find(app, "text", "Save Results To This Folder")
        folder.queryEditableText().setTextContents(out + "/")
        act(find(app, "push button", "Load Sample/Example Files"), "Press")
        no = wait_for(lambda: find(app, "push button", "No"))
        if check(no is not None, "loading the samples asks whether to open their folder"):
            act(no, "Press")
        file_list = find(app, "tree", "File(s) to read")
        listed = lambda: len([c for c in file_list if c is not None and c.getRoleName() != "table column header"])  # noqa: E731
        check(wait_for(lambda: listed() > 1), "the samples are in the list (%d files)" % listed())
        use_filter = find(app, "check box", "Use Filter:")
        act(use_filter, "Toggle")
        check(wait_for(lambda: "checked" in states(use_filter)), "\"Use Filter:\" is ticked, and says so")
        check(wait_for(lambda: "enabled" in states(filter_box)), "the filter box is enabled once it is")
        heard.clear()
        act(find(app, "push button", "Choose Fields..."), "Press")
        fields = wait_for(lambda: find(app, "list", "Fields"), 120)
        if check(fields is not None, "\"Choose Fields...\" shows a list named Fields"):
            search = wait_for(lambda: find(app, "text", "Search fields"))
            check(wait_for(lambda: "focused" in states(search)), "the chooser opens with the search box focused")
            pump()
            check(not heard, "opening the chooser tells no tick (%d state-changed:checked events)" % len(heard))
            check_row_focus(fields, search, focused)
            if os.environ.get("CORVANE_A11Y_DUMP"):
                with open(os.environ["CORVANE_A11Y_DUMP"], "a") as dump:
                    dump_tree(wait_for(lambda: find(app, "dialog", "Choose Fields")) or fields, dump, rows=4)
            rows = [row for row in fields if row is not None]
            check(len(rows) > 5 and all(r.getRoleName() == "check box" for r in rows),
                  "its %d rows are check boxes" % len(rows))
            check(all("Toggle" in [r.queryAction().getName(i) for i in range(r.queryAction().nActions)] for r in rows),
                  "every row, ticked or not, has the action that ticks it")
            chosen = [r for r in rows if r.name in ("Image Size", "Megapixels")] or rows[:2]
            names = [r.name for r in chosen]
            heard.clear()
            for row in chosen:
                act(row, "Toggle")
            check(wait_for(lambda: len([e for e in heard if e.detail1 == 1]) >= 2),
                  "ticking %s is heard as two state-changed:checked events" % names)
            check(all("checked" in states(r) for r in chosen), "the rows ticked say they are checked")
            check(all(r.description for r in chosen), "a row is described by its files and example: %r" % chosen[0].description)
            act(find(app, "push button", "OK"), "Press")
            check(wait_for(lambda: all(n in text_of(filter_box) for n in names)),
                  "OK puts the fields into the filter box: %r" % text_of(filter_box))
        by_column = find(app, "radio button", "Save results as Excel file data by column")
        act(by_column, "Toggle")
        check(wait_for(lambda: "checked" in states(by_column)), "\"by column\" is chosen")
        start = find(app, "push button", "Start Extracting")
        act(start, "Press")
        done = wait_for(lambda: find(app, "label", contains="Done."), 180)
        if check(done is not None, "the run ends with a message that reads \"Done.\""):
            print("       the message: %r" % done.name[:200])
            act(wait_for(lambda: find(app, "push button", "OK")), "Press")
        workbook = os.path.join(out, "extraction.xls")
        if check(wait_for(lambda: os.path.exists(workbook)), "the workbook is written"):
            import xlrd
            sheet = xlrd.open_workbook(workbook).sheet_by_index(0)
            header = [str(sheet.cell_value(0, c)).strip() for c in range(sheet.ncols)]
            check(header[0] == "File" and all(n in header for n in names[:2]),
                  "xlrd reads the fields ticked as its columns: %s" % header)
            check(sheet.nrows == listed() + 1, "a row per listed file below the header (%d rows)" % sheet.nrows)

        # 3b. Return presses the focused push button: "Clear" empties the filter box.
        clear = find(app, "push button", "Clear")
        clear.queryComponent().grabFocus()
        check(wait_for(lambda: "focused" in states(clear)), "\"Clear\" takes the focus")
        subprocess.run(["xdotool", "key", "Return"], check=False)
        check(wait_for(lambda: text_of(filter_box) == ""), "Return on \"Clear\" presses it: the filter box is empty")
    finally:
        program.terminate()
        manager.terminate()
        program.wait()
        manager.wait()
        subprocess.run(["rm", "-rf", work])
    print("%d checks failed" % len(failures) if failures else "every check held")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
