// SPDX-License-Identifier: GPL-3.0-or-later
// The names Windows keeps for devices. A pure rule on the name's text, the
// same on every system (and so tested on every system); the Windows file
// layer refuses such names before it asks the system.
#pragma once

#include <string_view>

namespace fileio::detail {

// Whether the last part of `path` (after the last '/', '\' or ':') is a name
// Windows keeps for a device: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
// COM9 and LPT1 to LPT9, and COM¹ to COM³ and LPT¹ to LPT³ with the
// superscript digits ¹ ² ³ (U+00B9, U+00B2, U+00B3, here in UTF-8), which
// Windows 10 and 11 take for digits there too. Any letter case; whatever
// follows the first dot; blanks before it do not count. Opening such a name
// in any folder reaches the device, not a file.
bool is_reserved_name(std::string_view path);

} // namespace fileio::detail
