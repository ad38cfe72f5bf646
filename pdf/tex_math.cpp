/*
 * Maps TeX math font codes and glyph names to plain Unicode text. texMathSchemeOf picks the scheme
 * from a font name, and texMathGlyphText turns a glyph name into a code that it hands to
 * texMathText for the lookup. The lookup tables are parsed from embedded JSON on first use and
 * then shared, read-only, by later calls.
 */
#include "pdf/tex_math.h"

#include <array>
#include <cstddef>

#include "fw/json.h"
#include "pdf/encoding_tables.h"

namespace qor::pdf {

extern const unsigned char kTexMathEncodings[];
extern const std::size_t kTexMathEncodingsSize;

namespace {

using SchemeTable = std::array<std::string, 128>;

// The letters are kept plain (x rather than mathematical italic x): the
// text is for reading and searching, not typesetting.
const std::array<SchemeTable, 3>& tables() {
    // A function-local static is initialised once, even with concurrent first callers, so the JSON
    // is parsed a single time.
    static const std::array<SchemeTable, 3> built = [] {
        std::array<SchemeTable, 3> result;
        fw::Json json = fw::parseJson({reinterpret_cast<const char*>(kTexMathEncodings), kTexMathEncodingsSize});
        const char* keys[] = {"OMS", "OML", "OMX"};
        for (std::size_t scheme = 0; scheme < 3; ++scheme) {
            for (const fw::Json& entry : json[keys[scheme]].asArray()) {
                const fw::Json& code = entry["code"];
                const fw::Json& plain = entry["plain"];
                // Incomplete entries are skipped, which leaves their slot empty; texMathText
                // reports an empty slot as no text.
                if (!code.isNumber() || !plain.isString()) continue;
                auto index = static_cast<std::size_t>(code.asNumber());
                if (index < 128) result[scheme][index] = plain.asString();
            }
        }
        return result;
    }();
    return built;
}

}  // namespace

std::optional<TexMathScheme> texMathSchemeOf(std::string_view baseName) {
    if (baseName == "TeXCMMathsSymbols") return TexMathScheme::OMS;
    if (baseName == "TeXCMMathsItalic") return TexMathScheme::OML;
    if (baseName == "TeXCMMathsExtension") return TexMathScheme::OMX;
    return std::nullopt;
}

std::optional<std::string> texMathText(TexMathScheme scheme, int code) {
    if (code < 0 || code >= 128) return std::nullopt;
    const std::string& text = tables()[static_cast<std::size_t>(scheme)][static_cast<std::size_t>(code)];
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> texMathGlyphText(TexMathScheme scheme, std::string_view glyph) {
    if (scheme == TexMathScheme::OMS) {
        // Checked before the code rule below: "C138" would otherwise give 138, which is outside
        // 0-127, and so no text instead of "]".
        static constexpr std::pair<std::string_view, std::string_view> kDelimiters[] = {
            {"onequarter", "="}, {"thorn", "+"}, {"eth", "("}, {"Thorn", ")"}, {"onehalf", "["}, {"C138", "]"}};
        for (const auto& [name, text] : kDelimiters) {
            if (glyph == name) return std::string(text);
        }
    }
    std::optional<int> code;
    // One to three digits after the C, so std::stoi has something to read and cannot overflow. A
    // bare "C" goes to the StandardEncoding lookup.
    if (glyph.size() >= 2 && glyph.size() <= 4 && glyph[0] == 'C' &&
        glyph.find_first_not_of("0123456789", 1) == std::string_view::npos) {
        code = std::stoi(std::string(glyph.substr(1)));
    } else {
        code = findCode("StandardEncoding", glyph);
    }
    if (!code) return std::nullopt;
    return texMathText(scheme, *code);
}

}  // namespace qor::pdf
