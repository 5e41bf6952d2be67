// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 inside, UTF-16 at the Windows API: the conversions, the long-path
// form of a name, the names Windows reserves for devices (reserved_name.h),
// and Windows errors as errno values. Internal to fileio; Windows only.
#pragma once

#include "reserved_name.h"

#include <string>
#include <string_view>

namespace fileio::detail {

// UTF-8 to UTF-16; empty for a text that is no valid UTF-8 (no file has an
// empty name, so such a name fails to open).
std::wstring to_wide(std::string_view utf8);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string to_utf8(std::wstring_view utf16);

// The name to hand the API: as it stands while it is short, else made
// absolute in the "\\?\" form that lifts the 260-character limit.
std::wstring system_path(const std::string& utf8);

// A Windows error code as the errno value that tells the same (in_use for
// a file another program holds).
int errno_from(unsigned long windows_error);

} // namespace fileio::detail
