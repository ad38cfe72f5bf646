/*
 * Turns text into its Unicode superscript or subscript characters by looking each code point up in
 * one of two small tables, and gives up on the whole text at the first one without an entry, so a
 * caller never gets a half-converted result.
 */
#include "ooxml/docx_scripts.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "fw/utf8.h"

namespace qor::ooxml::docx {

namespace {

// Digits, + - = ( ) and the few letters that have a form, by code point.
constexpr std::pair<char32_t, char32_t> kSuperscripts[] = {
    {U'0', U'\u2070'}, {U'1', U'\u00B9'}, {U'2', U'\u00B2'}, {U'3', U'\u00B3'}, {U'4', U'\u2074'},
    {U'5', U'\u2075'}, {U'6', U'\u2076'}, {U'7', U'\u2077'}, {U'8', U'\u2078'}, {U'9', U'\u2079'},
    {U'+', U'\u207A'}, {U'-', U'\u207B'}, {U'\u2212', U'\u207B'}, {U'=', U'\u207C'}, {U'(', U'\u207D'},
    {U')', U'\u207E'}, {U'i', U'\u2071'}, {U'n', U'\u207F'}};

// The two tables cover different letters: "i" is only in the one above and "a" only in this one,
// so a text can succeed one way and fail the other. In both, the hyphen and the minus sign U+2212
// share one form.
constexpr std::pair<char32_t, char32_t> kSubscripts[] = {
    {U'0', U'\u2080'}, {U'1', U'\u2081'}, {U'2', U'\u2082'}, {U'3', U'\u2083'}, {U'4', U'\u2084'},
    {U'5', U'\u2085'}, {U'6', U'\u2086'}, {U'7', U'\u2087'}, {U'8', U'\u2088'}, {U'9', U'\u2089'},
    {U'+', U'\u208A'}, {U'-', U'\u208B'}, {U'\u2212', U'\u208B'}, {U'=', U'\u208C'}, {U'(', U'\u208D'},
    {U')', U'\u208E'}, {U'a', U'\u2090'}, {U'e', U'\u2091'}, {U'o', U'\u2092'}, {U'x', U'\u2093'},
    {U'\u0259', U'\u2094'}, {U'h', U'\u2095'}, {U'k', U'\u2096'}, {U'l', U'\u2097'}, {U'm', U'\u2098'},
    {U'n', U'\u2099'}, {U'p', U'\u209A'}, {U's', U'\u209B'}, {U't', U'\u209C'}};

}  // namespace

// As a superscript, "2 n" gives "² ⁿ" with the blank kept, while "2b" gives none because "b" has
// no entry.
std::optional<std::string> scriptForm(std::string_view text, bool superscript) {
    std::string out;
    bool raised = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // The decoder reports how many bytes it used, and the loop advances by that: one for "2",
        // three for U+2212.
        char32_t cp = fw::utf8::decodeCodePoint(text, i, length);
        i += length;
        if (cp == U' ' || cp == U'\n' || cp == U'\t') {
            out += static_cast<char>(cp);
            continue;
        }
        auto matches = [cp](const std::pair<char32_t, char32_t>& entry) { return entry.first == cp; };
        const auto* first = superscript ? std::begin(kSuperscripts) : std::begin(kSubscripts);
        const auto* last = superscript ? std::end(kSuperscripts) : std::end(kSubscripts);
        const auto* found = std::find_if(first, last, matches);
        if (found == last) return std::nullopt;
        // Four bytes are the longest UTF-8 sequence; the encoder's return value is the count that
        // append takes.
        char encoded[4];
        out.append(encoded, fw::utf8::encodeCodePoint(found->second, encoded));
        raised = true;
    }
    // Empty text and text of blanks alone end here.
    if (!raised) return std::nullopt;
    return out;
}

}  // namespace qor::ooxml::docx
