// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks on POSIX: anonymous mmap(2), with transparent huge pages asked
// for by madvise(2) where the system has them.
#include "memory.h"

#include <new>
#include <sys/mman.h>

namespace fileio {

void* allocate_large(std::size_t bytes) {
    void* block =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

void release_large(void* block, std::size_t bytes) noexcept {
    ::munmap(block, bytes);
}

} // namespace fileio
