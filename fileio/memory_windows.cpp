// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks on Windows: VirtualAlloc. Large pages would need a privilege
// that an ordinary user lacks, so plain pages are taken.
#include "memory.h"

#include <windows.h>

#include <new>

namespace fileio {

void* allocate_large(std::size_t bytes) {
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void release_large(void* block, std::size_t) noexcept {
    ::VirtualFree(block, 0, MEM_RELEASE);
}

} // namespace fileio
