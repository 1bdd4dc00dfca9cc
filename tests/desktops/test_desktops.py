#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The caller on the desktops Debian users run, each started headless here
as its session starts a program (no QT_QPA_PLATFORM, the session's variables
set): GNOME Shell 43 or 48 on Wayland (a virtual monitor) and on X11, KWin
5.27 or 6.3 on Wayland (its virtual backend) and on X11, and xfwm4.

Every fact is read from the desktop itself: the windows' frames, focus and
states from GNOME's Eval (through a test extension that turns unsafe mode on),
from a KWin script, or from the X server for xfwm4; the draws from the
desktop's own screenshot (org.gnome.Shell.Screenshot, KWin's ScreenShot2, the
X server; under KWin 6 on Wayland without a render node, which offers none,
its XWayland's pictures of the windows), read by desktop_look. Every wait is
on a state, with a bound.

    test_desktops.py --binary PROGRAM --look DESKTOP_LOOK [DESKTOP ...]
"""

import argparse
import glob
import json
import logging
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

import dbus
import gi

gi.require_version("GdkPixbuf", "2.0")
gi.require_version("Gdk", "3.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import e2e_session  # noqa: E402
SCREEN = (1920, 1080)
KWIN_INPUT = "kwin_input"  # the keys' and clicks' client for KWin on Wayland, as given
CLIENT_WIDTH, CLIENT_HEIGHT = 692, 424  # the caller's client area below its menu bar


class Failure(Exception):
    pass


def wait_for(condition, what, timeout=10.0):
    """Polls until condition() gives something true, a desktop that is not
    ready yet counting as false; fails naming `what`."""
    last_error = []

    def guarded():
        try:
            return condition()
        except (dbus.DBusException, subprocess.CalledProcessError, OSError, ValueError) as e:
            last_error[:] = [e]
            return None
    value = e2e_session.wait_for(guarded, timeout)
    if not value:
        # What the desktop said when last asked, if it refused.
        said = f" (last: {type(last_error[0]).__name__}: {last_error[0]})" if last_error else ""
        raise Failure(f"timed out waiting for {what}{said}")
    return value


def intersects(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


class Processes:
    """Every process a desktop starts, each in a group of its own, ended by
    its group's id."""

    def __init__(self):
        self.started = []
        self.adopted = []

    def start(self, args, env, log, **kw):
        p = subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT,
                             start_new_session=True, **kw)
        self.started.append(p)
        return p

    def adopt(self, p):
        """A process started elsewhere, in no group of its own."""
        self.adopted.append(p)

    def stop(self, p):
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def stop_all(self):
        for p in reversed(self.started):
            try:
                self.stop(p)
            except ProcessLookupError:
                pass
        self.started = []
        for p in self.adopted:
            e2e_session.stop(p)
        self.adopted = []


class Desktop:
    """A desktop session, private to the test: its own runtime directory,
    home, session bus and display."""

    name = ""
    wayland = False
    # A shortcut the desktop keeps for itself, pressed after Alt, and the
    # keys of its window menu: None where the test cannot see that menu.
    swallowed = None
    window_menu = None
    # The desktop's scale, and its screen: in device pixels (GNOME's
    # virtual monitor, Xvfb) or in the desktop's own (KWin's virtual output).
    scale = 1
    screen = SCREEN
    # Whether the desktop tells X programs the frame it draws around their
    # windows (_NET_FRAME_EXTENTS), by which they can centre themselves.
    tells_frame = True
    # A second monitor's size, right of the first (a projector beside the
    # laptop), or None.
    projector = None
    # Whether the desktop's screenshot shows the frames it draws (their
    # title bars); where it has no screenshot of its own, the pictures are
    # its X server's, which holds the windows' contents only.
    shows_frames = True

    def __init__(self, work):
        self.work = tempfile.mkdtemp(prefix=self.name + "-", dir=work)
        self.runtime = os.path.join(self.work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.home = os.path.join(self.work, "home")
        os.mkdir(self.home)
        self.procs = Processes()
        self.log = open(os.path.join(self.work, "desktop.log"), "w")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                                 "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
                                 "XDG_SESSION_TYPE", "QT_QPA_PLATFORM_PLUGIN_PATH")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(self.home, ".cache"))

    def session_bus(self):
        p = self.procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                             self.env, subprocess.PIPE, text=True)
        address = p.stdout.readline().strip()
        if not address:
            raise Failure("no session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus = dbus.bus.BusConnection(address)

    def run(self, binary, look, report):
        """The cases this desktop is for (defined below)."""
        (run_cases if self.scale == 1 else run_scaled)(self, binary, look, report)

    def size(self):
        """The whole desktop: the screen, and the projector right of it."""
        if not self.projector:
            return self.screen
        return (self.screen[0] + self.projector[0], max(self.screen[1], self.projector[1]))

    def xvfb(self):
        xvfb, self.env["DISPLAY"] = e2e_session.start_xvfb("%dx%dx24" % self.screen, env=self.env,
                                                           stdout=self.log, stderr=self.log)
        self.procs.adopt(xvfb)

    def stop(self):
        self.procs.stop_all()
        self.log.close()

    # The X server the program runs on (its own, or the desktop's XWayland).
    def x(self, *args):
        return subprocess.run(args, env=self.env, check=True, capture_output=True, text=True).stdout

    def x_window(self, title):
        # xdotool fails when it finds none.
        # The program's own window: mutter 44 and later draw an X window's
        # frame in a window of their own helper that carries the same title.
        ids = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{title}$"],
                             env=self.env, capture_output=True, text=True).stdout.split()
        ours = [w for w in ids if '"bingo-caller"' in self.x("xprop", "-id", w, "WM_CLASS")]
        # The room view carries the caller's title: the caller is the smaller.
        if len(ours) > 1:
            ours.sort(key=lambda w: (g := self.x_geometry(w))[2] * g[3])
        return next(iter(ours), None)

    def x_geometry(self, window):
        info = self.x("xwininfo", "-id", window)
        value = {k: int(re.search(rf"{k}:\s+(-?\d+)", info).group(1))
                 for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"],
                value["Height"])

    def xdotool_keys(self, *names):
        self.x("xdotool", "key", "+".join(names))

    def double_click(self, x, y):
        self.x("xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2", "--delay", "80",
               "1")

    # The X server's pictures of its windows, each where it stands, the
    # lowest first: what a Wayland desktop without a screenshot of its own
    # is given to show of its X programs (XWayland keeps every top-level
    # window's contents apart, so the root window holds none of them).
    def x_windows_screenshot(self, path):
        tree = self.x("xwininfo", "-root", "-children")
        viewable = [w for w in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)
                    if "Map State: IsViewable" in self.x("xwininfo", "-id", w)]
        # xwininfo lists the children top-most first.
        subprocess.run([sys.executable, "-c", X_WINDOWS_SCREENSHOT, path,
                        "%dx%d" % self.size(), *reversed(viewable)],
                       env=dict(self.env, GDK_BACKEND="x11"), check=True)

    # A menu is an override-redirect window of some size on the X server
    # that names its program (a window manager's own helpers name none).
    def x_menu_open(self):
        tree = self.x("xwininfo", "-root", "-children")
        for w in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M):
            attrs = self.x("xwininfo", "-id", w)
            if "Map State: IsViewable" in attrs and "Override Redirect State: yes" in attrs:
                geometry = self.x_geometry(w)
                if geometry[2] > 20 and geometry[3] > 20 and \
                        "=" in self.x("xprop", "-id", w, "WM_CLASS"):
                    return True
        return False


