// The encoding of a CFF font program (bare, or the "CFF " table of an
// OpenType font) as glyph names by code. CID-keyed fonts have none.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "pdf/encoding_tables.h"

namespace qor::pdf {

std::optional<Encoding> cffEncoding(std::span<const std::uint8_t> cff);
std::optional<Encoding> openTypeCffEncoding(std::span<const std::uint8_t> font);

}  // namespace qor::pdf
