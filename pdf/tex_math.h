// The TeX math font encodings OMS (symbols), OML (math italic) and OMX
// (extension): 128 codes each to Unicode text, for Computer Modern math
// fonts embedded without a ToUnicode map.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qor::pdf {

enum class TexMathScheme { OMS, OML, OMX };

// The scheme of a base font name (TeXCMMathsSymbols, TeXCMMathsItalic,
// TeXCMMathsExtension), or nothing.
std::optional<TexMathScheme> texMathSchemeOf(std::string_view baseName);

// The text of a code in a scheme, or nothing outside 0-127.
std::optional<std::string> texMathText(TexMathScheme scheme, int code);

// The text of a glyph in a scheme: a few OMS names that TeX exporters reuse
// for delimiters, a "C" name with its decimal code, else the name's
// StandardEncoding code.
std::optional<std::string> texMathGlyphText(TexMathScheme scheme, std::string_view glyph);

}  // namespace qor::pdf
