/*
 * Builds a read-only table of simple-font encodings on first use and answers lookups from code to
 * glyph name and back. Queries go through `find`, which maps the two short names to their full
 * ones before searching the table. An unknown name makes `lookupEncoding` throw, while
 * `isKnownEncoding` and `findCode` report it through their return values.
 */
#include "pdf/encoding_tables.h"

#include <cstddef>
#include <unordered_map>

#include "fw/json.h"
#include "pdf/font_errors.h"

namespace qor::pdf {

extern const unsigned char kSimpleEncodings[];
extern const std::size_t kSimpleEncodingsSize;

namespace {

struct NamedEncoding {
    Encoding codes;
    std::unordered_map<std::string_view, int> firstCode;  // views into `codes`
};

struct EncodingTables {
    std::vector<std::string> names;
    std::unordered_map<std::string, NamedEncoding> byName;
};

// A function-local static, so the JSON is parsed once even when several threads ask first. If
// parsing throws, the next call tries again.
const EncodingTables& tables() {
    static const EncodingTables built = [] {
        EncodingTables result;
        fw::Json json = fw::parseJson({reinterpret_cast<const char*>(kSimpleEncodings), kSimpleEncodingsSize});
        for (const char* name : {"StandardEncoding", "WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
                                 "SymbolEncoding", "ZapfDingbatsEncoding"}) {
            // The entry is filled in place because `firstCode` holds views of the strings in
            // `codes`. Map nodes keep their address on rehash and move, whereas a copied entry
            // would still view the strings of the old one.
            NamedEncoding& encoding = result.byName[name];
            const auto& glyphs = json[name].asArray();
            // Codes beyond a short list, and entries that are not strings, keep the empty name.
            for (std::size_t code = 0; code < 256 && code < glyphs.size(); ++code) {
                if (glyphs[code].isString()) encoding.codes[code] = glyphs[code].asString();
            }
            // Counts down so that the lowest code is written last and wins: a glyph at 160 and 32
            // ends up as 32.
            for (int code = 255; code >= 0; --code) {
                if (!encoding.codes[code].empty()) encoding.firstCode[encoding.codes[code]] = code;
            }
            result.names.emplace_back(name);
        }
        return result;
    }();
    return built;
}

std::string_view canonicalName(std::string_view name) {
    if (name == "Symbol") return "SymbolEncoding";
    if (name == "ZapfDingbats") return "ZapfDingbatsEncoding";
    return name;
}

const NamedEncoding* find(std::string_view name) {
    auto it = tables().byName.find(std::string(canonicalName(name)));
    return it == tables().byName.end() ? nullptr : &it->second;
}

}  // namespace

const Encoding& lookupEncoding(std::string_view name) {
    if (const NamedEncoding* encoding = find(name)) return encoding->codes;
    std::string expected;
    for (const std::string& known : encodingNames()) expected += (expected.empty() ? "" : ", ") + known;
    throw fonts::ContractError("unknown encoding '" + std::string(name) + "' \u2014 expected one of: " + expected,
                               "fonts/unknown-encoding", fw::Json::Object{{"name", std::string(name)}});
}

bool isKnownEncoding(std::string_view name) { return find(name) != nullptr; }

const std::vector<std::string>& encodingNames() { return tables().names; }

std::optional<int> findCode(std::string_view encodingName, std::string_view glyph) {
    const NamedEncoding* encoding = find(encodingName);
    if (!encoding) return std::nullopt;
    auto it = encoding->firstCode.find(glyph);
    if (it == encoding->firstCode.end()) return std::nullopt;
    return it->second;
}

}  // namespace qor::pdf
