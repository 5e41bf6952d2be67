// SPDX-License-Identifier: GPL-3.0-or-later
// The seam of a block written behind its writer, for tests: a write that
// fails where a test chooses (a disk that fills, a file server that goes
// away) on the helper thread of write_behind, on every system. Internal to
// fileio and its tests.
#pragma once

#include "file.h"

#include <cstddef>

namespace fileio::detail {

// Writes all `count` bytes as write_all() does: true, or false with `error`
// set.
using block_write_function = bool (*)(native_file file, const void* data, std::size_t count,
                                      int& error);

// The write each block of a write_behind goes through; null for write_all().
extern block_write_function block_write;

} // namespace fileio::detail
