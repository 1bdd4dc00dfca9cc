#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The caller as assistive technology sees it: names, roles and states through
AT-SPI, and the announcement of each new call.

Run as: test_atspi.py BINARY (it makes its own session bus)
"""
import os
import re
import subprocess
import sys
import unittest

import e2e_session
from e2e_session import descendants, wait_for

e2e_session.enter()

import pyatspi  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "bingo-caller"


def start_program(display):
    """The program on that display, with its accessibility on; its
    environment, its process and its node on the bus (None if it never
    showed up there)."""
    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)
    process = subprocess.Popen([BINARY], env=env, stderr=subprocess.DEVNULL)
    # The program shows up on the bus a moment after it starts.
    return env, process, wait_for(lambda: e2e_session.find_app(process.pid), 15)


def sensitive(node):
    return node.getState().contains(pyatspi.STATE_SENSITIVE)


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb, cls.display = e2e_session.start_xvfb("1280x800x24")

    @classmethod
    def tearDownClass(cls):
        e2e_session.stop(cls.xvfb)

    def setUp(self):
        self.events = []
        pyatspi.Registry.registerEventListener(self.events.append, "object:property-change:accessible-name")
        _, self.app_process, self.app = start_program(self.display)
        self.assertIsNotNone(self.app, "the program did not appear on the accessibility bus")
        self.frame = wait_for(lambda: self.find(pyatspi.ROLE_FRAME, "VOLKEP"), 10)
        self.assertIsNotNone(self.frame)

    def tearDown(self):
        pyatspi.Registry.deregisterEventListener(self.events.append, "object:property-change:accessible-name")
        self.app_process.kill()
        self.app_process.wait(5)

    def find(self, role, name):
        return e2e_session.find(self.app, role, name)

    def labels(self):
        return e2e_session.texts(self.app)

    def test_every_widget_a_person_reads_has_a_name(self):
        draw = self.find(pyatspi.ROLE_PUSH_BUTTON, "取り出す")
        reset = self.find(pyatspi.ROLE_PUSH_BUTTON, "全て戻す")
        self.assertIsNotNone(draw)
        self.assertIsNotNone(reset)
        self.assertTrue(sensitive(draw))
        self.assertFalse(sensitive(reset))
        menu_items = {n.name for n in descendants(self.app, lambda n: n is not None and n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU))}
        for caption in ["ｹﾞｰﾑ(g)", "全てもどす", "ひとつ戻す", "BINGOの終了(x)", "ｶｰﾄﾞ(c)", "カードを引く", "ｵﾌﾟｼｮﾝ(o)", "すぐ出る"]:
            self.assertIn(caption, menu_items)
        labels = self.labels()
        names = [n.name for n in labels]
        for number in range(1, 76):
            self.assertIn(str(number), names)
        cells = [n for n in labels if n.name == "38" and n.description]
        self.assertEqual(len(cells), 1)
        self.assertEqual(cells[0].description, "未抽選")
        self.assertIn("BINGO", names)
        for head in "BINGO":
            self.assertIn(head, names)

    def test_a_draw_is_announced_and_the_buttons_wait_for_it(self):
        draw = self.find(pyatspi.ROLE_PUSH_BUTTON, "取り出す")
        reset = self.find(pyatspi.ROLE_PUSH_BUTTON, "全て戻す")
        action = draw.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        action.doAction(names.index("Press") if "Press" in names else 0)
        self.assertTrue(wait_for(lambda: not sensitive(draw), 2), "取り出す stays enabled in the roulette")
        self.assertFalse(sensitive(reset))
        self.assertTrue(wait_for(lambda: sensitive(draw), 6), "取り出す never came back")
        self.assertTrue(sensitive(reset))

        calls = [n for n in self.labels() if re.fullmatch(r"[BINGO]-\d+", n.name or "")]
        self.assertEqual(len(calls), 1)
        call = calls[0].name
        number = call.split("-")[1]
        drawn = [n for n in self.labels() if n.name == number and n.description == "抽選済み"]
        self.assertEqual(len(drawn), 1, f"board cell {number} is not reported drawn")
        history = [n for n in self.labels() if n.description == call]
        self.assertEqual(len(history), 1, "no history cell for the call")
        self.assertTrue(history[0].getState().contains(pyatspi.STATE_VISIBLE))
        # The call display told assistive technology of the call.
        wait_for(lambda: any(e.source is not None and e.source.name == call for e in self.events), 2)
        self.assertTrue(any(e.source is not None and e.source.name == call for e in self.events),
                        "no name-change event for the call")


class RoomViewAccessibilityTest(unittest.TestCase):
    """The room view on a projector beside the laptop, as assistive
    technology sees it: a window of its own name with nothing inside, so that
    every text, and the call, is found once, in the caller's window."""

    LAPTOP = (1280, 800, 0, 0)
    PROJECTOR = (1024, 768, 1280, 0)

    @classmethod
    def setUpClass(cls):
        # Two RandR monitors, which Qt takes for two screens; without
        # -noreset they would go as the last client leaves.
        cls.xvfb, cls.display = e2e_session.start_xvfb("2304x800x24", "-noreset")
        for name, (w, h, x, y), primary in (("LAPTOP", cls.LAPTOP, True), ("PROJ", cls.PROJECTOR, False)):
            subprocess.run(["xrandr", "--display", cls.display, "--setmonitor", ("*" if primary else "") + name,
                            f"{w}/{w * 254 // 960}x{h}/{h * 254 // 960}+{x}+{y}", "screen" if primary else "none"],
                           check=True)

    @classmethod
    def tearDownClass(cls):
        e2e_session.stop(cls.xvfb)

    def setUp(self):
        self.env, self.app_process, self.app = start_program(self.display)
        self.assertIsNotNone(self.app, "the program did not appear on the accessibility bus")
        self.assertIsNotNone(wait_for(lambda: e2e_session.find(self.app, pyatspi.ROLE_FRAME, "VOLKEP"), 10))

    def tearDown(self):
        self.app_process.kill()
        self.app_process.wait(5)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout

    def on_projector(self):
        """Whether a window of the program covers the projector, by the X server."""
        for window in self.xdotool("search", "--name", "^VOLKEP$").split():
            geometry = self.xdotool("getwindowgeometry", "--shell", window)
            values = dict(line.split("=") for line in geometry.split())
            w, h, x, y = self.PROJECTOR
            if (int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])) == (x, y, w, h):
                return True
        return False

    def test_the_room_view_is_a_window_of_its_own_name_with_nothing_to_read_twice(self):
        caller = self.xdotool("search", "--name", "^VOLKEP$").split()[0]
        self.xdotool("windowfocus", "--sync", caller)
        self.xdotool("key", "F11")
        self.assertTrue(wait_for(self.on_projector, 10), "the room view did not cover the projector")
        windows = wait_for(lambda: [n for n in self.app if n is not None] if self.app.childCount == 2 else None, 10)
        self.assertIsNotNone(windows, "the room view is not a window of the program on the bus")
        self.assertEqual([n.getRole() for n in windows], [pyatspi.ROLE_FRAME] * 2)
        self.assertEqual([n.name for n in windows].count("VOLKEP"), 1, "two windows named VOLKEP")
        room = next(n for n in windows if n.name != "VOLKEP")
        self.assertTrue(room.name.startswith("VOLKEP"), room.name)
        self.assertTrue(room.description)
        self.assertEqual(room.childCount, 0)

        e2e_session.press(e2e_session.find(self.app, pyatspi.ROLE_PUSH_BUTTON, "取り出す"))
        draw = e2e_session.find(self.app, pyatspi.ROLE_PUSH_BUTTON, "取り出す")
        self.assertTrue(wait_for(lambda: not sensitive(draw), 2))
        self.assertTrue(wait_for(lambda: sensitive(draw), 6), "取り出す never came back")
        labels = e2e_session.texts(self.app)
        calls = [n.name for n in labels if re.fullmatch(r"[BINGO]-\d+", n.name or "")]
        self.assertEqual(len(calls), 1, calls)
        number = calls[0].split("-")[1]
        self.assertEqual(len([n for n in labels if n.name == number and n.description == "抽選済み"]), 1)
        self.assertEqual(len([n for n in labels if n.description == calls[0]]), 1)
        self.assertTrue(self.on_projector())


if __name__ == "__main__":
    unittest.main(verbosity=2)
