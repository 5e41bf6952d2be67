// SPDX-License-Identifier: GPL-3.0-or-later
// The names of a replacement's temporary files, the same on every system:
// ".<target's name>.<8 letters or digits>.tmp" beside the target, so a run
// finds the leftovers of the runs before it. Internal to fileio.
#pragma once

#include <string>
#include <string_view>

namespace fileio::detail {

// The target's file name as it stands in its temporary names: cut so that
// the whole name stays within 255 bytes, never inside a UTF-8 character.
std::string temp_base(const std::string& target);

// A new random temporary name beside `target`, folder included.
std::string temp_name_beside(const std::string& target);

// Whether the file name `name` (no folder) is a temporary name of a target
// whose temp_base() is `base`.
bool is_temp_name_of(std::string_view name, const std::string& base);

} // namespace fileio::detail
