/*
 * Text helpers for Markdown: HTML escaping, entity and backslash decoding, percent-encoding of
 * URLs, label folding and writing link destinations. The append functions add to a string the
 * caller owns, and escapeHtml, encodeUrl and normalizeURI wrap such appenders to return a new
 * string. Both URL paths run through one percent-encoder and differ in their table of safe
 * characters and in the HTML escaping that the rendering path adds. State is limited to constant
 * tables, so calls need no particular order.
 */
#include "md/common.h"

#include <algorithm>

#include "md/entity_data.h"
#include "md/unicode.h"

namespace qor::md {

namespace {

// HTML5 maps these numeric references (0x80 to 0x9F) to Windows-1252 characters;
// zero entries keep the code point.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

constexpr std::size_t kLongestEntityName = 32;

// Zero, surrogates and values above 0x10FFFF are no valid characters and become the replacement
// character. In the remapped range, 0x80 gives 0x20AC, while 0x81 has a zero entry and stays 0x81.
char32_t numericReferenceValue(std::uint32_t value) {
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kReplacementChar;
    if (value >= 0x80 && value <= 0x9F && kWindows1252[value - 0x80]) return kWindows1252[value - 0x80];
    return value;
}

// Binary search, so the entity table must stay sorted by name in byte order. The name comes
// without '&' and ';', and matching is case-sensitive; null means unknown.
const char* findNamedEntity(std::string_view name) {
    const auto* begin = entities::kNamedEntities;
    const auto* end = begin + entities::kNamedEntitiesCount;
    const auto* it = std::lower_bound(begin, end, name, [](const entities::NamedEntity& e, std::string_view n) {
        return std::string_view(e.name) < n;
    });
    return (it != end && std::string_view(it->name) == name) ? it->characters : nullptr;
}

void appendPercentEncoded(std::string& out, std::string_view url, const bool (&safe)[128]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto encodeByte = [&](unsigned char b) {
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    for (std::size_t i = 0; i < url.size();) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        // An existing escape is copied whole so that an encoded URL isn't encoded twice: "%20"
        // stays, but "%zz" becomes "%25zz" because '%' is in neither safe set.
        if (c == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2])) {
            out.append(url.substr(i, 3));
            i += 3;
        } else if (c < 0x80) {
            if (safe[c]) out += static_cast<char>(c);
            else encodeByte(c);
            ++i;
        } else {
            // Valid UTF-8 sequences are encoded byte for byte; a broken one becomes U+FFFD.
            std::size_t length;
            const char32_t cp = decodeUtf8(url, i, length);
            // A genuine U+FFFD in the input is three bytes long, so the length of 1 is what marks
            // a broken byte.
            if (cp == kReplacementChar && length == 1) {
                encodeByte(0xEF), encodeByte(0xBF), encodeByte(0xBD);
            } else {
                for (std::size_t k = 0; k < length; ++k) encodeByte(static_cast<unsigned char>(url[i + k]));
            }
            i += length;
        }
    }
}

// Lookup table of the ASCII letters and digits plus the characters in `extra`, which must all be
// ASCII to stay inside the 128 entries.
struct SafeSet {
    bool table[128] = {};
    explicit SafeSet(const char* extra) {
        for (int c = 0; c < 128; ++c) table[c] = isAsciiAlnum(static_cast<unsigned char>(c));
        for (const char* p = extra; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    }
};

const SafeSet kNormalizeSafe(";/?:@&=+$,-_.!~*'()#");
// Differs from the set above only in keeping '[' and ']', which normalizeURI turns into "%5B" and
// "%5D".
const SafeSet kRenderSafe("-._~:/?#[]@!$&'()*+,;=");

}  // namespace

void appendEscapedHtml(std::string& out, std::string_view text) {
    // Start of the text not yet copied; plain stretches are appended in one piece when an escape
    // or the end is reached.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default: continue;
        }
        out.append(text.substr(run, i - run));
        out += entity;
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(out, text);
    return out;
}

