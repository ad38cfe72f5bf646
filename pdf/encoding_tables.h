// The named simple-font encodings (StandardEncoding, WinAnsiEncoding,
// MacRomanEncoding, MacExpertEncoding, SymbolEncoding, ZapfDingbatsEncoding):
// 256 glyph names each, parsed once from the compiled-in table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::pdf {

// Glyph names by character code; an empty name means no glyph.
using Encoding = std::array<std::string, 256>;

// The encoding of a name; "Symbol" and "ZapfDingbats" stand for their
// encodings. Another name fails with "fonts/unknown-encoding".
const Encoding& lookupEncoding(std::string_view name);
bool isKnownEncoding(std::string_view name);
// The accepted names, in table order.
const std::vector<std::string>& encodingNames();
// The first code of a glyph in a named encoding, or nothing.
std::optional<int> findCode(std::string_view encodingName, std::string_view glyph);

}  // namespace qor::pdf
