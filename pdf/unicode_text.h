// Small conversions to UTF-8 shared by the font decoder's tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor::pdf {

// Appends a code point as UTF-8; surrogates and values above U+10FFFF
// become U+FFFD.
void appendCodePoint(std::string& out, char32_t codePoint);

// UTF-16BE bytes (an even count) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16beToUtf8(std::string_view bytes);

// The single code point of a one-character UTF-8 text, or -1.
std::int64_t singleCodePoint(std::string_view text);

}  // namespace qor::pdf
