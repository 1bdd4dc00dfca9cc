// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QImage>

namespace app {

// The program's icon at `size` pixels, as the icon theme and the windows show it.
QImage icon_image(int size);
// Both designed sizes, 16 and 32 px, shared by the two windows.
const QIcon& program_icon();

}  // namespace app
