// SPDX-License-Identifier: GPL-3.0-or-later
// A library left in the directory a program is started from, named as one the
// program links: loading it ends the process at once with status 42. It
// defines every function of the library it stands in for, so that a program
// bound at load time finds its symbols and the constructor gets to run.
#include <unistd.h>

namespace {

[[gnu::constructor]] void planted() {
    _exit(42);
}

}  // namespace

#define PLANTED(name)       \
    extern "C" int name() { \
        return 0;           \
    }
PLANTED(ca_context_cache)
PLANTED(ca_context_cache_full)
PLANTED(ca_context_cancel)
PLANTED(ca_context_change_device)
PLANTED(ca_context_change_props)
PLANTED(ca_context_change_props_full)
PLANTED(ca_context_create)
PLANTED(ca_context_destroy)
PLANTED(ca_context_open)
PLANTED(ca_context_play)
PLANTED(ca_context_play_full)
PLANTED(ca_context_playing)
PLANTED(ca_context_set_driver)
PLANTED(ca_proplist_create)
PLANTED(ca_proplist_destroy)
PLANTED(ca_proplist_set)
PLANTED(ca_proplist_setf)
PLANTED(ca_proplist_sets)
PLANTED(ca_strerror)
