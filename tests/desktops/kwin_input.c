// SPDX-License-Identifier: GPL-3.0-or-later
// Presses keys and clicks on KWin's Wayland session as a keyboard and a
// mouse would, through KWin's fake input protocol (org_kde_kwin_fake_input,
// version 4 for keys), so that they take the path a user's take: through
// KWin, its shortcuts and title bars included, to the window under them or
// with the keyboard. Each argument is one step: a chord, its keys joined by
// "+" (alt+g), pressed in order and let go in reverse; @X,Y, the pointer
// moved there (in KWin's own pixels); or "click", the left button pressed
// and let go. KWin lets only clients it trusts use the protocol:
// KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in KWin's environment lets any in.
//   kwin_input STEP ...
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

struct key_name {
    const char* name;
    unsigned code;
};

// The names the desktop test uses for its keys (xdotool's, where it has them).
static const struct key_name keys[] = {
    {"alt", KEY_LEFTALT},  {"Alt_L", KEY_LEFTALT}, {"super", KEY_LEFTMETA},
    {"space", KEY_SPACE},  {"Return", KEY_ENTER},  {"Escape", KEY_ESC},
    {"Prior", KEY_PAGEUP}, {"F3", KEY_F3},         {"F10", KEY_F10},
    {"F11", KEY_F11},      {"c", KEY_C},           {"g", KEY_G},
    {"o", KEY_O},
};

static int code_of(const char* name, size_t length, unsigned* code) {
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        if (strlen(keys[i].name) == length && strncasecmp(keys[i].name, name, length) == 0) {
            *code = keys[i].code;
            return 1;
        }
    }
    return 0;
}

static struct org_kde_kwin_fake_input* fake_input;
static uint32_t fake_input_version;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake_input_version = 4;
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    } else if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        fake_input_version = version;
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

// One step of the arguments: a chord, a move of the pointer or a click.
enum { most_keys = 8 };
struct step {
    enum { chord, move, click } kind;
    unsigned keys[most_keys];
    int count;
    double x, y;
};

static int read_step(const char* arg, struct step* step) {
    char rest;
    if (strcmp(arg, "click") == 0) {
        step->kind = click;
        return 1;
    }
    if (arg[0] == '@') {
        step->kind = move;
        return sscanf(arg, "@%lf,%lf%c", &step->x, &step->y, &rest) == 2;
    }
    step->kind = chord;
    step->count = 0;
    for (const char* p = arg; *p != '\0';) {
        const char* end = strchr(p, '+');
        const size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
        if (step->count == most_keys || !code_of(p, length, &step->keys[step->count])) return 0;
        ++step->count;
        p += length + (end != NULL);
    }
    return step->count > 0;
}

// Each request waits for KWin to have taken the one before.
static void key(struct wl_display* display, unsigned code, uint32_t state) {
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
    wl_display_roundtrip(display);
}

int main(int argc, char* argv[]) {
    if (argc < 2) {
        fprintf(stderr, "usage: kwin_input STEP ...   (a chord: alt+g; @X,Y; click)\n");
        return 2;
    }
    // Every step is read before any key goes down.
    struct step steps[argc];
    for (int a = 1; a < argc; ++a) {
        if (!read_step(argv[a], &steps[a])) {
            fprintf(stderr, "kwin_input: no such key, place or step: %s\n", argv[a]);
            return 2;
        }
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwin_input: no Wayland compositor to connect to\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        if (fake_input_version != 0)
            fprintf(stderr, "kwin_input: the compositor's fake input is version %u, keys need 4\n",
                    fake_input_version);
        else
            fprintf(stderr, "kwin_input: the compositor offers no fake input\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "bingo-caller desktop test",
                                         "presses keys and clicks as a user would");
    for (int a = 1; a < argc; ++a) {
        const struct step* s = &steps[a];
        if (s->kind == move) {
            org_kde_kwin_fake_input_pointer_motion_absolute(fake_input, wl_fixed_from_double(s->x),
                                                            wl_fixed_from_double(s->y));
            wl_display_roundtrip(display);
        } else if (s->kind == click) {
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
            wl_display_roundtrip(display);
        } else {
            for (int k = 0; k < s->count; ++k)
                key(display, s->keys[k], WL_KEYBOARD_KEY_STATE_PRESSED);
            for (int k = s->count - 1; k >= 0; --k)
                key(display, s->keys[k], WL_KEYBOARD_KEY_STATE_RELEASED);
        }
    }
    // A compositor that refused the client has ended the connection by now.
    const int failed = wl_display_roundtrip(display) < 0;
    if (failed) fprintf(stderr, "kwin_input: the compositor ended the connection\n");
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return failed;
}
