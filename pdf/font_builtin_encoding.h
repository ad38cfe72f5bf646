// The built-in encoding of a symbolic Type 1 font: the encoding of its
// embedded program (Type 1 clear text, or CFF from FontFile3), else
// SymbolEncoding or ZapfDingbatsEncoding for those two fonts when not
// embedded.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "pdf/encoding_tables.h"
#include "pdf/filters.h"
#include "pdf/font_type.h"
#include "pdf/pages.h"

namespace qor::pdf {

// The most bytes of a font program searched for its encoding (time).
inline constexpr std::size_t kMaxFontProgramScan = 4u << 20;

// Nothing when the font has none or its program does not read.
std::optional<Encoding> builtInEncoding(const TypedFont& font, const Object& descriptor, const Resolver& resolve,
                                        const FilterOptions& filters);

// The encoding of a Type 1 program's clear-text part (the bytes before
// eexec): StandardEncoding when it says so or names none.
Encoding type1ClearTextEncoding(std::string_view clearText);

}  // namespace qor::pdf
