// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// Reads the command line before the toolkit starts, so that --help and
// --version work without a display. Gives the exit status when the program
// should end here (help or version printed, or a usage error), nothing when
// it should go on; the toolkit's own options are left for it to take.
std::optional<int> read_command_line(int argc, const char* const* argv);
