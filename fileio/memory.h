// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks of memory straight from the system, for tables that lookups
// reach at random: on Linux they are asked to come from transparent huge
// pages, so each lookup costs fewer walks of the page tables. Plain C++, no
// Qt; one implementation per system (memory_posix.cpp, memory_windows.cpp).
#pragma once

#include <cstddef>

namespace fileio {

// A zero-filled block of `bytes`, page-aligned; throws std::bad_alloc when
// the system has none. Freed with release_large() and the same size.
void* allocate_large(std::size_t bytes);
void release_large(void* block, std::size_t bytes) noexcept;

} // namespace fileio
