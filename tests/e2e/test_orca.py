#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A game as a screen reader user hears it: Debian's Orca runs on the program,
and what it says is taken from its speech server.

The whole test runs in a session of its own: a private D-Bus session bus and
accessibility bus, an Xvfb display, a private speech-dispatcher whose one
output module writes every utterance to a file instead of a sound device, and
Orca with settings of its own. Orca refuses to start while another Orca of the
same user runs (a desktop's own screen reader, say), so where the system
allows it the test runs in a PID namespace of its own, where no other Orca is
seen and every process it started ends with it.

Run: test_orca.py BINARY
"""
import json
import os
import re
import subprocess
import sys
import unittest

import e2e_session
from e2e_session import wait_for

# A home and a PID namespace of its own too: no other Orca is seen.
ROOT = e2e_session.enter(private_home=True, pid_namespace=True)

import pyatspi  # noqa: E402  (only inside the private session)

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "bingo-caller"

CALL = re.compile(r"\b[BINGO]-\d{1,2}\b")
UNDO = "を戻しました"
RESET = "全て戻しました"
LINE = "がそろいました"


# Speech-dispatcher's generic module runs a shell command per utterance; this
# one appends the text to a file, one line each. The module wants a voice per
# language, though no voice is ever heard, and converts the text to the
# language's character set: in the C locale that this session has, the
# language is "c" (Orca 48 asks for it), and a language the module does not
# list gets Latin-1, where each Japanese character is a "?".
SPEECHD_CONF = """\
LogLevel 3
LogDir "{logs}"
AudioOutputMethod "libao"
AddModule "capture" "sd_generic" "capture.conf"
DefaultModule capture
"""
CAPTURE_CONF = """\
GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {speech}"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "c" "en" "utf-8"
GenericLanguage "ja" "ja" "utf-8"
AddVoice "en" "MALE1" "capture"
AddVoice "ja" "FEMALE1" "capture"
DefaultVoice "capture"
"""
# Speech only, through speech-dispatcher: no braille display to look for, no
# sounds, no echo of keys.
ORCA_SETTINGS = {
    "general": {
        "enableSpeech": True,
        "speechServerFactory": "speechdispatcherfactory",
        "enableBraille": False,
        "enableSound": False,
        "enableKeyEcho": False,
        "enableTutorialMessages": False,
    },
    "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
    "pronunciations": {},
    "keybindings": {},
}


def orca_speaks_in_order():
    """Orca 43 speaks what the program tells in the order it comes. Orca 48
    queues a focus change ahead of the events that came before it (its event
    manager gives focus events a higher priority), so it names the focus that
    the program moved back to 取り出す before the call announced just before
    the move."""
    out = subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout
    found = re.search(r"(\d+)\.\d+", out)
    return found is not None and int(found.group(1)) < 48


def lines_of(marked):
    """The complete lines of a card, as the program names them, from the
    marks of its 25 cells (column * 5 + row)."""
    names = []
    for k in range(5):
        if all(marked[k * 5 + r] for r in range(5)):
            names.append("BINGO"[k] + "列")
        if all(marked[c * 5 + k] for c in range(5)):
            names.append(f"{k + 1}行目")
    if all(marked[i] for i in (0, 6, 12, 18, 24)):
        names.append("左上からの斜め")
    if all(marked[i] for i in (4, 8, 12, 16, 20)):
        names.append("右上からの斜め")
    return names


class OrcaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.processes = []
        root = ROOT
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "run")
        speechd = os.path.join(root, "speechd")
        prefs = os.path.join(root, "orca")
        logs = os.path.join(root, "logs")
        for d in (os.path.join(speechd, "modules"), prefs, logs):
            os.makedirs(d, mode=0o700)
        cls.speech = os.path.join(root, "speech.txt")
        socket = os.path.join(runtime, "speechd.sock")
        cls.env = dict(
            os.environ,
            HOME=home,
            XDG_RUNTIME_DIR=runtime,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_DATA_HOME=os.path.join(home, ".local", "share"),
            XDG_CACHE_HOME=os.path.join(home, ".cache"),
            LANG="C.UTF-8",
            # Orca talks to this speech server only, and never starts another.
            SPEECHD_ADDRESS="unix_socket:" + socket,
            SPEECHD_CMD="/bin/false",
        )
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "SESSION_MANAGER"):
            cls.env.pop(key, None)
        # libao's null driver: no sound device is opened.
        with open(os.path.join(home, ".libao"), "w") as f:
            f.write("default_driver=null\n")
        with open(os.path.join(speechd, "speechd.conf"), "w") as f:
            f.write(SPEECHD_CONF.format(logs=logs))
        with open(os.path.join(speechd, "modules", "capture.conf"), "w") as f:
            f.write(CAPTURE_CONF.format(speech=cls.speech))
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(ORCA_SETTINGS, f)

        try:
            xvfb, cls.env["DISPLAY"] = e2e_session.start_xvfb("1280x800x24")
            cls.processes.append(xvfb)

            cls.start(["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", speechd,
                       "--communication-method", "unix_socket", "--socket-path", socket, "--log-dir", logs])
            if not wait_for(lambda: os.path.exists(socket), 10):
                raise RuntimeError("speech-dispatcher did not start")

            # Orca first: once it has spoken, it listens to everything the
            # program will say.
            cls.orca = cls.start(["orca", "--user-prefs", prefs])
            if not wait_for(lambda: cls.orca.poll() is not None or cls.utterances(), 30):
                raise RuntimeError("Orca said nothing at start")
            if cls.orca.poll() is not None:
                raise RuntimeError("Orca did not start (another Orca of this user is running?)")

            app_env = dict(cls.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
            cls.app_process = cls.start([BINARY], env=app_env)
            cls.app = wait_for(lambda: e2e_session.find_app(cls.app_process.pid), 20, step=0.1)
            if cls.app is None:
                raise RuntimeError("the program did not appear on the accessibility bus")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def start(cls, command, env=None):
        process = subprocess.Popen(command, env=env or cls.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.processes.append(process)
        return process

    @classmethod
    def tearDownClass(cls):
        for process in reversed(cls.processes):
            e2e_session.stop(process)

    @classmethod
    def utterances(cls):
        """Everything spoken so far, one utterance each, without the last
        line while it is still being written."""
        try:
            with open(cls.speech, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return [line.strip() for line in text.split("\n")[:-1]]

    def find(self, root, role, name):
        return e2e_session.find(root, role, name)

    def frame(self, title):
        return wait_for(lambda: self.find(self.app, pyatspi.ROLE_FRAME, title), 10, step=0.1)

    def press(self, node):
        e2e_session.press(node)

    def said_since(self, mark, pred):
        return [u for u in self.utterances()[mark:] if pred(u)]

    def wait_said(self, mark, pred, what, timeout=10):
        said = wait_for(lambda: self.said_since(mark, pred), timeout)
        self.assertTrue(said, f"Orca never said {what}; it said: {self.utterances()[mark:]}")
        return said

    @staticmethod
    def texts(root):
        return e2e_session.texts(root)

    def history_cells(self, main):
        """The 75 cells of the history strip, in draw order: the texts that
        share the strip as their parent."""
        by_parent = {}
        for n in self.texts(main):
            by_parent.setdefault(n.parent, []).append(n)
        strips = [cells for cells in by_parent.values() if len(cells) == 75]
        self.assertEqual(len(strips), 1, "no history strip of 75 cells")
        return strips[0]

    def card_cells(self, card):
        """The 25 cells of the card by cell index (column * 5 + row), placed
        by where they are on screen."""
        cells = [n for n in self.texts(card) if re.fullmatch(r"\S+ マーク(済み|なし)", n.name or "")]
        self.assertEqual(len(cells), 25, "the card does not tell 25 cells")
        centres = []
        for n in cells:
            box = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            centres.append((box.x + box.width / 2, box.y + box.height / 2))

        def ranks(values):
            # Columns and rows lie some 60 pixels apart; a cell's text may sit
            # a few pixels off its neighbours'.
            groups = []
            for v in sorted(values):
                if groups and v - groups[-1] < 20:
                    continue
                groups.append(v)
            return [sum(1 for g in groups if g <= v) - 1 for v in values]
        placed = [None] * 25
        for n, column, row in zip(cells, ranks([c[0] for c in centres]), ranks([c[1] for c in centres])):
            placed[column * 5 + row] = n
        self.assertNotIn(None, placed, "the card's cells do not stand in a 5 x 5 grid")
        return placed

    def test_two_games_as_orca_speaks_them(self):
        main = self.frame("VOLKEP")
        self.assertIsNotNone(main)
        draw = self.find(main, pyatspi.ROLE_PUSH_BUTTON, "取り出す")
        reset = self.find(main, pyatspi.ROLE_PUSH_BUTTON, "全て戻す")
        self.assertIsNotNone(draw)
        sensitive = lambda n: n.getState().contains(pyatspi.STATE_SENSITIVE)  # noqa: E731
        menu_item = lambda name: wait_for(lambda: pyatspi.findDescendant(  # noqa: E731
            main, lambda n: n is not None and n.name == name
            and n.getRole() in (pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM)), 5)
        history = self.history_cells(main)
        expected = []      # what the program should have had Orca say, in order
        calls = []         # the calls of the game, in draw order
        card = []          # the card's cells, once it is open
        lines_before = []  # the card's complete lines
        start = len(self.utterances())

        def one_draw(focus_heard):
            mark = len(self.utterances())
            cell = history[len(calls)]
            self.press(draw)
            # A history cell tells its call once it is shown.
            self.assertTrue(wait_for(lambda: cell.getState().contains(pyatspi.STATE_VISIBLE), 10),
                            "the draw never committed")
            call = cell.description
            self.assertRegex(call, CALL)
            self.assertEqual(call.split("-")[1], cell.name)
            calls.append(call)
            expected.append(call)
            self.wait_said(mark, lambda u: call in u, f"the call {call}")
            new = []
            if card:
                lines = lines_of([n.name.endswith("済み") for n in card])
                new = [line for line in lines if line not in lines_before]
                for line in new:
                    self.wait_said(mark, lambda u, line=line: line + LINE in u, f"that {line} was complete")
                    expected.append(line + LINE)
                lines_before[:] = lines
            if len(calls) < 75:
                self.assertTrue(wait_for(lambda: sensitive(draw), 5), "取り出す stays disabled")
            if focus_heard:
                # The focus is back on 取り出す after the call, and Orca says so.
                self.wait_said(mark, lambda u: "取り出す" in u, "that the focus is on 取り出す")
                said = self.utterances()[mark:]
                heard = [k for k, u in enumerate(said) if call in u]
                focus = [k for k, u in enumerate(said) if "取り出す" in u]
                if orca_speaks_in_order():
                    self.assertLess(heard[0], focus[-1], f"the focus was told before the call: {said}")
            return new

        def take_back(node, phrase):
            mark = len(self.utterances())
            self.press(node)
            self.wait_said(mark, lambda u: phrase in u, f"\"{phrase}\"")
            expected.append(phrase)

        # A first game in the main window, which holds the keyboard focus:
        # normal draws, nine hops each and only the ninth a call; an undo; the
        # return of all balls by the button.
        for _ in range(3):
            one_draw(focus_heard=True)
        take_back(menu_item("ひとつ戻す"), calls.pop() + " " + UNDO)
        self.assertTrue(sensitive(reset))
        take_back(reset, RESET)
        calls.clear()

        # A second game with the card open beside it, in fast mode, until a
        # line of the card is complete and two draws after it; then an undo
        # and the reset by the menu. The new card window leaves the keyboard
        # focus with the caller, so the card speaks from a window in the
        # background. (A fast draw gives the focus back to
        # 取り出す before Orca has moved it away: it says nothing of it.)
        self.press(menu_item("カードを引く"))
        window = self.frame("CARD")
        self.assertIsNotNone(window, "no card window")
        card.extend(self.card_cells(window))
        self.press(menu_item("すぐ出る"))
        after_line = None
        while len(calls) < 75 and after_line != 2:
            if one_draw(focus_heard=False) and after_line is None:
                after_line = 0
            elif after_line is not None:
                after_line += 1
        self.assertTrue(lines_before, "no line was completed in the game")
        take_back(menu_item("ひとつ戻す"), calls.pop() + " " + UNDO)
        take_back(menu_item("全てもどす"), RESET)

        # Everything the program had Orca say, and nothing more: each call
        # once, no hop, each line once, one utterance each for an undo and a
        # reset; and never a disabled button.
        relevant = lambda u: CALL.search(u) or LINE in u or UNDO in u or RESET in u  # noqa: E731
        spoken = self.utterances()[start:]
        said = [u for u in spoken if relevant(u)]
        self.assertEqual(len(said), len(expected), f"said {said}, expected {expected}")
        for utterance, text in zip(said, expected):
            self.assertIn(text, utterance)
            self.assertEqual(len(CALL.findall(utterance)), 1 if CALL.search(text) else 0, utterance)
        self.assertEqual([u for u in spoken if "grayed" in u], [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
