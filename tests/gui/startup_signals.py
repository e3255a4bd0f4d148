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
failed = False
with tempfile.TemporaryDirectory() as work:
    os.mkdir(os.path.join(work, "config"))
    open(os.path.join(work, "config", "Varnholt"), "w").close()
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=work, QT_QPA_PLATFORM="offscreen")
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        program = subprocess.Popen([corvane], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Long enough for the window to load and the message to open, on a busy machine too.
        time.sleep(3)
        program.send_signal(sig)
        try:
            status = program.wait(timeout=5)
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
