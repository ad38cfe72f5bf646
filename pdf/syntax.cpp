/*
 * Byte helpers: a backward search with a bound, a widening of Latin-1 to UTF-8, and a comparison
 * without early exit.
 */
#include "pdf/syntax.h"

#include <algorithm>

#include "fw/utf8.h"

namespace qor::pdf {

std::ptrdiff_t lastIndexOfBytes(std::span<const std::uint8_t> haystack, std::string_view needle,
                                std::ptrdiff_t start) noexcept {
    if (needle.empty() || needle.size() > haystack.size()) return -1;
    auto last = static_cast<std::ptrdiff_t>(haystack.size() - needle.size());
    // With 10 bytes, a needle of 3 and start 4, last drops from 7 to 4 and rfind sees 7 bytes, so
    // no match can begin later.
    if (start >= 0 && start < last) last = start;
    if (last < 0) return -1;
    std::string_view text = asText(haystack.first(static_cast<std::size_t>(last) + needle.size()));
    std::size_t found = text.rfind(needle);
    return found == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(found);
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        char buffer[4];
        out.append(buffer, fw::utf8::encodeCodePoint(c, buffer));
    }
    return out;
}

bool bytesEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    if (a.size() != b.size()) return false;
    // Differences are gathered, not returned at once, so timing does not tell where the first one
    // lies.
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

}  // namespace qor::pdf
