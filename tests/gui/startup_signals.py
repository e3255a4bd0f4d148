#!/usr/bin/env python3
"""INT, TERM and HUP end the window's program while its start-up error message is open
(its settings cannot be written: the settings folder's name is taken by a file), at once
and with the signal's exit status.
    startup_signals.py CORVANE"""
import os
import signal
import subprocess
import sys
import tempfile
import time

corvane = sys.argv[1]


def status_of(pid):
    with open("/proc/%d/status" % pid) as status:
        return dict(line.split(":\t", 1) for line in status.read().splitlines() if ":\t" in line)


def waiting_with_its_message(pid, limit=60):
    """Waits, up to `limit` seconds, until the program catches INT, TERM and HUP and then
    sleeps in its event loop without using the processor, as it does while its start-up
    message is open: an event, however busy the machine."""
    wanted = (1 << (signal.SIGINT - 1)) | (1 << (signal.SIGTERM - 1)) | (1 << (signal.SIGHUP - 1))
    end = time.monotonic() + limit
    last = None
    while time.monotonic() < end:
        try:
            status = status_of(pid)
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            return False
        cpu = int(fields[11]) + int(fields[12])
        caught = int(status["SigCgt"], 16) & wanted == wanted
        idle = fields[0] == "S" and cpu == last
        if caught and idle:
            return True
        last = cpu
        time.sleep(0.2)
    return False
failed = False
with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "config"))
    open(os.path.join(work, "config", "Varnholt"), "w").close()
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work, QT_QPA_PLATFORM="offscreen")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        program = subprocess.Popen([corvane], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not waiting_with_its_message(program.pid):
            print("FAIL: the program never came to wait with its start-up message open")
            program.kill()
            program.wait()
            failed = True
            continue
        program.send_signal(sig)
        try:
            status = program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            print("FAIL: %s left the program running with its start-up message open" % sig.name)
            program.kill()
            program.wait()
            failed = True
            continue
        if status != 128 + sig:
            print("FAIL: %s ended the program with status %d, not %d" % (sig.name, status, 128 + sig))
            failed = True
sys.exit(1 if failed else 0)
