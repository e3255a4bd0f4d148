#!/usr/bin/python3
"""Checks that every source file includes only from its own layer and the layers below
it, by a path from the source root, quoted or angled. Usage: layers.py SOURCE_DIR (exit
status 1 and one line per stray include), or layers.py --self-test (the check must catch
an include from a layer above, angled ones and climbing ones too)."""
import pathlib
import re
import sys

# Each layer and the layers it may use besides itself. "corvane" is the generated
# version header.
USES = {
    "engine/base": [],
    "engine/files": ["engine/base"],
    "engine/workbook": ["engine/base"],
    "engine/exiftool": ["engine/base"],
    "engine/run": ["engine/base", "engine/workbook", "engine/exiftool"],
    "services": ["engine/base"],
    "filelist": ["engine/base", "engine/files", "services"],
    "commands": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
                 "services", "filelist"],
    "shell": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
              "services", "filelist", "commands"],
    "cli": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run", "corvane"],
    "app": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
            "services", "filelist", "commands", "shell", "cli", "corvane"],
    # The tests of a layer use it, the layers below it and the shared fixtures (which
    # serve every layer); the window's tests compare it with the command line.
    "tests/support": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
                      "services", "filelist", "commands", "shell"],
    "tests/engine": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
                     "tests/support"],
    "tests/cli": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run", "cli",
                  "corvane", "tests/support"],
    "tests/gui": ["engine/base", "engine/files", "engine/workbook", "engine/exiftool", "engine/run",
                  "services", "filelist", "commands", "shell", "cli", "corvane", "tests/support"],
}
# Quoted and angled includes alike: <services/prompts.h> names a layer as "services/prompts.h" does.
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.MULTILINE)


def layer_of(path):
    """The layer a path (a source file, or an include) belongs to; None outside them.
    The tests name their shared fixtures from tests/ ("support/testfiles.h")."""
    if path.startswith("support/"):
        path = "tests/" + path
    for layer in sorted(USES, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return "corvane" if path.startswith("corvane/") else None


def stray_includes(files):
    """files: {path: text}. The includes that reach above their file's layer."""
    found = []
    for path, text in sorted(files.items()):
        own = layer_of(path)
        if own is None:
            continue
        for quoted, angled in INCLUDE.findall(text):
            included = quoted or angled
            # A path that climbs ("../../shell/mainwindow.h") reaches past what the file's
            # include folders show it: every include names its file from the root.
            if ".." in pathlib.PurePosixPath(included).parts:
                found.append(f"{path}: includes {included} (a path that climbs out of its folder)")
                continue
            layer = layer_of(included)
            if layer is not None and layer != own and layer not in USES[own]:
                found.append(f"{path}: includes {included} ({layer} is not below {own})")
    return found


def self_test():
    caught = stray_includes({
        "engine/base/paths.cpp": '#include "engine/base/paths.h"\n#include "services/prompts.h"\n',
        "services/prompts.cpp": '#include "shell/mainwindow.h"\n',
        "cli/extractcommand.cpp": '#include "filelist/filelistview.h"\n',
        "engine/run/extractionrun.cpp": '#include "engine/exiftool/tool.h"\n#include <QString>\n',
        "engine/run/outputnames.cpp": '#include <services/settingsstore.h>\n',
        "engine/run/textwriter.cpp": '#include "../../shell/mainwindow.h"\n',
        "engine/run/csvwriter.cpp": '#include "../base/paths.h"\n',
        "tests/engine/tst_session.cpp": '#include "cli/extractcommand.h"\n#include "support/testfiles.h"\n',
    })
    expected = 7
    if len(caught) != expected:
        print(f"self-test: {len(caught)} stray includes caught, {expected} expected: {caught}")
        return 1
    print("self-test: stray includes caught")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1])
    files = {}
    for layer in USES:
        for source in sorted((root / layer).rglob("*")):
            if source.suffix in (".cpp", ".h"):
                files[source.relative_to(root).as_posix()] = source.read_text(encoding="utf-8")
    stray = stray_includes(files)
    for line in stray:
        print(line)
    print(f"{len(files)} files, {len(stray)} stray includes")
    return 1 if stray else 0


if __name__ == "__main__":
    sys.exit(main())
