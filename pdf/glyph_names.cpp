/*
 * Turns a glyph name into UTF-8 by trying the whole name first and its parts second. lookup drives
 * the search and lookupDirect resolves one piece, against an optional preferred list, then the
 * Adobe list, then the hex naming rules. Both lists are parsed from embedded text on first use and
 * kept for the rest of the program.
 */
#include "pdf/glyph_names.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "pdf/unicode_text.h"

namespace qor::pdf {

extern const unsigned char kAdobeGlyphList[];
extern const std::size_t kAdobeGlyphListSize;
extern const unsigned char kZapfDingbatsGlyphList[];
extern const std::size_t kZapfDingbatsGlyphListSize;

namespace {

using GlyphTable = std::unordered_map<std::string_view, std::string>;

std::optional<std::uint32_t> parseHex(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        int nibble = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (nibble < 0) return std::nullopt;  // the naming rules want upper-case hex
        value = value << 4 | static_cast<std::uint32_t>(nibble);
    }
    return value;
}

// Surrogates are excluded because they are not characters and have no valid UTF-8 form.
bool isScalar(std::uint32_t codePoint) { return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF); }

// Lines of "name;XXXX[ XXXX...]"; '#' starts a comment line. Keys view the
// embedded text, which lives as long as the program.
GlyphTable parseGlyphList(const unsigned char* bytes, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    GlyphTable table;
    table.reserve(4500);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // A last line without a newline puts pos past the end, which stops the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t semicolon = line.find(';');
        if (line.empty() || line[0] == '#' || semicolon == std::string_view::npos) continue;
        std::string value;
        std::string_view codes = line.substr(semicolon + 1);
        while (!codes.empty()) {
            std::size_t space = codes.find(' ');
            if (auto codePoint = parseHex(codes.substr(0, space))) appendCodePoint(value, *codePoint);
            codes = space == std::string_view::npos ? std::string_view{} : codes.substr(space + 1);
        }
        // emplace keeps the first entry when a name occurs twice.
        table.emplace(line.substr(0, semicolon), std::move(value));
    }
    return table;
}

const GlyphTable& adobeGlyphList() {
    static const GlyphTable table = parseGlyphList(kAdobeGlyphList, kAdobeGlyphListSize);
    return table;
}

const GlyphTable& dingbatsGlyphList() {
    static const GlyphTable table = parseGlyphList(kZapfDingbatsGlyphList, kZapfDingbatsGlyphListSize);
    return table;
}

// One name without splitting: the list, then uniXXXX[XXXX...], then uXXXX[XX].
std::optional<std::string> lookupDirect(const GlyphTable* first, std::string_view name) {
    // The preferred list wins over the Adobe list for a name found in both.
    if (first) {
        if (auto it = first->find(name); it != first->end()) return it->second;
    }
    if (auto it = adobeGlyphList().find(name); it != adobeGlyphList().end()) return it->second;
    // Groups of exactly four digits: "uni00410042" gives "AB". One bad group rejects the whole
    // name, and the u rule below is not tried.
    if (name.size() > 3 && name.substr(0, 3) == "uni" && (name.size() - 3) % 4 == 0) {
        std::string text;
        for (std::size_t i = 3; i < name.size(); i += 4) {
            auto codePoint = parseHex(name.substr(i, 4));
            if (!codePoint || !isScalar(*codePoint)) return std::nullopt;
            appendCodePoint(text, *codePoint);
        }
        return text;
    }
    // The length limits leave four to six digits after the u, as in "u1F600". Ordinary names
    // beginning with u were already found in the lists above.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        auto codePoint = parseHex(name.substr(1));
        if (!codePoint || !isScalar(*codePoint)) return std::nullopt;
        std::string text;
        appendCodePoint(text, *codePoint);
        return text;
    }
    return std::nullopt;
}

std::optional<std::string> lookup(const GlyphTable* first, std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (auto direct = lookupDirect(first, name)) return direct;
    std::size_t period = name.find('.');
    // With neither separator, splitting would only repeat the lookup that just failed.
    if (period == std::string_view::npos && name.find('_') == std::string_view::npos) return std::nullopt;
    // Everything from the first period is dropped before the split, so "f_i.alt" becomes "f_i" and
    // gives "fi". A name that starts with a period, such as ".notdef", leaves an empty base and
    // gives nothing.
    std::string_view base = name.substr(0, period);
    std::string text;
    while (true) {
        std::size_t underscore = base.find('_');
        std::string_view component = base.substr(0, underscore);
        if (!component.empty()) {
            // Parts that no rule knows are skipped, so the result may cover only some of the name;
            // it fails only when no part gave text.
            if (auto part = lookupDirect(first, component)) text += *part;
        }
        if (underscore == std::string_view::npos) break;
        base = base.substr(underscore + 1);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> glyphNameToUnicode(std::string_view name) { return lookup(nullptr, name); }

std::optional<std::string> dingbatsNameToUnicode(std::string_view name) { return lookup(&dingbatsGlyphList(), name); }

}  // namespace qor::pdf
