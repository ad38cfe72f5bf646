// Searches and comparisons over texts of a few bytes, such as the tags and
// values of spreadsheet markup: there a call to memchr or memcmp costs more
// than looking at the bytes in place.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qor::fw {

// The first `c` in [p, end), else `end`: the first 64 bytes looked at eight
// at a time in place, the rest through memchr.
inline const char* findNear(const char* p, const char* end, char c) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
        const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
        for (const char* stop = end - p > 64 ? p + 64 : end; stop - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            const std::uint64_t x = word ^ pattern;
            // The lowest byte of x that is zero sets the lowest bit here;
            // bits above it may be false.
            if (const std::uint64_t zeros = (x - kOnes) & ~x & kHighs) return p + std::countr_zero(zeros) / 8;
        }
    }
    for (const char* stop = end - p > 8 ? p + 8 : end; p < stop; ++p)
        if (*p == c) return p;
    if (p == end) return end;
    const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return found ? static_cast<const char*>(found) : end;
}

// The position of the first `c` in `text` at or after `from`, else npos.
inline std::size_t findNear(std::string_view text, char c, std::size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    const char* end = text.data() + text.size();
    const char* found = findNear(text.data() + from, end, c);
    return found == end ? std::string_view::npos : static_cast<std::size_t>(found - text.data());
}

// Whether two short texts are equal.
inline bool sameShort(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace qor::fw
