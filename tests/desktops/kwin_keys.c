// SPDX-License-Identifier: GPL-3.0-or-later
// Presses keys on KWin's Wayland session as a keyboard would, through KWin's
// fake input protocol (org_kde_kwin_fake_input, version 4 for keys), so that
// they take the path a user's keys take: through KWin, its shortcuts
// included, to the window that has the keyboard. Each argument is one chord,
// its keys joined by "+" (alt+g), pressed in order and let go in reverse.
// KWin answers only a client it lets in: KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
// in KWin's environment lets any client in.
//   kwin_keys CHORD ...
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
    {"alt", KEY_LEFTALT},   {"Alt_L", KEY_LEFTALT}, {"super", KEY_LEFTMETA},
    {"space", KEY_SPACE},   {"Return", KEY_ENTER},  {"Escape", KEY_ESC},
    {"Prior", KEY_PAGEUP},  {"F3", KEY_F3},         {"F10", KEY_F10},
    {"F11", KEY_F11},       {"a", KEY_A},           {"b", KEY_B},
    {"c", KEY_C},           {"d", KEY_D},           {"e", KEY_E},
    {"f", KEY_F},           {"g", KEY_G},           {"h", KEY_H},
    {"i", KEY_I},           {"j", KEY_J},           {"k", KEY_K},
    {"l", KEY_L},           {"m", KEY_M},           {"n", KEY_N},
    {"o", KEY_O},           {"p", KEY_P},           {"q", KEY_Q},
    {"r", KEY_R},           {"s", KEY_S},           {"t", KEY_T},
    {"u", KEY_U},           {"v", KEY_V},           {"w", KEY_W},
    {"x", KEY_X},           {"y", KEY_Y},           {"z", KEY_Z},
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

static void global(void* data, struct wl_registry* registry, uint32_t name,
                   const char* interface, uint32_t version) {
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

int main(int argc, char* argv[]) {
    if (argc < 2) {
        fprintf(stderr, "usage: kwin_keys CHORD ...   (a chord: alt+g)\n");
        return 2;
    }
    // Every chord is read before any key goes down.
    enum { most = 8 };
    unsigned chords[argc][most];
    int sizes[argc];
    for (int a = 1; a < argc; ++a) {
        sizes[a] = 0;
        for (const char* p = argv[a]; *p != '\0';) {
            const char* end = strchr(p, '+');
            const size_t length = end != NULL ? (size_t)(end - p) : strlen(p);
            if (sizes[a] == most || !code_of(p, length, &chords[a][sizes[a]])) {
                fprintf(stderr, "kwin_keys: no such key in %s\n", argv[a]);
                return 2;
            }
            ++sizes[a];
            p += length + (end != NULL);
        }
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwin_keys: no Wayland compositor to connect to\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        if (fake_input_version != 0)
            fprintf(stderr, "kwin_keys: the compositor's fake input is version %u, keys need 4\n",
                    fake_input_version);
        else
            fprintf(stderr, "kwin_keys: the compositor offers no fake input\n");
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "bingo-caller desktop test",
                                         "presses keys as a user would");
    for (int a = 1; a < argc; ++a) {
        for (int k = 0; k < sizes[a]; ++k) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, chords[a][k],
                                                 WL_KEYBOARD_KEY_STATE_PRESSED);
            wl_display_roundtrip(display);
        }
        for (int k = sizes[a] - 1; k >= 0; --k) {
            org_kde_kwin_fake_input_keyboard_key(fake_input, chords[a][k],
                                                 WL_KEYBOARD_KEY_STATE_RELEASED);
            wl_display_roundtrip(display);
        }
    }
    // A compositor that refused the client has ended the connection by now.
    const int failed = wl_display_roundtrip(display) < 0;
    if (failed) fprintf(stderr, "kwin_keys: the compositor ended the connection\n");
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return failed;
}
