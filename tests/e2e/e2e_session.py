# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end scripts share: a private desktop session (its own
runtime directory and session bus, and where asked its own home and PID
namespace), an Xvfb on a display number it picks itself, waiting on state,
and finding the program and its widgets through AT-SPI.

The accessibility bus launcher puts its socket in $XDG_RUNTIME_DIR/at-spi, or
in ~/.cache/at-spi when that is unset: without a runtime directory of its own,
a test on a private session bus can meet the accessibility bus of another
test running at the same time, and its program is then registered there.

Run as a program, it runs a command on an Xvfb of its own:
    e2e_session.py --xvfb WIDTHxHEIGHTxDEPTH -- COMMAND [ARGUMENT...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

_MARK = "BINGO_PRIVATE_SESSION"


def enter(private_home=False, pid_namespace=False):
    """Runs this script again inside a private session, and leaves with its
    status; inside that session, returns the session's own directory at once.

    private_home gives the session a home of its own (<dir>/home);
    pid_namespace runs it in a PID namespace of its own where the system
    allows one (Orca will not start beside another Orca of the same user)."""
    inside = os.environ.get(_MARK)
    if inside and os.environ.get("XDG_RUNTIME_DIR") == os.path.join(inside, "run"):
        return inside
    root = tempfile.mkdtemp(prefix="bingo-session-")
    os.mkdir(os.path.join(root, "run"), mode=0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(root, "run"), **{_MARK: root})
    if private_home:
        os.mkdir(os.path.join(root, "home"), mode=0o700)
        env["HOME"] = os.path.join(root, "home")
    env.pop("DISPLAY", None)
    command = ["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
    namespace = ["unshare", "--user", "--map-root-user", "--pid", "--fork", "--mount-proc"]
    if pid_namespace and shutil.which(namespace[0]) and subprocess.run(
            namespace + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        command = namespace + command
    try:
        status = subprocess.call(command, env=env)
    finally:
        _remove(root)
    sys.exit(status)


def _remove(root):
    """Removes a session's directory. The desktop portal's document store,
    started on the session bus by a program that asked the portal something,
    takes its file system out of the runtime directory as the bus goes, and
    may still be at it: a removal that meets it is tried again until the
    store is done, for 10 s at most, and the directory is left behind rather
    than failing the tests that ran in it."""
    end = time.monotonic() + 10
    while True:
        try:
            shutil.rmtree(root)
            return
        except FileNotFoundError:
            return
        except OSError:
            if time.monotonic() > end:
                return
            time.sleep(0.1)


def start_xvfb(screen, *options, **popen):
    """Starts Xvfb with one screen of the size given (1280x800x24) on a
    display number it picks itself (-displayfd), so servers started at the
    same time never race for one, and any further options of the server's.
    Gives the process and the display name once the server listens."""
    read_end, write_end = os.pipe()
    popen.setdefault("stdout", subprocess.DEVNULL)
    popen.setdefault("stderr", subprocess.DEVNULL)
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", *options],
                            pass_fds=(write_end,), **popen)
    os.close(write_end)
    # Xvfb writes the number once it listens, or closes the pipe as it exits.
    with os.fdopen(read_end) as r:
        number = r.readline().strip()
    if not number.isdigit():
        stop(xvfb)
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"


def stop(process):
    """Ends a process, killing it where it does not end within 5 s."""
    if process.poll() is None:
        process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(5)


def wait_for(cond, timeout, step=0.05):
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
        time.sleep(step)


def find_app(pid):
    """The application of process pid on the accessibility bus, or None."""
    import pyatspi

    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def descendants(root, pred):
    import pyatspi

    return pyatspi.findAllDescendants(root, lambda n: n is not None and pred(n))


def find(root, role, name):
    """The first accessible under root of this role and name, or None."""
    import pyatspi

    return pyatspi.findDescendant(root, lambda n: n is not None and n.getRole() == role and n.name == name)


def texts(root):
    """The plain texts under root."""
    import pyatspi

    return descendants(root, lambda n: n.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC))


def press(node, preferred=("Press", "press", "Toggle", "click")):
    """Does the first of the preferred actions the node has, else its first."""
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(next((names.index(n) for n in preferred if n in names), 0))


def _run_on_xvfb(argv):
    if len(argv) < 4 or argv[0] != "--xvfb" or argv[2] != "--":
        sys.exit("usage: e2e_session.py --xvfb WIDTHxHEIGHTxDEPTH -- COMMAND [ARGUMENT...]")
    xvfb, display = start_xvfb(argv[1])
    try:
        return subprocess.call(argv[3:], env=dict(os.environ, DISPLAY=display))
    finally:
        stop(xvfb)


if __name__ == "__main__":
    sys.exit(_run_on_xvfb(sys.argv[1:]))
