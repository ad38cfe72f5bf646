/*
 * Converts between code points, UTF-16BE bytes and UTF-8 text. utf16beToUtf8 pairs surrogates
 * itself and leaves the replacement of invalid values to appendCodePoint, while singleCodePoint
 * goes the other way and decodes one character.
 */
#include "pdf/unicode_text.h"

#include "fw/utf8.h"

namespace qor::pdf {

void appendCodePoint(std::string& out, char32_t codePoint) {
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
    char buffer[4];
    out.append(buffer, fw::utf8::encodeCodePoint(codePoint, buffer));
}

std::string utf16beToUtf8(std::string_view bytes) {
    std::string out;
    auto unitAt = [&](std::size_t i) {
        return static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1]));
    };
    // The bound keeps both bytes of a unit in range for unitAt; a leftover odd byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        // A high surrogate needs two more bytes for its partner; at the end of the input it falls
        // through as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendCodePoint(out, unit);  // a lone surrogate turns into U+FFFD here
    }
    return out;
}

std::int64_t singleCodePoint(std::string_view text) {
    if (text.empty()) return -1;
    std::size_t length = 0;
    char32_t codePoint = fw::utf8::decodeCodePoint(text, 0, length);
    // The first code point must use up the whole text. A letter followed by a combining accent is
    // two code points and gives -1.
    return length == text.size() ? static_cast<std::int64_t>(codePoint) : -1;
}

}  // namespace qor::pdf
