// Character classes the layout rules ask about (letters, lower case, white
// space, digits) for the scripts PDF text commonly holds: Latin, Greek,
// Cyrillic, Armenian, Hebrew, Arabic, the Indic scripts and CJK.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor::pdf {

bool isLetter(char32_t c) noexcept;
bool isLowerLetter(char32_t c) noexcept;
bool isWhite(char32_t c) noexcept;
inline bool isDigit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }

// The first and last code points of text (0 for empty text).
char32_t firstCodePoint(std::string_view text) noexcept;
char32_t lastCodePoint(std::string_view text) noexcept;
// The code point before the last one (0 when there is none).
char32_t secondLastCodePoint(std::string_view text) noexcept;
// The number of code points.
std::size_t codePointCount(std::string_view text) noexcept;
bool hasLetter(std::string_view text) noexcept;

// White space runs collapsed to one space, and the ends trimmed.
std::string collapseWhite(std::string_view text);

}  // namespace qor::pdf
