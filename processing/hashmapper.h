// District table: callsign to RDA district, loaded once from an rda.txt file.
// Plain C++, no Qt. Never changes after construction; the creator owns it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace processing {

class hashmapper {
public:
    // Loads every entry of the district file at `path`. A file that cannot be
    // opened gives an empty table; nothing is reported.
    explicit hashmapper(const std::string& path);

    hashmapper(const hashmapper&) = delete;
    hashmapper& operator=(const hashmapper&) = delete;

    // The stored value for `key`, compared byte for byte; nullptr when absent.
    // The pointer stays valid for the life of the table.
    const std::string* find(std::string_view key) const {
        auto it = map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }

    std::size_t size() const { return map.size(); }

    // A piece of a line holds at most this many bytes, so no key is longer.
    static constexpr std::size_t piece_bytes = 127;

private:
    // Memory for the table's nodes, taken in large blocks and given back only
    // with the table: a table is built once and never shrinks, so per-node
    // heap calls and page-by-page faults are pure cost.
    class arena {
    public:
        arena() = default;
        arena(const arena&) = delete;
        arena& operator=(const arena&) = delete;
        ~arena();
        void* allocate(std::size_t bytes, std::size_t align);

    private:
        std::vector<std::pair<void*, std::size_t>> blocks;
        char* next = nullptr;
        std::size_t left = 0;
    };

    template <class T> struct arena_allocator {
        using value_type = T;
        std::shared_ptr<arena> pool;
        arena_allocator() : pool(std::make_shared<arena>()) {}
        template <class U> arena_allocator(const arena_allocator<U>& other) : pool(other.pool) {}
        T* allocate(std::size_t n) {
            return static_cast<T*>(pool->allocate(n * sizeof(T), alignof(T)));
        }
        void deallocate(T*, std::size_t) noexcept {}
        template <class U> bool operator==(const arena_allocator<U>& o) const {
            return pool == o.pool;
        }
    };

    // Lookups by string_view need a transparent hash. It is deliberately not
    // noexcept: libstdc++ then stores each key's hash in its node, so a
    // bucket walk compares stored hashes instead of rehashing every key.
    struct key_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::string, key_hash, std::equal_to<>,
                       arena_allocator<std::pair<const std::string, std::string>>>
        map;

    void take_piece(const char* piece, std::size_t length);
};

} // namespace processing
