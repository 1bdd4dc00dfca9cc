// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qtview {

// Keeps the toolkit's X input code away from a change to an input device it
// cannot take. When a device changes (XInput 2 DeviceChanged, as XWayland
// sends for its own pointer devices whenever the compositor's seat gains a
// pointer: a mouse plugged in, a fake input device made), Qt 6.8 sets the
// device up as a pointer of its master, and dereferences that master without
// looking whether there is one: a device floating free of any master, or one
// under a master the toolkit has not met, ends the program. Such a change is
// kept from the toolkit. Nothing is lost by it: the toolkit's own count of
// the devices leaves floating ones out, and counts again at each new device
// or master that it hears of. Nothing happens elsewhere than on X. Called
// once, when the application has been made.
void guard_input_device_changes();

}  // namespace qtview
