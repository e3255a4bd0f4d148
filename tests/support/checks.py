"""What the command-line test scripts share: each check printed as it is made, and the
closing count the test runners read."""
import sys

failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what, flush=True)
    if not condition:
        failures.append(what)


def finish():
    """Prints the closing count and exits 1 when any check failed."""
    print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
    sys.exit(1 if failures else 0)
