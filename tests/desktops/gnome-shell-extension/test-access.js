// SPDX-License-Identifier: GPL-3.0-or-later
// Lets the desktops' test read the shell and type into it: with unsafe mode
// on, Eval and the screenshot service answer any caller on the session bus,
// and `bingoTest` holds what the test calls through Eval. The test makes the
// extension of this body: with `imports.gi` and enable() for GNOME Shell 43,
// as a module whose Extension class calls enableAccess() for GNOME Shell 45
// and later (Clutter and Meta in scope either way).

let keyboard = null;
let pointer = null;

function windows() {
    return global.get_window_actors().map(a => a.meta_window)
        .filter(w => w.get_window_type() === Meta.WindowType.NORMAL)
        .map(w => {
            const r = w.get_frame_rect();
            return {
                title: w.get_title(),
                frame: [r.x, r.y, r.width, r.height],
                focus: w.has_focus(),
                maximized: w.get_maximized() !== 0,
                fullscreen: w.is_fullscreen(),
                can_maximize: w.can_maximize(),
                resizable: w.allows_resize(),
                demands_attention: w.demands_attention || w.urgent,
            };
        });
}

// Whether a program has a menu open: an override-redirect window of some
// size (a menu's window type says so only the first time Qt shows it).
function menus() {
    return global.get_window_actors().map(a => a.meta_window).some(w => {
        const r = w.get_frame_rect();
        return w.is_override_redirect() && r.width > 20 && r.height > 20 && r.x >= 0;
    });
}

// Each event 2 ms after the one before it, in microseconds.
function later(t) {
    return t + 2000;
}

// Presses the keys in order and releases them the other way round: a chord.
function keys(...names) {
    const syms = names.map(n => Clutter[`KEY_${n}`]);
    let t = Clutter.get_current_event_time() * 1000;
    for (const s of syms) keyboard.notify_keyval(t = later(t), s, Clutter.KeyState.PRESSED);
    for (const s of syms.reverse()) keyboard.notify_keyval(t = later(t), s, Clutter.KeyState.RELEASED);
    return true;
}

// The pointer goes first, and the buttons only once the shell has it there:
// a press taken before the motion would drag the window under it along.
// The pointer is made at its first use, long after the shell's start: a
// pointer that comes while mutter 48's helper for X title bars
// (mutter-x11-frames) is starting is one that the helper never hears of,
// and it crashes on that pointer's first click on a title bar (mutter then
// frames the X windows anew, each moved by its invisible borders). A
// session with a mouse has its pointer before the helper starts.
function point(x, y) {
    if (pointer === null) {
        pointer = Clutter.get_default_backend().get_default_seat()
            .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
    }
    pointer.notify_absolute_motion(later(Clutter.get_current_event_time() * 1000), x, y);
    return true;
}

function pointerAt(x, y) {
    const [px, py] = global.get_pointer();
    return px === x && py === y;
}

function click(x, y, count = 1) {
    if (!pointerAt(x, y)) return false;
    let t = Clutter.get_current_event_time() * 1000;
    for (let i = 0; i < count; ++i) {
        pointer.notify_button(t = later(t), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
        pointer.notify_button(t = later(t), Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
    }
    return true;
}

function enableAccess() {
    global.context.unsafe_mode = true;
    const seat = Clutter.get_default_backend().get_default_seat();
    keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
    globalThis.bingoTest = { windows, menus, keys, point, pointerAt, click };
}

function disableAccess() {
    delete globalThis.bingoTest;
    keyboard = pointer = null;
    global.context.unsafe_mode = false;
}
