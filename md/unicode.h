// UTF-8 decoding and the character classes that Markdown's rules depend on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fw/ascii.h"
#include "fw/utf8.h"

namespace qor::md {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at `pos` (fw::utf8::decodeCodePoint): invalid
// sequences give U+FFFD with a `length` of 1.
inline char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
    return fw::utf8::decodeCodePoint(text, pos, length);
}
// The code point that ends just before `pos` (U+000A, a line end, at the start of the text).
char32_t decodeUtf8Before(std::string_view text, std::size_t pos);
void appendUtf8(std::string& out, char32_t cp);

// Unicode white space as CommonMark defines it: Zs, tab, line feed, form feed, carriage return.
bool isUnicodeWhitespace(char32_t cp);
// Unicode punctuation: general categories P and S (ASCII punctuation included).
bool isUnicodePunctuation(char32_t cp);
// Appends the full case folding of `text` (invalid bytes become U+FFFD).
void appendCaseFolded(std::string& out, std::string_view text);

inline bool isAsciiPunctuation(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}
inline bool isAsciiAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isAsciiAlnum(unsigned char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
inline bool isHexDigit(unsigned char c) { return isAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
using fw::asciiLower;
// Blank in the Markdown sense: space or tab.
inline bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
inline bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
// ASCII case-insensitive prefix test.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace qor::md
