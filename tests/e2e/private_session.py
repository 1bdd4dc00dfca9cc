# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop session for a test script: its own runtime directory and
its own session bus.

The accessibility bus launcher puts its socket in $XDG_RUNTIME_DIR/at-spi, or
in ~/.cache/at-spi when that is unset: without a runtime directory of its own,
a test on a private session bus can meet the accessibility bus of another
test running at the same time, and its program is then registered there.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

_MARK = "BINGO_PRIVATE_SESSION"


def enter():
    """Runs this script again inside a private session, and leaves with its
    status; inside that session, returns at once."""
    if os.environ.get(_MARK) and os.environ.get(_MARK) == os.environ.get("XDG_RUNTIME_DIR"):
        return
    runtime = tempfile.mkdtemp(prefix="bingo-session-")
    os.chmod(runtime, 0o700)
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, **{_MARK: runtime})
        status = subprocess.call(["dbus-run-session", "--", sys.executable] + sys.argv, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


def wait_for(cond, timeout):
    """Polls cond() until it gives something true or the bound runs out,
    letting GLib's main loop (the accessibility bus's events) run between
    polls."""
    from gi.repository import GLib

    end = time.monotonic() + timeout
    while True:
        GLib.MainContext.default().iteration(False)
        value = cond()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)
