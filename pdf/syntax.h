// Byte classes of the PDF syntax and small byte helpers the whole reader shares.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor::pdf {

namespace syntax_detail {
enum : std::uint8_t { kWhite = 1, kDelim = 2, kHex = 4, kDigit = 8 };
constexpr std::array<std::uint8_t, 256> makeClasses() {
    std::array<std::uint8_t, 256> t{};
    for (int c : {0, 9, 10, 12, 13, 32}) t[c] |= kWhite;
    for (char c : std::string_view("()<>[]/%{}")) t[static_cast<std::uint8_t>(c)] |= kDelim;
    for (int c = '0'; c <= '9'; ++c) t[c] |= kHex | kDigit;
    for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHex;
    return t;
}
inline constexpr auto kClasses = makeClasses();
}  // namespace syntax_detail

inline bool isWhite(std::uint8_t b) noexcept { return syntax_detail::kClasses[b] & syntax_detail::kWhite; }
inline bool isDelimiter(std::uint8_t b) noexcept { return syntax_detail::kClasses[b] & syntax_detail::kDelim; }
inline bool isRegular(std::uint8_t b) noexcept { return !(syntax_detail::kClasses[b] & (syntax_detail::kWhite | syntax_detail::kDelim)); }
inline bool isHexDigit(std::uint8_t b) noexcept { return syntax_detail::kClasses[b] & syntax_detail::kHex; }
inline bool isDigit(std::uint8_t b) noexcept { return syntax_detail::kClasses[b] & syntax_detail::kDigit; }
inline bool isEol(std::uint8_t b) noexcept { return b == '\n' || b == '\r'; }
inline int hexValue(std::uint8_t b) noexcept { return b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10; }

inline constexpr std::string_view kHeaderPrefix = "%PDF-";
inline constexpr std::string_view kEofMarker = "%%EOF";

inline std::string_view asText(std::span<const std::uint8_t> bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::span<const std::uint8_t> asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The last position at or before `start` (default: the last possible) where
// `needle` occurs, or -1; -1 for an empty needle or one longer than the haystack.
std::ptrdiff_t lastIndexOfBytes(std::span<const std::uint8_t> haystack, std::string_view needle,
                                std::ptrdiff_t start = -1) noexcept;

// Latin-1 bytes as UTF-8 text.
std::string latin1ToUtf8(std::string_view bytes);

// Compares in time that depends only on the lengths: false when they differ.
bool bytesEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

}  // namespace qor::pdf