def gnome_shell_major():
    out = subprocess.run(["gnome-shell", "--version"], check=True, capture_output=True,
                         text=True).stdout
    return int(re.search(r"(\d+)\.", out).group(1))


def gnome_extension(body, major):
    """The test extension's code for a GNOME Shell: a script of the old kind
    up to 44, an ES module with an Extension class from 45 on."""
    if major < 45:
        return ("const { Clutter, Meta } = imports.gi;\n" + body +
                "\nfunction init() {}\nfunction enable() { enableAccess(); }\n"
                "function disable() { disableAccess(); }\n")
    return ("import Clutter from 'gi://Clutter';\nimport Meta from 'gi://Meta';\n"
            "import { Extension } from 'resource:///org/gnome/shell/extensions/extension.js';\n" +
            body + "\nexport default class BingoTest extends Extension {\n"
            "    enable() { enableAccess(); }\n    disable() { disableAccess(); }\n}\n")


class Gnome(Desktop):
    swallowed = "F10"  # toggles maximisation
    window_menu = "space"

    def start(self):
        ext = os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell", "extensions",
                           "bingo-test@bingocaller.github.io")
        source = os.path.join(HERE, "gnome-shell-extension")
        os.makedirs(ext)
        shutil.copy(os.path.join(source, "metadata.json"), ext)
        major = gnome_shell_major()
        with open(os.path.join(ext, "extension.js"), "w") as f:
            f.write(gnome_extension(open(os.path.join(source, "test-access.js")).read(), major))
        settings = os.path.join(self.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/shell]\nenabled-extensions=['bingo-test@bingocaller.github.io']\n"
                    "welcome-dialog-last-shown-version='999'\n"
                    "[org/gnome/desktop/interface]\nenable-animations=false\n"
                    f"scaling-factor=uint32 {self.scale}\n")
        self.env["GSETTINGS_BACKEND"] = "keyfile"
        self.session_bus()
        # The shell wants a system bus and needs none of its services.
        system = self.procs.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                  self.env, subprocess.PIPE, text=True)
        shell_env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS=system.stdout.readline().strip())
        if self.wayland:
            args = ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                    "%dx%d" % self.screen, "--sm-disable"]
            if self.projector:
                args += ["--virtual-monitor", "%dx%d" % self.projector]
        else:
            self.xvfb()
            shell_env["DISPLAY"] = self.env["DISPLAY"]
            args = ["gnome-shell", "--x11", "--replace", "--sm-disable"]
        self.shell_log = os.path.join(self.work, "shell.log")
        self.procs.start(args, shell_env, open(self.shell_log, "w"))
        wait_for(self.test_access, "the shell and its test access", 60)
        if self.wayland:
            log = open(self.shell_log).read()
            self.env["DISPLAY"] = re.search(r"Using public X11 display (:\d+)", log).group(1)
            self.env["WAYLAND_DISPLAY"] = re.search(r"Using Wayland display name '([^']+)'",
                                                    log).group(1)
            self.env["XAUTHORITY"] = glob.glob(os.path.join(self.runtime,
                                                            ".mutter-Xwaylandauth.*"))[0]
            self.env["XDG_SESSION_TYPE"] = "wayland"
        else:
            self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["XDG_CURRENT_DESKTOP"] = "GNOME"
        if self.scale != 1:
            # GNOME's settings daemon tells X programs the scale (Xft.dpi).
            self.procs.start(["/usr/libexec/gsd-xsettings"], self.env, self.log)
            wait_for(lambda: f"Xft.dpi:\t{96 * self.scale}" in self.x("xrdb", "-query"),
                     "GNOME's settings daemon to tell X programs the scale", 30)
        # The shell starts in the overview, once it has started up.
        wait_for(lambda: self.eval("Main.layoutManager._startingUp") == "false",
                 "the shell's start-up", 30)
        wait_for(lambda: self.eval("Main.overview.hide(); Main.overview.visible || "
                                   "Main.overview.animationInProgress") == "false",
                 "the overview to close")

    def test_access(self):
        # Until the extension has turned unsafe mode on, GNOME Shell 48
        # answers Eval with a bare refusal, 43 with a D-Bus error.
        try:
            return self.eval("typeof bingoTest") == '"object"'
        except Failure:
            return False

    def eval(self, script):
        shell = self.bus.get_object("org.gnome.Shell", "/org/gnome/Shell")
        ok, result = shell.Eval(script, dbus_interface="org.gnome.Shell")
        if not ok:
            raise Failure(f"Eval of {script!r}: {result}")
        return str(result)

    def windows(self):
        return json.loads(json.loads(self.eval("JSON.stringify(bingoTest.windows())")))

    def work_area(self):
        return json.loads(json.loads(self.eval(
            "const a = Main.layoutManager.getWorkAreaForMonitor(0); "
            "JSON.stringify([a.x, a.y, a.width, a.height])")))

    def monitors(self):
        return json.loads(json.loads(self.eval(
            "JSON.stringify([...Array(global.display.get_n_monitors()).keys()].map(i => {"
            "const r = global.display.get_monitor_geometry(i); "
            "return [r.x, r.y, r.width, r.height]; }))")))

    def menu_open(self):
        # A program's menu is a window; the window menu is the shell's own.
        return self.eval("bingoTest.menus() || "
                         "!!Main.wm._windowMenuManager._manager.activeMenu") == "true"

    def keys(self, *names):
        self.eval("bingoTest.keys(%s)" % ", ".join(json.dumps(n) for n in names))

    def click(self, x, y, count=1):
        # The pointer goes there first, in the shell and on the X server,
        # where the title bars of X windows take the click. A new pointer's
        # first motion may come before the X server has heard of the pointer:
        # it is moved again while the X server has it elsewhere.
        def there():
            if self.eval(f"bingoTest.pointerAt({x}, {y})") == "true" and \
                    self.x("xdotool", "getmouselocation").startswith(f"x:{x} y:{y} "):
                return True
            self.eval(f"bingoTest.point({x + 1}, {y})")
            self.eval(f"bingoTest.point({x}, {y})")
            return False
        wait_for(there, f"the pointer at {x}, {y}")
        if self.eval(f"bingoTest.click({x}, {y}, {count})") != "true":
            raise Failure(f"the pointer left {x}, {y} before the click")

    def screenshot(self, path):
        shot = self.bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
        ok, _ = shot.Screenshot(False, False, path, dbus_interface="org.gnome.Shell.Screenshot")
        if not ok:
            raise Failure("no screenshot")

    def maximise_paths(self):
        title = lambda w: (w["frame"][0] + w["frame"][2] // 2, w["frame"][1] + 8)  # noqa: E731
        return [("Alt+F10", lambda w: self.keys("Alt_L", "F10")),
                ("Super+Up", lambda w: self.keys("Super_L", "Up")),
                ("a double click on the title bar", lambda w: self.click(*title(w), count=2))]


class GnomeWayland(Gnome):
    name = "gnome-wayland"
    wayland = True


class GnomeX11(Gnome):
    name = "gnome-x11"


class KWin(Desktop):
    def start(self):
        self.session_bus()
        kwin_env = dict(self.env, KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                        KWIN_WAYLAND_NO_PERMISSION_CHECKS="1",
                        QT_LOGGING_RULES="kwin_scripting=true;js=true")
        self.kwin_log = os.path.join(self.work, "kwin.log")
        if self.wayland and self.scale != 1:
            # Plasma's display settings, scale 2 with "Legacy applications
            # (X11): Apply scaling themselves": KWin runs XWayland in device
            # pixels and shows X windows as they are drawn, ...
            os.makedirs(self.env["XDG_CONFIG_HOME"], exist_ok=True)
            with open(os.path.join(self.env["XDG_CONFIG_HOME"], "kwinrc"), "w") as f:
                f.write(f"[Xwayland]\nScale={self.scale}\n")
        if self.wayland:
            # The binary carries a file capability that exec refuses where it
            # cannot be granted; a copy carries none.
            kwin = os.path.join(self.work, "kwin_wayland")
            shutil.copy("/usr/bin/kwin_wayland", kwin)
            display_file = os.path.join(self.work, "x-display")
            socket = "kwin-" + uuid.uuid4().hex[:8]
            # KWin starts the program given after its options once its
            # XWayland runs, with DISPLAY set: this one writes it down.
            outputs = ["--output-count", "2"] if self.projector else []
            self.procs.start([kwin, "--virtual", *outputs, "--width", str(self.screen[0]),
                              "--height", str(self.screen[1]), "--scale", str(self.scale),
                              "--xwayland", "--socket", socket, "--no-lockscreen",
                              f"sh -c 'echo $DISPLAY > {display_file}'"],
                             kwin_env, open(self.kwin_log, "w"))
            wait_for(lambda: os.path.getsize(display_file) > 0, "KWin's XWayland", 60)
            self.env["DISPLAY"] = open(display_file).read().strip()
            self.env["WAYLAND_DISPLAY"] = socket
            self.env["XDG_SESSION_TYPE"] = "wayland"
            if self.scale != 1:
                # ... and the fonts' DPI they store for X programs, which the
                # session puts in the X resources as it starts (KWin itself
                # tells X programs nothing).
                subprocess.run(["xrdb", "-quiet", "-merge", "-nocpp"], env=self.env, check=True,
                               input=f"Xft.dpi: {96 * self.scale}\n", text=True)
        else:
            self.xvfb()
            kwin_env["DISPLAY"] = self.env["DISPLAY"]
            # Without it KWin's shortcut daemon, started through the bus, has no display.
            subprocess.run(["dbus-update-activation-environment", "DISPLAY"], env=self.env,
                           check=True)
            # Plasma 6 starts the global shortcuts' daemon (the window menu's
            # Alt+F3) itself, which the bus cannot start; Plasma 5's bus can.
            daemon = glob.glob("/usr/lib/*/libexec/kglobalacceld")
            if daemon:
                self.procs.start(daemon[:1], kwin_env, self.log)
                wait_for(lambda: self.bus.name_has_owner("org.kde.kglobalaccel"),
                         "the global shortcuts' daemon", 30)
            self.procs.start(["kwin_x11", "--replace"], kwin_env, open(self.kwin_log, "w"))
            self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["XDG_CURRENT_DESKTOP"] = "KDE"
        wait_for(lambda: self.windows() is not None, "KWin's scripting", 60)
        self.shows_frames = not self.painted_in_software()
        if not self.shows_frames and self.scale != 1:
            raise Failure("KWin paints with QPainter here (no render node): no picture of how "
                          "it scales X windows")

    def script(self, action=""):
        token = uuid.uuid4().hex
        text = open(os.path.join(HERE, "kwin_windows.js")).read()
        path = os.path.join(self.work, f"script-{token}.js")
        with open(path, "w") as f:
            f.write(text.replace("TOKEN", token).replace("ACTION", action))
        scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"),
                                   "org.kde.kwin.Scripting")
        scripting.loadScript(path, token, signature="ss")
        scripting.start()
        try:
            line = wait_for(lambda: next((line for line in open(self.kwin_log, errors="replace")
                                          if f"BINGO-{token} " in line), None),
                            "KWin's script to answer", 10)
        finally:
            scripting.unloadScript(token)
        return json.loads(line.split(f"BINGO-{token} ", 1)[1])

    def windows(self):
        return self.script()

    def work_area(self):
        # The script prints the windows; the area comes as a window of its own.
        area = self.script("windows.push({title: '', frame: (a => [a.x, a.y, a.width, a.height])("
                           "workspace.clientArea(KWin.PlacementArea, workspace.activeScreen, "
                           "workspace.currentDesktop))});")
        return area[-1]["frame"]

    def monitors(self):
        # The script prints the windows; the outputs come as a window of their own.
        outputs = self.script(
            "windows.push({title: '', frame: kwin6 ? workspace.screens.map(o => [o.geometry.x, "
            "o.geometry.y, o.geometry.width, o.geometry.height]) : [...Array(workspace.numScreens)"
            ".keys()].map(i => (a => [a.x, a.y, a.width, a.height])(workspace.clientArea("
            "KWin.ScreenArea, i, 1)))});")
        return outputs[-1]["frame"]

    def activate(self, title):
        self.script("for (const c of kwin6 ? workspace.windowList() : workspace.clientList()) "
                    f"if (c.caption === {json.dumps(title)}) "
                    "{ if (kwin6) workspace.activeWindow = c; else workspace.activeClient = c; }")

    def menu_open(self):
        return self.x_menu_open()

    def input(self, *steps):
        # Through KWin, as a keyboard's keys and a mouse's clicks come (its
        # fake input).
        subprocess.run([KWIN_INPUT, *steps], env=self.env, check=True, capture_output=True)

    def keys(self, *names):
        if self.wayland:
            self.input("+".join(names))
        else:
            self.xdotool_keys(*names)

    def painted_in_software(self):
        """KWin 6 composites with OpenGL only on a render node (/dev/dri);
        on a machine without one it paints with QPainter, and then offers
        no screenshot service (ScreenShot2 is an OpenGL effect)."""
        compositor = self.bus.get_object("org.kde.KWin", "/Compositor")
        kind = compositor.Get("org.kde.kwin.Compositing", "compositingType",
                              dbus_interface="org.freedesktop.DBus.Properties")
        return str(kind) == "qpainter"

    def screenshot(self, path):
        if self.wayland and not self.shows_frames:
            self.x_windows_screenshot(path)
            return
        shooter = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                                 "org.kde.KWin.ScreenShot2")
        r, w = os.pipe()
        meta = shooter.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(w))
        os.close(w)
        data = bytearray()
        while chunk := os.read(r, 1 << 20):
            data += chunk
        os.close(r)
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        # 32 bits a pixel, blue first in memory: made red first, opaque.
        rgba = bytearray()
        for y in range(height):
            row = bytes(data[y * stride:y * stride + width * 4])
            pixels = bytearray(row)
            pixels[0::4], pixels[2::4], pixels[3::4] = row[2::4], row[0::4], b"\xff" * width
            rgba += pixels
        GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(rgba)), GdkPixbuf.Colorspace.RGB,
                                        True, 8, width, height, width * 4).savev(path, "png", [], [])

    def maximise_paths(self):
        title = lambda w: (w["frame"][0] + w["frame"][2] // 2, w["frame"][1] + 10)  # noqa: E731
        if self.wayland:
            double_click = lambda x, y: self.input(f"@{x},{y}", "click", "click")  # noqa: E731
        else:
            double_click = self.double_click
        return [("Meta+PgUp", lambda w: self.keys("super", "Prior")),
                ("a double click on the title bar", lambda w: double_click(*title(w)))]


class KWinWayland(KWin):
    name = "kwin-wayland"
    wayland = True
    # KWin's window menu is a window of KWin's own on Wayland, which the X
    # server does not show.
    swallowed = "F10"


class KWinX11(KWin):
    name = "kwin-x11"
    swallowed = "F10"
    window_menu = "F3"


class Xfwm(Desktop):
    name = "xfwm4"
    swallowed = "F10"  # maximises
    window_menu = "space"

    def start(self):
        self.session_bus()
        self.xvfb()
        self.procs.start(["xfsettingsd", "--no-daemon"], self.env, self.log)
        self.procs.start(["xfwm4", "--replace"], self.env, self.log)
        self.env["XDG_SESSION_TYPE"] = "x11"
        self.env["XDG_CURRENT_DESKTOP"] = "XFCE"
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), "xfwm4", 30)

    def work_area(self):
        values = [int(v) for v in re.findall(r"\d+", self.x("xprop", "-root", "_NET_WORKAREA")
                                             .split("=", 1)[-1])]
        return values[:4]

    def prop(self, window, name):
        out = self.x("xprop", "-id", window, name)
        return out.split("=", 1)[1].strip() if "=" in out else ""

    def windows(self):
        clients = re.findall(r"0x[0-9a-f]+", self.x("xprop", "-root", "_NET_CLIENT_LIST")
                             .split("#", 1)[-1])
        active = re.findall(r"0x[0-9a-f]+", self.x("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        out = []
        for w in clients:
            title = self.prop(w, "_NET_WM_NAME").strip('"')
            x, y, width, height = self.x_geometry(w)
            extents = [int(v) for v in re.findall(r"\d+", self.prop(w, "_NET_FRAME_EXTENTS"))]
            left, right, top, bottom = extents if len(extents) == 4 else (0, 0, 0, 0)
            state = self.prop(w, "_NET_WM_STATE")
            allowed = self.prop(w, "_NET_WM_ALLOWED_ACTIONS")
            out.append({
                "title": title,
                "frame": [x - left, y - top, width + left + right, height + top + bottom],
                "focus": bool(active) and int(active[0], 16) == int(w, 16),
                "maximized": "_NET_WM_STATE_MAXIMIZED" in state,
                "fullscreen": "_NET_WM_STATE_FULLSCREEN" in state,
                "can_maximize": "_NET_WM_ACTION_MAXIMIZE" in allowed,
                "resizable": "_NET_WM_ACTION_RESIZE" in allowed,
                "demands_attention": "_NET_WM_STATE_DEMANDS_ATTENTION" in state,
            })
        return out

    def menu_open(self):
        return self.x_menu_open()

    def keys(self, *names):
        self.xdotool_keys(*names)

    def screenshot(self, path):
        subprocess.run([sys.executable, "-c", X_SCREENSHOT, path], env=self.env, check=True)

    def maximise_paths(self):
        title = lambda w: (w["frame"][0] + w["frame"][2] // 2, w["frame"][1] + 10)  # noqa: E731
        return [("Alt+F10", lambda w: self.keys("alt", "F10")),
                ("a double click on the title bar", lambda w: self.double_click(*title(w)))]


# The X server's own picture of its screen, taken by a program connected to
# the desktop's display (Gdk connects once, to the display it starts with).
X_SCREENSHOT = """
import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(
    sys.argv[1], "png", [], [])
"""

X_WINDOWS_SCREENSHOT = """
import sys, gi
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkPixbuf, GdkX11
width, height = map(int, sys.argv[2].split("x"))
screen = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, width, height)
screen.fill(0)
display = Gdk.Display.get_default()
for xid in sys.argv[3:]:
    window = GdkX11.X11Window.foreign_new_for_display(display, int(xid, 16))
    _, x, y = window.get_origin()
    w, h = window.get_width(), window.get_height()
    left, top = max(x, 0), max(y, 0)
    right, bottom = min(x + w, width), min(y + h, height)
    if right <= left or bottom <= top:
        continue
    part = Gdk.pixbuf_get_from_window(window, left - x, top - y, right - left, bottom - top)
    if part is not None:
        part.copy_area(0, 0, right - left, bottom - top, screen, left, top)
screen.savev(sys.argv[1], "png", [], [])
"""

class GnomeWaylandScale2(GnomeWayland):
    name = "gnome-wayland-scale2"
    scale = 2
    screen = (3840, 2160)


class KWinWaylandScale2(KWinWayland):
    """Scale 2 as Plasma's display settings set it for a user who chose that
    X programs apply the scale themselves. With KWin's other choice, its
    default, KWin enlarges the windows of every X program itself, softly."""
    name = "kwin-wayland-scale2"
    scale = 2
    screen = (1920, 1080)  # a 3840 x 2160 monitor at scale 2
    # KWin 5.27 tells the frame in its own pixels, not the X server's: half
    # the title bar it draws (0, 0, 37, 0 around a bar 74 pixels high).
    tells_frame = False


class GnomeWaylandRoom(GnomeWayland):
    """A laptop's panel and a 1024 x 768 projector right of it."""
    name = "gnome-wayland-room"
    projector = (1024, 768)

    def run(self, binary, look, report):
        run_room(self, binary, look, report)


class KWinWaylandRoom(KWinWayland):
    """Two outputs of KWin's virtual backend, which makes them of one size."""
    name = "kwin-wayland-room"
    projector = SCREEN

    def run(self, binary, look, report):
        run_room(self, binary, look, report)


class KWinWaylandFirstPointer(KWinWayland):
    """KWin's virtual output starts with no input device: its seat gains a
    keyboard and a pointer with the test's first key, as a desktop's seat
    does when a mouse is plugged in, and XWayland then makes its pointer
    devices. Whether the program hears of them while they float free of any
    master is a race: the case runs in fresh sessions, a few times."""
    name = "kwin-wayland-first-pointer"
    sessions = 8

    def run(self, binary, look, report):
        run_first_pointers(self, binary, look, report)


DESKTOPS = {d.name: d for d in (GnomeWayland, GnomeX11, KWinWayland, KWinX11, Xfwm,
                                GnomeWaylandScale2, KWinWaylandScale2, GnomeWaylandRoom,
                                KWinWaylandRoom, KWinWaylandFirstPointer)}


class Caller:
    """The program on a desktop, seen only through the desktop."""

    def __init__(self, desktop, binary, look):
        self.d = desktop
        self.look = look
        self.shots = 0
        self.process = desktop.procs.start([binary], dict(desktop.env),
                                           open(os.path.join(desktop.work, "program.log"), "w"))

    def alive(self):
        """Fails at once once the program has ended: no wait outlasts it."""
        status = self.process.poll()
        if status is not None:
            raise Failure("the program ended, " + (f"killed by signal {-status}" if status < 0
                                                    else f"with status {status}"))

    def menu_open(self):
        self.alive()
        return self.d.menu_open()

    def window(self, title):
        self.alive()
        return next((w for w in self.d.windows() if w["title"] == title), None)

    def shot(self):
        self.alive()
        self.shots += 1
        path = os.path.join(self.d.work, f"shot-{self.shots}.png")
        self.d.screenshot(path)
        return path

    def client(self):
        """The caller's client area on the screen: the bottom of its X window."""
        window = self.d.x_window("VOLKEP")
        if window is None:
            raise ValueError("no VOLKEP window on the X server")  # one that waits may retry
        x, y, _, height = self.d.x_geometry(window)
        return x, y + height - CLIENT_HEIGHT

    def seen(self):
        """What the desktop's screenshot shows: balls in the history, and
        the first board cell's colour."""
        x, y = self.client()
        out = subprocess.run([self.look, self.shot(), str(x), str(y)], check=True,
                             capture_output=True, text=True).stdout.split()
        return int(out[1]), out[3]

    def drawn(self):
        return self.seen()[0]

    def wait_drawn(self, count, what):
        wait_for(lambda: self.drawn() == count, f"{what}: {count} balls in the history")

    def press(self, *keys):
        self.alive()
        self.d.keys(*keys)


def title_bar(path, frame, client_top):
    """The pixels of the title bar, clear of its rounded corners."""
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    pixels, stride, n = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
    left, right = frame[0] + 8, frame[0] + frame[2] - 8
    return b"".join(pixels[y * stride + left * n:y * stride + right * n]
                    for y in range(frame[1] + 4, client_top))


def run_scaled(d, binary, look, report):
    """At the desktop's scale 2, as it tells X programs (Xft.dpi): both
    windows twice their size and sharp, the caller centred."""
    c = Caller(d, binary, look)
    problems = []
    centred_caller(d, c, report, problems)
    x, y, width, height = d.x_geometry(d.x_window("VOLKEP"))
    scale = width / CLIENT_WIDTH
    report("the caller's window", f"{width} x {height} at {x},{y}: drawn at scale {scale:g}")
    if scale != d.scale:
        raise Failure(f"the caller is drawn at scale {scale:g} on a desktop at {d.scale}")
    client = (x, y + height - round(CLIENT_HEIGHT * scale))

    def look_at(*args):
        out = subprocess.run([look, *args], check=True, capture_output=True, text=True).stdout
        return dict(line.split() for line in out.splitlines())

    seen = wait_for(lambda: (v := look_at(c.shot(), str(client[0]), str(client[1]),
                                          str(scale)))["board0"] == "ff0000" and v,
                    "the board on the screenshot")
    if seen["sharp"] != "75":
        raise Failure(f"{seen['sharp']} of the caller's 75 board cells are sharp")
    alt = "Alt_L" if isinstance(d, Gnome) else "alt"
    c.press(alt, "c")
    wait_for(c.menu_open, "Alt+C to open its menu")
    c.press("Return")
    card = wait_for(lambda: d.x_window("CARD"), "the card")
    cx, cy, cw, ch = wait_for(lambda: (g := d.x_geometry(card))[2] > 1 and g, "the card's size")
    report("the card's window", f"{cw} x {ch} at {cx},{cy}")
    if isinstance(d, KWin):
        # The shadow KWin casts around the active window, the caller, reaches
        # over the card's first column: the card is made active to be seen
        # whole.
        d.activate("CARD")
        wait_for(lambda: c.window("CARD")["focus"], "the card, active")
    sharp = wait_for(lambda: (v := look_at("--card", c.shot(), str(cx), str(cy),
                                           str(scale)))["sharp"] == "25" and v,
                     "the card's 25 cells sharp at scale 2", 5)
    report(f"scale {d.scale}", f"the caller's 75 board cells and the card's {sharp['sharp']} "
           "cells sharp")
    c.process.terminate()
    c.process.wait(5)
    if problems:
        raise Failure("; ".join(problems))


def centre_off(frame, area):
    """How far the frame's centre is from the area's, across and down."""
    return (frame[0] + frame[2] / 2 - (area[0] + area[2] / 2),
            frame[1] + frame[3] / 2 - (area[1] + area[3] / 2))


def centred_caller(d, c, report, problems):
    """The caller, active, once it stands centred by its frame on the work
    area, within a pixel (half a pixel each way where the sizes' parity
    differ); where the window manager tells a window its frame only once it
    is shown, the window moves there once framed. As it is, with a problem
    noted, if it does not within a few seconds (where the desktop tells
    the frame it draws)."""
    caller = wait_for(lambda: (w := c.window("VOLKEP")) and w["focus"] and w, "the caller, active")
    area = d.work_area()
    try:
        if d.tells_frame:
            caller = wait_for(lambda: (w := c.window("VOLKEP")) and w["focus"] and
                              max(map(abs, centre_off(w["frame"], area))) <= 1 and w,
                              "the caller centred by its frame", 5)
    except Failure:
        caller = c.window("VOLKEP")
        problems.append(f"the caller is not centred: {caller['frame']} in {area}")
    report("the caller's frame", f"{caller['frame']} in the work area {area}, its centre off by "
           f"{centre_off(caller['frame'], area)}")
    return caller


def run_cases(d, binary, look, report):
    c = Caller(d, binary, look)
    problems = []
    caller = centred_caller(d, c, report, problems)
    frame = caller["frame"]
    if caller["can_maximize"] or caller["resizable"]:
        raise Failure(f"the desktop may maximise or resize the caller: {caller}")
    if d.x_window("VOLKEP") is None:
        raise Failure("the caller is no window of the X server: a native Wayland client")
    if not d.shows_frames:
        report("pictures", "the desktop has no screenshot of its own: its X server's pictures "
               "of the windows, each where the desktop put it")
    wait_for(lambda: c.seen()[1] == "ff0000", "the board on the screenshot")

    # Fast mode, then the card: beside the caller, the keyboard left with it.
    alt = "Alt_L" if isinstance(d, Gnome) else "alt"
    for access_key in ("o", "c"):
        c.press(alt, access_key)
        wait_for(c.menu_open, f"Alt+{access_key.upper()} to open its menu")
        c.press("Return")
        wait_for(lambda: not c.menu_open(), "the menu to close")
    card = wait_for(lambda: c.window("CARD"), "the card")
    report("the card's frame", card["frame"])
    if intersects(card["frame"], frame):
        raise Failure(f"the card {card['frame']} covers the caller {frame}")
    if card["frame"][0] < 0 or card["frame"][1] < 0 or \
            card["frame"][0] + card["frame"][2] > d.screen[0] or \
            card["frame"][1] + card["frame"][3] > d.screen[1]:
        raise Failure(f"the card is not wholly on the screen: {card['frame']}")
    c.press("space")
    c.wait_drawn(1, "Space right after the card")
    windows = {w["title"]: w for w in d.windows()}
    if not windows["VOLKEP"]["focus"] or windows["CARD"]["focus"]:
        raise Failure(f"the card has the keyboard: {windows}")
    if windows["CARD"]["demands_attention"]:
        raise Failure("the card is left demanding attention")
    report("after the card", "the caller keeps the keyboard; Space draws; no attention asked")

    # Alt alone, a shortcut the desktop takes after Alt, its window menu:
    # the next Space draws each time.
    drawn = 1
    strays = [("a lone Alt", lambda: c.press("Alt_L"))]
    if d.swallowed:
        strays.append((f"Alt+{d.swallowed}", lambda: c.press(alt, d.swallowed)))
    if d.window_menu:
        def window_menu():
            c.press(alt, d.window_menu)
            wait_for(c.menu_open, "the desktop's window menu")
            c.press("Escape")
            wait_for(lambda: not c.menu_open(), "the window menu to close")
        strays.append(("the window menu, then Esc", window_menu))
    for what, keys in strays:
        keys()
        c.press("space")
        drawn += 1
        c.wait_drawn(drawn, f"Space after {what}")
        if c.menu_open():
            raise Failure(f"a menu is open after {what} and Space")
    for access_key in ("g", "c", "o"):
        c.press(alt, access_key)
        wait_for(c.menu_open, f"Alt+{access_key.upper()} to open its menu")
        c.press("Escape")
        wait_for(lambda: not c.menu_open(), "the menu to close")
        c.press("Escape")
    c.press("space")
    drawn += 1
    c.wait_drawn(drawn, "Space after the menus")
    report("stray keys", ", ".join(what for what, _ in strays) + ": Space draws after each; "
           "Alt+G, Alt+C, Alt+O open their menus")

    # The maximise paths leave the caller as it is: the draw that follows is
    # the mark that the desktop has taken the request before it.
    for what, attempt in d.maximise_paths():
        attempt(c.window("VOLKEP"))
        c.press("space")
        drawn += 1
        c.wait_drawn(drawn, f"Space after {what}")
        w = c.window("VOLKEP")
        if w["frame"] != frame or w["maximized"]:
            raise Failure(f"{what} changed the caller: {w}")
        if not w["focus"]:
            c.press("Escape")  # a double click may leave the pointer's focus elsewhere
    report("maximise paths", ", ".join(what for what, _ in d.maximise_paths()) +
           ": the caller stays as it is")

    # F11, then Esc: the window and its title bar as they were.
    wait_for(lambda: c.window("VOLKEP")["focus"], "the caller active before F11")
    top = d.x_geometry(d.x_window("VOLKEP"))[1]
    before_shot = c.shot()
    before = title_bar(before_shot, frame, top)
    buttons = {k: c.window("VOLKEP")[k] for k in ("can_maximize", "resizable")}
    for round in range(2):
        c.press("F11")
        wait_for(lambda: (w := c.window("VOLKEP"))["fullscreen"] and w["frame"] == [0, 0, *d.screen],
                 "the hall view")
        c.press("Escape")
        try:
            wait_for(lambda: (w := c.window("VOLKEP")) and not w["fullscreen"] and
                     w["frame"] == frame, "the caller back at its place and size")
        except Failure as e:
            raise Failure(f"{e}: {c.window('VOLKEP')}, was {frame}")
        # What the title bar offers, as the desktop tells it: no maximise,
        # no resize, as before.
        after = {k: c.window("VOLKEP")[k] for k in buttons}
        if after != buttons:
            raise Failure(f"after F11 and Esc the desktop offers {after}, was {buttons}")
        if d.shows_frames:
            wait_for(lambda: title_bar(c.shot(), frame, top) == before,
                     f"the title bar of {os.path.basename(before_shot)} again, after F11 and "
                     f"Esc ({round + 1})", 5)
    if d.shows_frames:
        report("F11, then Esc", "twice: the frame, the window's actions and every pixel of the "
               "title bar as before")
    else:
        report("F11, then Esc", "twice: the frame and the window's actions as before (the "
               "desktop gives no picture of its title bars)")
    c.process.terminate()
    c.process.wait(5)
    if problems:
        raise Failure("; ".join(problems))


def run_room(d, binary, look, report):
    """F11 on the laptop's panel with a projector beside it: the room view
    fills the projector, full screen, the caller stays as it was with the
    keyboard, neither asks for attention, the projector follows a draw, and
    Esc takes the room view away."""
    monitors = wait_for(lambda: len(m := d.monitors()) == 2 and m, "the desktop's two monitors")
    report("the monitors", monitors)
    panel, projector = sorted(monitors)
    c = Caller(d, binary, look)
    # Where it stands once the desktop has framed it: centred by its frame
    # on the panel's work area, or on the panel itself where the desktop
    # tells X programs no work area of each monitor (GNOME with two).
    area = d.work_area()

    def centred(w):
        return any(max(map(abs, centre_off(w["frame"], a))) <= 1 for a in (area, panel))
    caller = wait_for(lambda: (w := c.window("VOLKEP")) and w["focus"] and centred(w) and w,
                      "the caller, active, centred on the panel by its frame")
    report("the caller's frame", f"{caller['frame']} on the panel {panel}, its work area {area}")
    wait_for(lambda: c.seen()[1] == "ff0000", "the board on the screenshot")

    # Both windows carry the caller's title; KWin tells the second apart by
    # a number after it ("VOLKEP <2>").
    def ours():
        return [w for w in d.windows() if w["title"].startswith("VOLKEP")]

    def views():
        return [w for w in ours() if w["frame"] != caller["frame"]]

    def projected(path):
        image = GdkPixbuf.Pixbuf.new_from_file(path)
        return image.new_subpixbuf(*projector).get_pixels()

    def the_caller():
        return next(w for w in ours() if not w["fullscreen"])

    c.press("F11")
    try:
        view = wait_for(lambda: (v := views()) and v[0]["fullscreen"] and
                        v[0]["frame"] == projector and v[0], "the room view on the projector")
    except Failure as e:
        raise Failure(f"{e}: {d.windows()}")
    report("the room view", view["frame"])
    # The desktop flags a window it did not activate as it maps it, if at all.
    if e2e_session.wait_for(lambda: any(w["demands_attention"] for w in d.windows()), 1.5):
        raise Failure(f"a window asks for attention: {d.windows()}")
    now = the_caller()
    if not now["focus"] or now["frame"] != caller["frame"] or view["focus"]:
        raise Failure(f"the caller is not as it was, with the keyboard: {d.windows()}")
    before = projected(c.shot())
    c.press("space")
    c.wait_drawn(1, "Space in the caller")
    wait_for(lambda: projected(c.shot()) != before, "the projector to show the draw")
    report("a draw", "on the caller and on the projector; the caller keeps the keyboard, "
           "no window asks for attention")
    c.press("Escape")
    wait_for(lambda: len(ours()) == 1, "Esc to take the room view away")
    now = the_caller()
    if not now["focus"] or now["frame"] != caller["frame"]:
        raise Failure(f"the caller is not as it was after Esc: {now}, was {caller}")
    report("Esc", "the room view gone, the caller as it was")
    c.process.terminate()
    c.process.wait(5)


def run_first_pointers(d, binary, look, report):
    """In each session, once the caller is up and active, the desktop's first
    key opens a menu, and the program lives on."""
    for session in range(d.sessions):
        if session:
            d = type(d)(os.path.dirname(d.work))
            d.start()
        try:
            c = Caller(d, binary, look)
            wait_for(lambda: (w := c.window("VOLKEP")) and w["focus"], "the caller, active")
            c.press("alt", "o")
            wait_for(c.menu_open, f"Alt+O to open its menu (session {session + 1})")
            c.press("Escape")
            wait_for(lambda: not c.menu_open(), "the menu to close")
            c.alive()
            c.process.terminate()
            c.process.wait(5)
        finally:
            if session:
                d.stop()
    report("the seat's first pointer", f"{d.sessions} sessions: the program lives on, and its "
           "menu opens by the first key")


def main():
    # KWin's scripting object comes up some time after KWin's name: asking
    # before is part of the wait, not worth a line.
    logging.getLogger("dbus.proxies").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--look", required=True)
    parser.add_argument("--kwin-input", required=True,
                        help="the keys' and clicks' client for KWin on Wayland")
    parser.add_argument("--work", default=None)
    parser.add_argument("desktops", nargs="*", default=list(DESKTOPS),
                        help="of " + ", ".join(DESKTOPS) + "; all if none")
    args = parser.parse_args()
    global KWIN_INPUT
    KWIN_INPUT = args.kwin_input
    unknown = [name for name in args.desktops if name not in DESKTOPS]
    if unknown:
        parser.error("no such desktop: " + ", ".join(unknown))
    work = args.work or tempfile.mkdtemp(prefix="bingo-desktops-")
    os.makedirs(work, exist_ok=True)
    failed = []
    for name in args.desktops:
        d = DESKTOPS[name](work)
        started = time.monotonic()
        try:
            d.start()
            d.run(args.binary, args.look,
                  lambda what, value: print(f"{name}: {what}: {value}", flush=True))
            print(f"PASS {name} ({time.monotonic() - started:.0f} s)", flush=True)
        except Failure as e:
            try:
                d.screenshot(os.path.join(d.work, "failure.png"))
            except (Failure, dbus.DBusException, subprocess.CalledProcessError, OSError):
                pass
            print(f"FAIL {name}: {e} (logs and screenshots in {d.work})", flush=True)
            failed.append(name)
        finally:
            d.stop()
    print(f"{len(args.desktops) - len(failed)} desktops passed, {len(failed)} failed"
          + (": " + ", ".join(failed) if failed else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
