#include "md/unicode.h"

#include <algorithm>

#include "fw/utf8.h"
#include "md/unicode_data.h"

namespace qor::md {

namespace {

bool inRanges(const unicode::CodeRange* ranges, std::size_t count, char32_t cp) {
    const auto* end = ranges + count;
    const auto* it = std::upper_bound(ranges, end, cp, [](char32_t c, const unicode::CodeRange& r) { return c < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

}  // namespace

char32_t decodeUtf8(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    length = 1;
    if (lead < 0x80) return lead;
    std::size_t need;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) need = 1, cp = lead & 0x1F, minimum = 0x80;
    else if ((lead & 0xF0) == 0xE0) need = 2, cp = lead & 0x0F, minimum = 0x800;
    else if ((lead & 0xF8) == 0xF0) need = 3, cp = lead & 0x07, minimum = 0x10000;
    else return kReplacementChar;
    if (pos + need >= text.size()) return kReplacementChar;
    for (std::size_t i = 1; i <= need; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return kReplacementChar;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacementChar;
    length = need + 1;
    return cp;
}

char32_t decodeUtf8Before(std::string_view text, std::size_t pos) {
    if (pos == 0) return U'\n';
    std::size_t start = pos - 1;
    // Step back over at most three continuation bytes to the lead byte.
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length;
    const char32_t cp = decodeUtf8(text, start, length);
    return start + length == pos ? cp : kReplacementChar;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    char bytes[4];
    out.append(bytes, fw::utf8::encodeCodePoint(cp, bytes));
}

bool isUnicodeWhitespace(char32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return true;
    return inRanges(unicode::kWhiteSpace, unicode::kWhiteSpaceCount, cp);
}

bool isUnicodePunctuation(char32_t cp) {
    if (cp < 0x80) return isAsciiPunctuation(static_cast<unsigned char>(cp));
    return inRanges(unicode::kPunctuation, unicode::kPunctuationCount, cp);
}

void appendCaseFolded(std::string& out, std::string_view text) {
    const auto* folds = unicode::kCaseFolds;
    const auto* end = folds + unicode::kCaseFoldsCount;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += asciiLower(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t length;
        const char32_t cp = decodeUtf8(text, i, length);
        i += length;
        const auto* it = std::lower_bound(folds, end, cp, [](const unicode::CaseFold& f, char32_t c) { return f.codePoint < c; });
        if (it != end && it->codePoint == cp) out += it->folded;
        else appendUtf8(out, cp);
    }
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(prefix[i])) return false;
    return true;
}

}  // namespace qor::md
