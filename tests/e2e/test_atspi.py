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
        env = dict(os.environ, DISPLAY=self.display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        self.app_process = subprocess.Popen([BINARY], env=env, stderr=subprocess.DEVNULL)
        self.events = []
        pyatspi.Registry.registerEventListener(self.events.append, "object:property-change:accessible-name")
        # The program shows up on the bus a moment after it starts.
        self.app = wait_for(lambda: e2e_session.find_app(self.app_process.pid), 15)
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
