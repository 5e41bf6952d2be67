// District table: callsign to RDA district, loaded once from an rda.txt file.
// Plain C++, no Qt. Never changes after construction; the creator owns it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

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
    // Lookups by string_view need a transparent hash. It is deliberately not
    // noexcept: libstdc++ then stores each key's hash in its node, so a
    // bucket walk compares stored hashes instead of rehashing every key.
    struct key_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, std::string, key_hash, std::equal_to<>> map;

    void take_piece(const char* piece, std::size_t length);
};

} // namespace processing