// `pos` must be the index of the '&'. Returns the bytes consumed, including '&' and ';', or 0 with
// `out` untouched. For "&#x41;" it appends "A" and returns 6.
std::size_t decodeEntityAt(std::string_view text, std::size_t pos, std::string& out) {
    std::size_t i = pos + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        // The digit limit also keeps `value` far from overflowing 32 bits. A further digit then
        // stands where the ';' is required, so the reference is rejected.
        const std::size_t maxDigits = hex ? 6 : 7;
        const std::size_t start = i;
        std::uint32_t value = 0;
        while (i < text.size() && i - start < maxDigits && (hex ? isHexDigit(text[i]) : isAsciiDigit(text[i]))) {
            const char c = asciiLower(text[i]);
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(isAsciiDigit(c) ? c - '0' : c - 'a' + 10);
            ++i;
        }
        if (i == start || i >= text.size() || text[i] != ';') return 0;
        appendUtf8(out, numericReferenceValue(value));
        return i + 1 - pos;
    }
    const std::size_t start = i;
    while (i < text.size() && i - start <= kLongestEntityName && isAsciiAlnum(text[i])) ++i;
    if (i == start || i >= text.size() || text[i] != ';') return 0;
    const char* characters = findNamedEntity(text.substr(start, i - start));
    if (!characters) return 0;
    out += characters;
    return i + 1 - pos;
}

// Works in a single pass and never rescans its output: in "\&amp;" the backslash yields a literal
// '&', and the result is "&amp;", not "&".
std::string unescapeString(std::string_view text) {
    if (text.find_first_of("\\&") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1])) {
            out += text[i + 1];
            i += 2;
        } else if (c == '&') {
            const std::size_t used = decodeEntityAt(text, i, out);
            if (used) i += used;
            else out += c, ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string normalizeURI(std::string_view url) {
    std::string out;
    out.reserve(url.size());
    appendPercentEncoded(out, url, kNormalizeSafe.table);
    return out;
}

void appendEncodedUrl(std::string& out, std::string_view url) {
    // Percent-encoding has to come first. It leaves '&' alone, which the HTML step then escapes:
    // "a b&c" becomes "a%20b&c", then "a%20b&amp;c".
    std::string encoded;
    encoded.reserve(url.size());
    appendPercentEncoded(encoded, url, kRenderSafe.table);
    appendEscapedHtml(out, encoded);
}

std::string encodeUrl(std::string_view url) {
    std::string out;
    appendEncodedUrl(out, url);
    return out;
}

// Builds a comparison key, so labels differing only in case or whitespace match: " Foo \n Bar "
// becomes "foo bar". A label of whitespace alone gives an empty string.
std::string normalizeLabel(std::string_view label) {
    std::string collapsed;
    collapsed.reserve(label.size());
    bool pendingSpace = false;
    for (const char c : label) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // A space is only noted here and written before the next visible character, which
            // drops leading and trailing whitespace.
            pendingSpace = !collapsed.empty();
            continue;
        }
        if (pendingSpace) collapsed += ' ', pendingSpace = false;
        collapsed += c;
    }
    std::string out;
    out.reserve(collapsed.size());
    appendCaseFolded(out, collapsed);
    return out;
}

// Writes the bare form where possible, with parentheses escaped: "f(x)" becomes "f\(x\)". Blanks,
// control characters or '<' would break that form, so "a b" is written as "<a b>". An empty
// destination appends nothing.
void appendLinkDestination(std::string& out, std::string_view destination) {
    const bool angled = !destination.empty() && std::any_of(destination.begin(), destination.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '<';
    });
    if (!angled) {
        for (const char c : destination) {
            if (c == '(' || c == ')') out += '\\';
            out += c;
        }
        return;
    }
    out += '<';
    for (std::size_t i = 0; i < destination.size(); ++i) {
        const char c = destination[i];
        // The angle-bracket form can't span lines, so a line break is written percent-encoded,
        // with "\r\n" counting as one.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < destination.size() && destination[i + 1] == '\n') ++i;
            out += "%0A";
            continue;
        }
        if (c == '<' || c == '>' || c == '\\') out += '\\';
        out += c;
    }
    out += '>';
}

}  // namespace qor::md
