/*
 * Decodes, encodes, classifies and case-folds the characters that the Markdown rules look at.
 * ASCII is mostly settled by direct comparison, while other code points go through binary searches
 * of the generated tables. Those searches depend on the tables being sorted by code point.
 */
#include "md/unicode.h"

#include <algorithm>

#include "fw/utf8.h"
#include "md/unicode_data.h"

namespace qor::md {

namespace {

// Ranges must be sorted and must not overlap. The search finds the first range starting after cp,
// so only the one before it can hold cp: with 5-7 and 10-12, 8 lands on the second range and fails
// against 7.
bool inRanges(const unicode::CodeRange* ranges, std::size_t count, char32_t cp) {
    const auto* end = ranges + count;
    const auto* it = std::upper_bound(ranges, end, cp, [](char32_t c, const unicode::CodeRange& r) { return c < r.first; });
    return it != ranges && cp <= (it - 1)->last;
}

}  // namespace

char32_t decodeUtf8Before(std::string_view text, std::size_t pos) {
    if (pos == 0) return U'\n';
    std::size_t start = pos - 1;
    // Step back over at most three continuation bytes to the lead byte.
    while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length;
    const char32_t cp = decodeUtf8(text, start, length);
    // The decoded sequence must end exactly at pos. For "a" followed by a stray 0x80 and pos 2,
    // the step back reaches "a", whose length 1 ends at 1, so the result is U+FFFD.
    return start + length == pos ? cp : kReplacementChar;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
    char bytes[4];
    out.append(bytes, fw::utf8::encodeCodePoint(cp, bytes));
}

bool isUnicodeWhitespace(char32_t cp) {
    // These four are control characters, which category Zs does not contain, so the table alone
    // would miss them.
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
        // One code point may fold to several, so the table holds strings; a code point without an
        // entry is its own folding.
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
