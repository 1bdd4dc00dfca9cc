// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "forms/index.h"

namespace testing {

// The tests index the forms' families as the rules do.
using forms::at;

}  // namespace testing
