#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The caller as a native Wayland client of weston.

In weston's headless backend: what the window tells the compositor is read
from the client's own protocol log (WAYLAND_DEBUG): title, fixed size and app
id; what the compositor shows is read from its screenshots. That backend has
no seat at all, so there is no keyboard or pointer to type into: there the
buttons and menu items are pressed through their accessibility actions.

Real keys go to a weston that runs as a window of a private X server
(its X11 backend, with the kiosk shell, which gives the keyboard to the new
window), typed by XTEST into the compositor's window, which hands them to
the program as Wayland keyboard events.

Run as: test_wayland.py BINARY APP_ID (it makes its own session bus)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import e2e_session
from e2e_session import descendants, press, wait_for

e2e_session.enter()

import gi  # noqa: E402

gi.require_version("GdkPixbuf", "2.0")
import pyatspi  # noqa: E402
from gi.repository import GdkPixbuf  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "bingo-caller"
APP_ID = sys.argv.pop(1) if len(sys.argv) > 1 else "io.github.bingocaller.BingoCaller"

# The five column fills of the board's attract look.
COLUMN_FILLS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255)]


class Weston(unittest.TestCase):
    """One weston for the test class, and the program started on it for each test."""
    BACKEND = ["--backend=headless-backend.so"]
    X_SERVER = False

    @classmethod
    def setUpClass(cls):
        cls.runtime = tempfile.mkdtemp(prefix="bingo-wayland-")
        os.chmod(cls.runtime, 0o700)
        cls.socket = f"bingo-test-{os.getpid()}"
        cls.xvfb = None
        env = dict(os.environ, XDG_RUNTIME_DIR=cls.runtime)
        if cls.X_SERVER:
            cls.xvfb, cls.display = e2e_session.start_xvfb("1400x900x24")
            env["DISPLAY"] = cls.display
        cls.weston = subprocess.Popen(
            ["weston", *cls.BACKEND, f"--socket={cls.socket}", "--use-pixman", "--width=1280", "--height=800",
             "--idle-time=0", "--no-config", f"--log={cls.runtime}/weston.log"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(f"{cls.runtime}/{cls.socket}"), 10):
            cls.tearDownClass()
            raise RuntimeError("weston did not start")

    @classmethod
    def tearDownClass(cls):
        e2e_session.stop(cls.weston)
        if cls.xvfb is not None:
            e2e_session.stop(cls.xvfb)
        shutil.rmtree(cls.runtime, ignore_errors=True)

    def setUp(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM_PLUGIN_PATH")}
        env.update(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", WAYLAND_DEBUG="client")
        self.log_path = os.path.join(self.runtime, f"client-{self.id().rsplit('.', 1)[-1]}.log")
        self.log = open(self.log_path, "w")
        self.app_process = subprocess.Popen([BINARY], env=env, stdout=subprocess.DEVNULL, stderr=self.log)
        self.app = wait_for(lambda: e2e_session.find_app(self.app_process.pid), 15)
        self.assertIsNotNone(self.app, f"the program did not appear on the accessibility bus "
                                       f"(exit status {self.app_process.poll()}): {self.stray_output()}")
        self.assertIsNotNone(wait_for(lambda: self.find(pyatspi.ROLE_FRAME, "VOLKEP"), 10))

    def tearDown(self):
        if self.app_process.poll() is None:
            self.app_process.kill()
        self.app_process.wait(5)
        self.log.close()

    def find(self, role, name):
        return e2e_session.find(self.app, role, name)

    def protocol(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def stray_output(self):
        """What the program printed besides its protocol log."""
        return [line for line in self.protocol().splitlines() if line and not line.startswith("[")]

    def toplevel(self, title):
        """What the client asked of the compositor for its toplevel of this title."""
        text = self.protocol()
        # An object is "xdg_toplevel@15" in libwayland 1.21 (Debian 12) and
        # "xdg_toplevel#15" in 1.23 (Debian 13), which also names the queue.
        m = re.search(r'-> (xdg_toplevel[@#]\d+)\.set_title\("' + re.escape(title) + r'"\)', text)
        if not m:
            return None
        obj = m.group(1)
        def last(request):
            found = re.findall(re.escape(obj) + r"\." + request + r"\(([^)]*)\)", text)
            return found[-1] if found else None
        return {"min": last("set_min_size"), "max": last("set_max_size"), "app_id": last("set_app_id")}

    def screenshot(self):
        """The compositor's output, as a pixbuf."""
        shots = tempfile.mkdtemp(dir=self.runtime)
        subprocess.run(["weston-screenshooter"], cwd=shots, check=True, timeout=10,
                       env=dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket))
        files = os.listdir(shots)
        self.assertEqual(len(files), 1)
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(os.path.join(shots, files[0]))
        shutil.rmtree(shots)
        return pixbuf

    def column_fill_pixels(self):
        """How many pixels of the screen show each column's fill exactly."""
        pixbuf = self.screenshot()
        data = pixbuf.get_pixels()
        stride, channels = pixbuf.get_rowstride(), pixbuf.get_n_channels()
        counts = {fill: 0 for fill in COLUMN_FILLS}
        for y in range(pixbuf.get_height()):
            row = data[y * stride:y * stride + pixbuf.get_width() * channels]
            for x in range(0, len(row), channels):
                rgb = (row[x], row[x + 1], row[x + 2])
                if rgb in counts:
                    counts[rgb] += 1
        return counts

    def history_cells(self):
        """The history cells shown, each named for its call in its description."""
        return [n for n in descendants(self.app, lambda n: n.getRole() == pyatspi.ROLE_LABEL)
                if re.fullmatch(r"[BINGO]-\d+", n.description or "") and n.getState().contains(pyatspi.STATE_VISIBLE)]


class HeadlessTest(Weston):
    # --debug lets a client take screenshots.
    BACKEND = ["--backend=headless-backend.so", "--debug"]

    def attract_look_on_screen(self):
        """Waits for the compositor to show the board in its attract look:
        each column's fill over a good share of the screen (the 15 cells of
        a column cover some 9,000 pixels)."""
        counts = wait_for(lambda: (lambda c: c if min(c.values()) > 5000 else None)(self.column_fill_pixels()), 5)
        self.assertIsNotNone(counts, f"the board is not on the screen: {self.column_fill_pixels()}")
        return counts

    def check_toplevel(self, title):
        top = wait_for(lambda: self.toplevel(title), 5)
        self.assertIsNotNone(top, f"no toplevel titled {title}")
        self.assertEqual(top["app_id"], f'"{APP_ID}"')
        self.assertIsNotNone(top["min"])
        self.assertEqual(top["min"], top["max"], f"{title} can be resized")

    # One program through a short game, from its start to its end.
    def test_a_game_on_wayland(self):
        # The main window: title, fixed size, app id (which names the desktop
        # entry and so the icon), and the board on the screen.
        self.check_toplevel("VOLKEP")
        before = self.attract_look_on_screen()

        # A draw: a history cell appears, and on the screen the board has
        # gone black; of the five column fills only the drawn ball's is left
        # (its cell, the call display, the history cell).
        press(self.find(pyatspi.ROLE_PUSH_BUTTON, "取り出す"), ["Press"])
        history = wait_for(self.history_cells, 6)
        self.assertEqual(len(history), 1, "no history cell for the draw")
        drawn = COLUMN_FILLS["BINGO".index(history[0].description[0])]
        after = self.column_fill_pixels()
        for fill in COLUMN_FILLS:
            if fill == drawn:
                self.assertGreater(after[fill], 1000, "the call is not on the screen")
            else:
                self.assertLess(after[fill], before[fill] / 50, f"the board did not change on the screen: {after}")

        # All balls back, then the card window, a toplevel of its own.
        reset = self.find(pyatspi.ROLE_PUSH_BUTTON, "全て戻す")
        self.assertTrue(wait_for(lambda: reset.getState().contains(pyatspi.STATE_SENSITIVE), 5))
        press(reset, ["Press"])
        self.attract_look_on_screen()
        card_open = self.find(pyatspi.ROLE_MENU_ITEM, "カードを引く")
        self.assertTrue(wait_for(lambda: card_open.getState().contains(pyatspi.STATE_SENSITIVE), 5))
        press(card_open, ["Press", "Toggle"])
        self.assertIsNotNone(wait_for(lambda: self.find(pyatspi.ROLE_FRAME, "CARD"), 5))
        self.check_toplevel("CARD")

        # Quitting from the menu ends the program with success, having
        # printed nothing but its protocol log.
        press(self.find(pyatspi.ROLE_MENU_ITEM, "BINGOの終了(x)"), ["Press", "Toggle"])
        self.assertEqual(self.app_process.wait(5), 0)
        self.assertEqual(self.stray_output(), [])


class KeysTest(Weston):
    BACKEND = ["--backend=x11-backend.so", "--shell=kiosk-shell.so"]
    X_SERVER = True

    def key(self, *keys):
        subprocess.run(["xdotool", "key", *keys], env=dict(os.environ, DISPLAY=self.display), check=True)

    def chord(self, modifier, key):
        """A modifier and a key as fingers type them: xdotool's own chord lets
        go of both within a millisecond, and when the release of Alt comes
        just after the menu has opened, weston closes the menu again (about
        one run in two); a person lets go some tens of milliseconds later."""
        subprocess.run(["xdotool", "keydown", modifier, "keydown", key, "sleep", "0.05",
                        "keyup", key, "sleep", "0.05", "keyup", modifier],
                       env=dict(os.environ, DISPLAY=self.display), check=True)

    def test_keys_and_menus_work_on_wayland(self):
        frame = self.find(pyatspi.ROLE_FRAME, "VOLKEP")
        self.assertTrue(wait_for(lambda: frame.getState().contains(pyatspi.STATE_ACTIVE), 5),
                        "the window never got the keyboard")
        # Space presses "取り出す", which has the focus.
        self.key("space")
        self.assertEqual(len(wait_for(self.history_cells, 6)), 1, "Space did not draw")
        # The menu by its access key, the quit item by its own.
        quit_item = descendants(self.app, lambda n: n.name == "BINGOの終了(x)")[0]
        showing = lambda: quit_item.getState().contains(pyatspi.STATE_SHOWING)  # noqa: E731
        self.assertFalse(showing())
        self.chord("alt", "g")
        self.assertTrue(wait_for(showing, 5), "Alt+G did not open the menu")
        self.key("x")
        self.assertEqual(self.app_process.wait(5), 0)
        self.assertEqual(self.stray_output(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
