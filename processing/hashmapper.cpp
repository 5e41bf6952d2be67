// Loader of the district file, byte by byte as the file format prescribes.
#include "hashmapper.h"

#include "fileio/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace processing {

namespace {
constexpr char cr = 13;
constexpr char lf = 10;
constexpr char ctrl_z = 26;
} // namespace

hashmapper::hashmapper(const std::string& path) {
    // Only a regular file is read: a FIFO or a device gives an empty table.
    fileio::input file(path);
    if (!file.is_open())
        return;
    const int fd = file.descriptor();

    if (file.length() > 0)
        // About one entry per 16 bytes; a huge file that is no table must not
        // get a bucket array of its size before a single entry is read.
        map.reserve(static_cast<std::size_t>(std::min<std::int64_t>(file.length() / 16, 1 << 22)));

    // The data is cut into pieces: a piece ends right after an LF, at 127
    // bytes, or where the data ends. CRs are dropped wherever they stand and a
    // Ctrl-Z ends the data.
    char piece[piece_bytes];
    std::size_t length = 0;
    std::vector<char> buffer(1 << 16);
    char* block = buffer.data();
    bool done = false;
    while (!done) {
        ssize_t got = ::read(fd, block, buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        const char* p = block;
        const char* end = block + got;
        while (p < end) {
            char c = *p++;
            if (c == cr)
                continue;
            if (c == ctrl_z) {
                done = true;
                break;
            }
            piece[length++] = c;
            if (c == lf || length == piece_bytes) {
                take_piece(piece, length);
                length = 0;
            }
        }
    }
    if (length > 0)
        take_piece(piece, length);
}

hashmapper::arena::~arena() {
    for (auto& [block, size] : blocks)
        ::munmap(block, size);
}

void* hashmapper::arena::allocate(std::size_t bytes, std::size_t align) {
    std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next) % align) % align;
    if (bytes + pad > left) {
        // Blocks double from 64 KiB to 4 MiB: a small table stays small.
        const std::size_t block_bytes = std::size_t(64) << std::min<std::size_t>(blocks.size(), 6);
        std::size_t size = std::max(block_bytes << 10, bytes + align);
        void* block =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        ::madvise(block, size, MADV_HUGEPAGE);
        blocks.emplace_back(block, size);
        next = static_cast<char*>(block);
        left = size;
        pad = 0;
    }
    void* at = next + pad;
    next += pad + bytes;
    left -= pad + bytes;
    return at;
}

void hashmapper::take_piece(const char* piece, std::size_t length) {
    // The first equals sign, looked for up to the first zero byte.
    std::size_t text = length;
    if (const void* zero = std::memchr(piece, 0, length))
        text = static_cast<std::size_t>(static_cast<const char*>(zero) - piece);
    const char* eq = static_cast<const char*>(std::memchr(piece, '=', text));
    if (!eq)
        return;
    std::size_t key_length = static_cast<std::size_t>(eq - piece);
    // The value runs to the first LF or zero byte, or to the end of the piece.
    const char* value = eq + 1;
    const char* value_end = piece + text;
    if (const void* nl = std::memchr(value, lf, static_cast<std::size_t>(value_end - value)))
        value_end = static_cast<const char*>(nl);
    map.try_emplace(std::string(piece, key_length), value, value_end);
}

} // namespace processing
